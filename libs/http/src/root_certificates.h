#pragma once

#include <string_view>

namespace http::detail {

// Mozilla's root certificates (PEM), built into the program from the ca-certificates bundle.
[[nodiscard]] std::string_view root_certificates();

}  // namespace http::detail
