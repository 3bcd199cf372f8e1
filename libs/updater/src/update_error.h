#pragma once
// Builders of the updater's errors, each with its display text.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/io_error.h"
#include "http/http.h"
#include "updater/update_error.h"

namespace updater::detail {

[[nodiscard]] UpdateError error(UpdateError::Kind kind, std::string message);
[[nodiscard]] UpdateError io_error(const std::filesystem::path& path, const base::IoError& source);
[[nodiscard]] UpdateError http_error(const http::Error& source);
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace updater::detail
