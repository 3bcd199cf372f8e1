/*
 * Builds the native path of a manifest path under an install root. The relative text is split at
 * both '/' and '\\', and each segment is appended with one separator between segments. A segment
 * of ".." or one holding ':' fails with InvalidInput naming the whole manifest path.
 */
#include "base/path_text.h"
#include "patcher/diff_manifest.h"

namespace patcher {
namespace {

using Native = std::filesystem::path::string_type;

bool ends_with_separator(const Native& path) {
  if (path.empty()) return false;
  auto last = path.back();
  // Accepts '/' as well as the platform's separator, so a root written with forward slashes on
  // Windows gets no second separator.
  return last == std::filesystem::path::preferred_separator || last == '/';
}

}  // namespace

std::expected<std::filesystem::path, base::IoError> local_path(std::string_view root, std::string_view rel) {
  Native result = base::path_from_text(root).native();
  std::size_t start = 0;
  // Empty segments append nothing but a separator that is not already there, so under root "r" the
  // path "//abc" gives "r", one separator, then "abc".
  while (start <= rel.size()) {
    std::size_t end = rel.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view segment = rel.substr(start, end - start);
    if (segment == ".." || segment.contains(':'))
      return std::unexpected(base::IoError::custom(
          base::ErrorKind::InvalidInput, "manifest path leads outside the install folder: " + std::string(rel)));
    if (!result.empty() && !ends_with_separator(result)) result.push_back(std::filesystem::path::preferred_separator);
    result += base::path_from_text(segment).native();
    start = end + 1;
  }
  return std::filesystem::path(std::move(result));
}

}  // namespace patcher
