/*
 * Keeps one process-wide set of held folder keys, guarded by a single mutex. The constructor waits
 * on the condition variable until its key is absent from the set, then inserts it. The destructor
 * erases the key and wakes every waiter, so each one rechecks its own key.
 */
#include "folder_lock.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace launcher_core::detail {
namespace {

struct Held {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::filesystem::path> folders;
};

Held& held() {
  static Held instance;
  return instance;
}

std::filesystem::path key_of(const std::filesystem::path& folder) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  // When absolute() fails, the path as given is normalised instead, so a key is always produced.
  auto key = (ec ? folder : absolute).lexically_normal();
  // "D:\Games\" and "D:\Games" are one folder.
  if (key.has_relative_path() && key.filename().empty()) key = key.parent_path();
  return key;
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& folder) : key_(key_of(folder)) {
  auto& state = held();
  std::unique_lock lock(state.mutex);
  state.released.wait(lock, [&] { return !state.folders.contains(key_); });
  state.folders.insert(key_);
}

FolderLock::~FolderLock() {
  auto& state = held();
  {
    std::lock_guard lock(state.mutex);
    state.folders.erase(key_);
  }
  // Notifying after the lock is released lets woken waiters take the mutex at once. notify_all is
  // needed because the waiters may be waiting for different folders.
  state.released.notify_all();
}

}  // namespace launcher_core::detail
