/*
 * Saves the variable's value, or its absence, before setting it, and restores that on destruction.
 */
#include "test_support/scoped_env.h"

#include "base/env.h"

namespace test_support {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), saved_(base::env_var(name_)) {
  set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, saved_); }

}  // namespace test_support
