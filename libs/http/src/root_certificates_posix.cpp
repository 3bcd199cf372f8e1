// The bundle in read-only data (root_certificates.cpp reads it); VEXMOOR_CA_BUNDLE is its path.
asm(".section .rodata\n"
    ".globl vexmoor_root_certificates_begin\n"
    ".globl vexmoor_root_certificates_end\n"
    ".balign 16\n"
    "vexmoor_root_certificates_begin:\n"
    ".incbin \"" VEXMOOR_CA_BUNDLE "\"\n"
    "vexmoor_root_certificates_end:\n"
    ".previous\n");
