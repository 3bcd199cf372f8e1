#pragma once
// A configuration folder under a private APPDATA, so that the store and the launch log both live in
// the test's own folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "launcher_core/store.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace launcher_core::test {

class LaunchTest : public testing::Test {
 protected:
  LaunchTest() { std::filesystem::create_directories(store_.config_dir); }

  static std::string text(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
  }
  void save(const Config& config) { ASSERT_TRUE(save_config(store_, config)); }
  [[nodiscard]] std::filesystem::path log_path() const { return appdata_.path() / "launch-debug.log"; }
  [[nodiscard]] std::string log_text() const {
    return test_support::read_file(log_path());
  }

  test_support::TempDir appdata_;
  test_support::ScopedEnv appdata_env_{"APPDATA", text(appdata_.path())};
  ConfigStore store_{config_dir()};
};

}  // namespace launcher_core::test
