#pragma once
// A file of another user's, for the install tests: one this process cannot open for writing.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace launcher_core::test {

// Makes the existing `file` one this process cannot write for as long as the result is held: a
// read-only mount of it on Linux (permissions do not stop root), the read-only attribute on
// Windows. An error where that cannot be made here.
[[nodiscard]] std::expected<std::shared_ptr<void>, std::string> as_another_users(
    const std::filesystem::path& file);

}  // namespace launcher_core::test
