/*
 * Tests load_config, config_dir and config_text. Each load case writes config.json into one
 * temporary folder and compares either the loaded value or the error's full text, which carries
 * the reader's message with its line and column. The cases pin both accepted forms of the file, an
 * object with named fields and a positional array, and the defaults filled in for fields left out.
 */
#include "launcher_core/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/io_error.h"
#include "test_support/config_file.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace launcher_core {
namespace {

using test_support::TempDir;
using test_support::write_file;

// Turns a load into one string, "loaded" on success, so a failing case prints what it got.
std::string load_error(const std::filesystem::path& dir) {
  auto config = load_config(dir);
  return config ? "loaded" : to_string(config.error());
}

struct ParseFailure {
  std::string_view text;
  std::string_view error;
};

TEST(LoadConfig, RejectsWithTheReadersMessageAndPosition) {
  // Empty text fails at column 0. A positional game needs exactly 9 elements: fewer is an invalid
  // length, and more are trailing characters. Only the first problem is reported, as the case with
  // null games before a bad launch_delay shows.
  const ParseFailure cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {R"({"games":[["a"]]})", "invalid length 1, expected struct Game with 9 elements at line 1 column 15"},
      {R"({"games":[[]]})", "invalid length 0, expected struct Game with 9 elements at line 1 column 12"},
      {R"({"games":[["a","b",1,false,[],"x","y",true,true,1]]})", "trailing characters at line 1 column 49"},
      {R"({"games":[{"location":"x"}]})", "missing field `id` at line 1 column 26"},
      {R"({"games":[{}]})", "missing field `id` at line 1 column 12"},
      {R"({"games":[{"id":"a"}]})", "missing field `location` at line 1 column 20"},
      {R"({"games":null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"games":[{"id":"a","location":"b","windowed":null}]})",
       "invalid type: null, expected a boolean at line 1 column 50"},
      {R"({"games":[{"id":"a","location":"b","instances":"2"}]})",
       "invalid type: string \"2\", expected u32 at line 1 column 50"},
      {R"({"games":[{"id":"a","location":"b","instances":4294967296}]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 57"},
      {R"({"launch_delay":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 18"},
      {R"({"launch_delay":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 19"},
      {R"({"launch_delay":1e3})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 19"},
      {R"({"auto_patch":true,"auto_patch":false})", "duplicate field `auto_patch` at line 1 column 31"},
      {"{\n  \"launch_delay\": -1\n}", "invalid value: integer `-1`, expected u64 at line 2 column 20"},
      {R"({"games":[],})", "trailing comma at line 1 column 13"},
      {R"({"games":null,"launch_delay":"x"})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"([[],5,true,1])", "trailing characters at line 1 column 12"},
      {R"("config")", "invalid type: string \"config\", expected struct Config at line 1 column 8"},
      {R"({"games":[true]})", "invalid type: boolean `true`, expected struct Game at line 1 column 14"},
  };
  // One folder serves every case, and each write replaces the previous text.
  TempDir dir;
  for (const auto& c : cases) {
    write_file(dir.path() / "config.json", c.text);
    // Every parse failure carries the "config json error: " prefix.
    EXPECT_EQ(load_error(dir.path()), "config json error: " + std::string(c.error)) << c.text;
  }
}

struct ParseSuccess {
  std::string_view text;
  Config expected;
};

TEST(LoadConfig, FillsDefaultsInBothForms) {
  Config two_games;
  // Two games with the same id are both kept, in file order.
  two_games.games = {Game{.id = "same", .location = "C:\\A"}, Game{.id = "same", .location = "C:\\B"}};
  Config one_game;
  one_game.games = {Game{.id = "a", .location = "C:\\D2"}};
  Config settings;
  settings.launch_delay = 5;
  settings.auto_patch = true;
  Config full;
  // Positional initialisation, in the same field order that the 9-element array form uses.
  full.games = {Game{"g", "D:\\D2", 0, true, {}, "hd", "mh", false, false}};

  // Unknown fields are skipped whatever they hold, even when repeated, while a repeated known
  // field fails in the cases above. The array form is games, launch_delay, auto_patch, and the
  // later entries may be left out.
  const ParseSuccess cases[] = {
      {"{}", Config{}},
      {"[]", Config{}},
      {" \t\r\n{}\n", Config{}},
      {R"({"games":[{"id":"a","location":"C:\\D2"}]})", one_game},
      {R"({"games":[["a","C:\\D2"]]})", one_game},
      {R"([[["a","C:\\D2"]]])", one_game},
      {R"([[],5,true])", settings},
      {R"({"x":1,"x":2,"auto_patch":true,"launch_delay":5})", settings},
      {R"({"extra":{"a":[1,{"b":null}]},"auto_patch":true,"launch_delay":5})", settings},
      {R"({"games":[{"id":"same","location":"C:\\A"},{"id":"same","location":"C:\\B"}]})", two_games},
      {R"({"games":[["g","D:\\D2",0,true,[],"hd","mh",false,false]]})", full},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_file(dir.path() / "config.json", c.text);
    auto config = load_config(dir.path());
    ASSERT_TRUE(config) << c.text << ": " << to_string(config.error());
    EXPECT_EQ(*config, c.expected) << c.text;
  }
}

TEST(LoadConfig, ReadFailuresAreIoErrorsAtTheFilesPath) {
  TempDir dir;
  auto path = dir.path() / "config.json";
  // A missing config.json is an Io error of kind NotFound at the file's path, not a default
  // Config.
  auto missing = load_config(dir.path());
  ASSERT_FALSE(missing);
  auto* io = std::get_if<ConfigError::Io>(&missing.error().value);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->path, path);
  EXPECT_EQ(io->error.kind, base::ErrorKind::NotFound);
  // The text takes the form "io error at PATH: MESSAGE (os error N)", here with the system's
  // message for code 2.
  EXPECT_EQ(to_string(missing.error()),
            "io error at " + path.string() + ": " + base::system_message(2) + " (os error 2)");

  // Text that is not valid UTF-8 is reported as an Io error, not a json error.
  write_file(path, "{\"games\":[{\"id\":\"\xff\",\"location\":\"x\"}]}");
  EXPECT_EQ(load_error(dir.path()), "io error at " + path.string() + ": stream did not contain valid UTF-8");

  // A folder of that name is a read failure, not an empty document.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  auto folder = load_config(dir.path());
  ASSERT_FALSE(folder);
  ASSERT_TRUE(std::holds_alternative<ConfigError::Io>(folder.error().value)) << to_string(folder.error());
  // Only the frame of the message is checked, because the system's message and code for reading a
  // folder may differ between systems.
  EXPECT_THAT(to_string(folder.error()),
              testing::AllOf(testing::StartsWith("io error at " + path.string() + ": "),
                             testing::HasSubstr(" (os error "), testing::EndsWith(")")));
}

TEST(ConfigDir, FollowsAppdata) {
  struct Case {
    const char* appdata;  // nullptr: unset
    std::filesystem::path expected;
  };
  // With APPDATA unset, the dot-folder goes under the working folder; an empty value yields the
  // bare relative folder name; any other value has the name joined to it.
  const Case cases[] = {
      {nullptr, std::filesystem::path(".") / ".vexmoor-launcher"},
      {"", "com.brightwell.vexmoorlauncher"},
      {"roaming", std::filesystem::path("roaming") / "com.brightwell.vexmoorlauncher"},
  };
  for (const auto& c : cases) {
    // Sets APPDATA, or removes it for nullptr, for this iteration.
    test_support::ScopedEnv appdata("APPDATA", c.appdata ? std::optional<std::string>(c.appdata) : std::nullopt);
    EXPECT_EQ(config_dir(), c.expected) << (c.appdata ? c.appdata : "(unset)");
  }
}

TEST(ConfigText, WritesTheOneFileForm) {
  Config config;
  config.games = {Game{.id = "example-id", .location = "C:\\Games\\Diablo II"}};
  // The written text must match the shared fixtures byte for byte, so any change to field order or
  // spacing shows up here.
  EXPECT_EQ(config_text(config), test_support::one_game_config);
  EXPECT_EQ(config_text(Config{}), test_support::default_config);
}

TEST(ConfigText, EscapesOnlyWhatJsonNeeds) {
  Config config;
  // The id holds a tab, quotes, a control character and a slash; the location holds backslashes
  // and a non-ASCII letter.
  config.games = {Game{.id = "tab\there \"q\" \x1b/", .location = "C:\\Juegos\\Diablo II ñ"}};
  config.games[0].flags = {};
  auto text = config_text(config);
  EXPECT_THAT(text, testing::HasSubstr(R"("id": "tab\there \"q\" \u001b/",)"));
  // Non-ASCII text is written raw, and each backslash is doubled.
  EXPECT_THAT(text, testing::HasSubstr(R"("location": "C:\\Juegos\\Diablo II ñ",)"));
  EXPECT_THAT(text, testing::HasSubstr(R"("flags": [],)"));
  // The text ends at the closing brace, with no newline after it.
  EXPECT_EQ(text.back(), '}');
}

}  // namespace
}  // namespace launcher_core
