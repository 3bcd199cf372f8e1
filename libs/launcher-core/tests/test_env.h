#pragma once

#include <optional>
#include <string>

#include "base/env.h"

namespace launcher_core::test {

// Sets (or, with nullptr, removes) a variable of this process's environment.
void set_env(const char* name, const char* value);

// Sets a variable for its lifetime and then restores what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name), saved_(base::env_var(name)) {
    set_env(name, value);
  }
  ~ScopedEnv() { set_env(name_, saved_ ? saved_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace launcher_core::test
