/*
 * Each test's harness gets a ConfigStore over the config folder, which SetUp creates before
 * registering the store. write_config stores raw text or a serialized Config, and config_file_text
 * reads the file back, with a marker when it can't be read.
 */
#pragma once
// A temporary APPDATA with the configuration folder and a store registered as application state.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/file.h"
#include "launcher_core/config.h"
#include "launcher_core/store.h"
#include "base/path_text.h"
#include "support/harness.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace app::testing {

class ConfigFixture : public ::testing::Test {
 protected:
  test_support::TempDir temp;
  test_support::ScopedEnv appdata{"APPDATA", base::path_text(temp.path())};
  // Initialised after appdata, since members initialise in declaration order, so config_dir() is
  // computed under the temporary APPDATA.
  std::filesystem::path dir = launcher_core::config_dir();
  std::filesystem::path file = dir / "config.json";
  Harness harness;

  void SetUp() override {
    std::filesystem::create_directories(dir);
    harness.state.emplace<launcher_core::ConfigStore>(dir);
  }

  void write_config(const std::string& text) { test_support::write_file(file, text); }
  void write_config(const launcher_core::Config& config) { write_config(launcher_core::config_text(config)); }
  [[nodiscard]] std::string config_file_text() const { return base::read_file(file).value_or("<unreadable>"); }
};

}  // namespace app::testing
