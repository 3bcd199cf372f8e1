// The bundle in read-only data (root_certificates.cpp reads it); VEXMOOR_CA_BUNDLE is its path.
asm(".section .rdata,\"dr\"\n"
    ".globl vexmoor_root_certificates_begin\n"
    ".globl vexmoor_root_certificates_end\n"
    ".balign 16\n"
    "vexmoor_root_certificates_begin:\n"
    ".incbin \"" VEXMOOR_CA_BUNDLE "\"\n"
    "vexmoor_root_certificates_end:\n"
    ".text\n");  // PE assemblers have no .previous; what follows here is code
