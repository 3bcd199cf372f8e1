#pragma once
// A folder this process sees read-only, as on a read-only mount or share, for a scope. Permissions
// cannot stand in for it: they do not stop root, whom CI runs as.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace test_support {

class ReadOnlyMount {
 public:
  // `folder` (or a file) read-only for this process and the processes it starts from now on: a
  // bind mount in a mount namespace of the process's own (unprivileged through a user namespace).
  // The namespace is entered once, by `prepare` or the first `make`, which must come before the
  // process starts a thread: threads started before it stay outside. An error where the system
  // allows none, and on Windows.
  [[nodiscard]] static std::expected<ReadOnlyMount, std::string> make(const std::filesystem::path& folder);
  [[nodiscard]] static std::expected<void, std::string> prepare();

  ReadOnlyMount(ReadOnlyMount&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}
  ReadOnlyMount& operator=(ReadOnlyMount&&) = delete;
  ~ReadOnlyMount();  // the folder is writable again

 private:
  explicit ReadOnlyMount(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

// `file` kept from being written, as another user's file is: read-only mounted, or else read-only
// by its permissions (on Windows, the read-only attribute), until the result goes. An error where
// neither keeps this process from writing it (root under Wine).
[[nodiscard]] std::expected<std::shared_ptr<void>, std::string> unwritable(const std::filesystem::path& file);

}  // namespace test_support
