#include "root_certificates.h"

// The bundle is assembled into read-only data at build time; VEXMOOR_CA_BUNDLE is its path.
asm(".section .rdata,\"dr\"\n"
    ".balign 16\n"
    "vexmoor_root_certificates_begin:\n"
    ".incbin \"" VEXMOOR_CA_BUNDLE "\"\n"
    "vexmoor_root_certificates_end:\n"
    ".text\n");  // PE assemblers have no .previous; what follows here is code

extern "C" const char vexmoor_root_certificates_begin[];
extern "C" const char vexmoor_root_certificates_end[];

namespace http::detail {

std::string_view root_certificates() {
  return {vexmoor_root_certificates_begin,
          static_cast<std::size_t>(vexmoor_root_certificates_end - vexmoor_root_certificates_begin)};
}

}  // namespace http::detail
