#pragma once
// Application state: values registered once by type and looked up by type.

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace desktop {

// Thread-safe: `manage` and `get` take one lock for the lookup (and the insertion) only. A
// registered value lives as long as the AppState and is never replaced, so the pointer `get`
// returns stays valid; the value itself guards its own mutable parts.
class AppState {
 public:
  // Registers `value` under its type. Returns false, and drops `value`, when a value of that type
  // is already held; the held one stays.
  template <class T>
  bool manage(T value) {
    return emplace<T>(std::move(value));
  }

  // As `manage`, for a type that cannot be moved (one holding a mutex): built from `args` first.
  template <class T, class... Args>
  bool emplace(Args&&... args) {
    std::shared_ptr<void> holder = std::make_shared<T>(std::forward<Args>(args)...);
    std::scoped_lock lock(mutex_);
    return values_.try_emplace(key<T>(), std::move(holder)).second;
  }

  // The value registered under `T`, or nullptr when none is.
  template <class T>
  [[nodiscard]] T* get() const {
    std::scoped_lock lock(mutex_);
    auto found = values_.find(key<T>());
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  // One address per type. (Not std::type_index: mingw-w64's static libstdc++ defines
  // type_info::operator== twice under C++23.)
  template <class T>
  static const void* key() {
    static const char tag = 0;
    return &tag;
  }

  mutable std::mutex mutex_;
  std::unordered_map<const void*, std::shared_ptr<void>> values_;
};

}  // namespace desktop
