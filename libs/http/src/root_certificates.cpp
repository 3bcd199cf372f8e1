#include "root_certificates.h"

#include <cstddef>

// Put into read-only data at build time by the platform's file (its assembler's section syntax).
extern "C" const char vexmoor_root_certificates_begin[];
extern "C" const char vexmoor_root_certificates_end[];

namespace http::detail {

std::string_view root_certificates() {
  return {vexmoor_root_certificates_begin,
          static_cast<std::size_t>(vexmoor_root_certificates_end - vexmoor_root_certificates_begin)};
}

}  // namespace http::detail
