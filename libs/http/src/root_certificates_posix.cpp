#include "root_certificates.h"

// The bundle is assembled into read-only data at build time; VEXMOOR_CA_BUNDLE is its path.
asm(".section .rodata\n"
    ".balign 16\n"
    "vexmoor_root_certificates_begin:\n"
    ".incbin \"" VEXMOOR_CA_BUNDLE "\"\n"
    "vexmoor_root_certificates_end:\n"
    ".previous\n");

extern "C" const char vexmoor_root_certificates_begin[];
extern "C" const char vexmoor_root_certificates_end[];

namespace http::detail {

std::string_view root_certificates() {
  return {vexmoor_root_certificates_begin,
          static_cast<std::size_t>(vexmoor_root_certificates_end - vexmoor_root_certificates_begin)};
}

}  // namespace http::detail
