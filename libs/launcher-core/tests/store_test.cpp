/*
 * Tests the config store against the raw config.json. Reads leave the file byte for byte, and
 * changes rewrite only the records they hold. Failures from a missing file, bad JSON, a disk that
 * fills up or a lock held elsewhere leave the old file and create nothing new. StoreTest gives
 * each test a fresh folder, a ConfigStore on it and helpers that reach the file directly. The last
 * two tests run concurrent savers, threads in one and settings_writer processes in the other, to
 * check that no half-written file is ever read and no change is lost.
 */
#include "launcher_core/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "base/file_lock.h"
#include "launcher_core/atomic_write.h"
#include "test_support/process.h"
#include "test_support/temp_dir.h"

namespace launcher_core {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Members are declared in this order so that dir_ exists before store_ and file_ are built from
// its path.
class StoreTest : public testing::Test {
 protected:
  void write_config(std::string_view text) { write_file(file_, text); }
  [[nodiscard]] std::string file_text() const { return read_file(file_); }
  // Loads straight from disk, apart from store_; value() throws, failing the test, if the file
  // does not load.
  [[nodiscard]] Config loaded() const { return load_config(dir_.path()).value(); }

  TempDir dir_;
  ConfigStore store_{dir_.path()};
  std::filesystem::path file_ = dir_.path() / "config.json";
};

// Two games share the id x and one has an empty id, so the first-match and every-match rules both
// show; launch_delay is 7 and auto_patch is absent.
constexpr std::string_view three_games =
    R"({"games":[{"id":"x","location":"A"},{"id":"","location":"E"},{"id":"x","location":"B"},)"
    R"({"id":"y","location":"C"}],"launch_delay":7,"unknown":{"kept":"until a save"}})";

TEST_F(StoreTest, ReadOperationsReturnTheFileAndLeaveItAlone) {
  write_config(three_games);
  auto games = list_games(store_).value();
  ASSERT_EQ(games.size(), 4u);
  EXPECT_EQ(games[2].location, "B");
  EXPECT_EQ(get_launch_delay(store_).value(), 7u);
  // auto_patch is missing from the text, so it reads as false.
  EXPECT_FALSE(get_auto_patch(store_).value());
  EXPECT_EQ(find_game(store_, "x").value().location, "A") << "the first match";
  EXPECT_EQ(find_game(store_, "").value().location, "E") << "an empty id is an id like any other";
  auto missing = find_game(store_, " X ");
  ASSERT_FALSE(missing);
  EXPECT_EQ(to_string(missing.error()), "no game found with id  X ");
  // Equal byte for byte: no read reformats or rewrites the file.
  EXPECT_EQ(file_text(), three_games);
}

TEST_F(StoreTest, RemoveGameRemovesEveryMatchInOneSave) {
  write_config(three_games);
  ASSERT_TRUE(remove_game(store_, "x"));
  auto config = loaded();
  // Removing x drops the games at positions 0 and 2, leaving E and then C.
  ASSERT_EQ(config.games.size(), 2u);
  EXPECT_EQ(config.games[0].location, "E");
  EXPECT_EQ(config.games[1].location, "C");
  EXPECT_THAT(file_text(), testing::Not(testing::HasSubstr("unknown"))) << "a save writes the records only";
}

TEST_F(StoreTest, RemoveGameWithoutAMatchLeavesTheFileByteForByte) {
  write_config(three_games);
  auto removed = remove_game(store_, "X");
  ASSERT_FALSE(removed);
  EXPECT_EQ(to_string(removed.error()), "no game found with id X");
  EXPECT_EQ(file_text(), three_games);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "config.json.lock"))
      << "a failed change creates nothing";
}

TEST_F(StoreTest, UpdateGameReplacesTheFirstMatchOnly) {
  write_config(three_games);
  // The whole record, windowed included, replaces the first x; the second x at position 2 keeps
  // location B.
  auto changed = Game{.id = "x", .location = "Z"};
  changed.windowed = false;
  ASSERT_TRUE(update_game(store_, changed));
  auto config = loaded();
  EXPECT_EQ(config.games[0], changed);
  EXPECT_EQ(config.games[2].location, "B");
  auto missing = update_game(store_, Game{.id = "nobody", .location = "Q"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(to_string(missing.error()), "no game found with id nobody");
}

TEST_F(StoreTest, SettingsAreSavedEvenWhenUnchanged) {
  // The array form loads; the unchanged setting is still saved, so the text becomes the writer's
  // own form.
  write_config(R"([[],1000,false])");
  ASSERT_TRUE(update_auto_patch(store_, false));
  EXPECT_EQ(file_text(), config_text(Config{})) << "rewritten in the writer's form";
  // Both ends of the uint64 range must survive a save and a reload.
  for (std::uint64_t delay : {std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()}) {
    ASSERT_TRUE(update_launch_delay(store_, delay));
    EXPECT_EQ(get_launch_delay(store_).value(), delay);
  }
  ASSERT_TRUE(update_auto_patch(store_, true));
  EXPECT_TRUE(get_auto_patch(store_).value());
}

TEST_F(StoreTest, EveryOperationOnAMissingFileFailsAndCreatesNothing) {
  // Every operation must report this same nested text for the absent config.json, path included.
  std::string expected =
      "config store error: io error at " + file_.string() + ": " + base::system_message(2) + " (os error 2)";
  auto text = [](const auto& result) { return result ? "ok" : to_string(result.error()); };
  EXPECT_EQ(text(list_games(store_)), expected);
  EXPECT_EQ(text(get_launch_delay(store_)), expected);
  EXPECT_EQ(text(get_auto_patch(store_)), expected);
  EXPECT_EQ(text(find_game(store_, "x")), expected);
  EXPECT_EQ(text(remove_game(store_, "x")), expected);
  EXPECT_EQ(text(update_game(store_, Game{.id = "x", .location = "y"})), expected);
  EXPECT_EQ(text(update_auto_patch(store_, true)), expected);
  EXPECT_EQ(text(update_launch_delay(store_, 1)), expected);
  // Neither config.json nor config.json.lock was created by any of the calls.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(StoreTest, AParseFailureNestsItsTexts) {
  // A lone '{' fails to parse; the store error wraps the JSON error and its position.
  write_config("{");
  auto games = list_games(store_);
  ASSERT_FALSE(games);
  EXPECT_EQ(to_string(games.error()),
            "config store error: config json error: EOF while parsing an object at line 1 column 1");
}

TEST_F(StoreTest, AFailedSaveReportsTheFileAndKeepsThePreviousOne) {
  write_config(three_games);
  // A disk that fills up halfway through the text.
  WriteAll half_then_full = [](base::File& file, std::string_view data) -> std::expected<void, base::IoError> {
    if (auto written = file.write_all(data.substr(0, data.size() / 2)); !written) return written;
    return std::unexpected(base::IoError::custom(base::ErrorKind::Other, "no space left on device"));
  };
  auto failed = write_atomically(file_, config_text(Config{}), half_then_full);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no space left on device");
  EXPECT_EQ(file_text(), three_games);
  // Only config.json remains: no temporary file and no lock file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "no temporary file stays";

  // A store on a folder that does not exist: the save fails with NotFound at config.json inside it
  // and does not create the folder.
  ConfigStore gone(dir_.path() / "missing");
  auto missing = save_config(gone, Config{});
  ASSERT_FALSE(missing);
  auto* io = std::get_if<ConfigError::Io>(&missing.error().value);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->path, dir_.path() / "missing" / "config.json");
  EXPECT_EQ(io->error.kind, base::ErrorKind::NotFound);
  EXPECT_THAT(to_string(missing.error()), testing::StartsWith("io error at " + io->path.string() + ": "));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
}

TEST_F(StoreTest, AFolderAtTheOldTemporaryNameDoesNotStopASave) {
  write_config(three_games);
  // A directory at the plain config.json.tmp name must neither block the save nor be removed.
  std::filesystem::create_directory(dir_.path() / "config.json.tmp");
  ASSERT_TRUE(save_config(store_, Config{}));
  EXPECT_EQ(file_text(), config_text(Config{}));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "config.json.tmp"));
}

TEST_F(StoreTest, ASuccessfulSaveLeavesExactlyTheNewText) {
  write_config(three_games);
  Config config;
  config.games = {Game{.id = "a", .location = "C:\\D2"}};
  ASSERT_TRUE(save_config(store_, config));
  EXPECT_EQ(file_text(), config_text(config));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2)
      << "no temporary file stays, the lock does";
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "config.json.lock"));
}

TEST_F(StoreTest, ASaveWaitsForAnotherProcessesWriteAndFailsOnlyPastItsPatience) {
  write_config(three_games);
  // Named like a save's temporary file, with 16 hex digits, as another process's write in progress
  // would be.
  const auto in_flight = dir_.path() / "config.json.0123456789abcdef.tmp";
  write_file(in_flight, "another launcher's save");
  {
    // Another launcher's write: a lock of its own conflicts with the store's as one in another
    // process does.
    auto other = base::FileLock::try_lock(dir_.path() / "config.json.lock");
    ASSERT_TRUE(other && *other);
    // With 50 ms of patience, the wait on the held lock ends quickly in TimedOut.
    store_.lock_patience = std::chrono::milliseconds(50);
    auto failed = save_config(store_, Config{});
    ASSERT_FALSE(failed);
    EXPECT_EQ(to_string(failed.error()),
              "io error at " + file_.string() + ": another launcher is still writing this file");
    EXPECT_EQ(std::get<ConfigError::Io>(failed.error().value).error.kind, base::ErrorKind::TimedOut);
    EXPECT_EQ(file_text(), three_games);
    EXPECT_TRUE(std::filesystem::exists(in_flight)) << "never deleted while its writer may live";
  }
  // The inner scope has released the other lock, so this save takes it and clears the leftover
  // temporary file.
  ASSERT_TRUE(save_config(store_, Config{}));
  EXPECT_EQ(file_text(), config_text(Config{}));
  EXPECT_FALSE(std::filesystem::exists(in_flight)) << "under the lock it is what a killed write left";
}

TEST_F(StoreTest, ConcurrentSavesNeverLeaveATornFile) {
  ASSERT_TRUE(save_config(store_, Config{}));
  std::vector<Config> configs(6);
  for (std::size_t i = 0; i < configs.size(); ++i) {
    configs[i].launch_delay = i;
    // Config i has i*40 games with ids of i*10 characters; config 5 has 200 games, so the six
    // texts differ in size and in how long they take to write.
    configs[i].games.assign(i * 40, Game{.id = std::string(i * 10, 'g'), .location = "C:\\Games\\Diablo II"});
  }
  std::atomic<bool> saving = true;
  std::atomic<int> save_failures = 0, torn = 0;
  // Keeps loading during the saves; a JSON error means the reader saw a partly written file.
  std::thread reader([&] {
    while (saving) {
      auto config = load_config(dir_.path());
      // Only JSON errors count as torn; other load failures are not counted.
      if (!config && std::holds_alternative<ConfigError::Json>(config.error().value)) ++torn;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> writers;
  for (const auto& config : configs)
    writers.emplace_back([&] {
      for (int round = 0; round < 20; ++round)
        if (!save_config(store_, config)) ++save_failures;
    });
  for (auto& writer : writers) writer.join();
  saving = false;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(save_failures, 0);
  // The final file must equal one of the six configs whole, not a mix of them.
  EXPECT_THAT(configs, testing::Contains(loaded()));
}

// Each change loads, changes and saves under the lock: two launchers changing different settings
// at the same moment keep both changes, the last of each included.
TEST_F(StoreTest, ChangesOfTwoProcessesAtOnceAreAllKept) {
  struct Case {
    std::array<const char*, 2> settings;
    std::function<bool(const Config&)> both_last;  // true, true; or 100
  };
  const Case cases[] = {
      {{"auto_patch", "launch_delay"}, [](const Config& c) { return c.auto_patch && c.launch_delay == 100; }},
      {{"windowed", "maphack"},
       [](const Config& c) { return c.games.at(0).windowed && c.games.at(0).maphack; }},
  };
  Config start;
  // Each setting starts opposite its last value: launch_delay 0 against 100, and flags false
  // against true, since round 100 is even. So the final check proves the last write of each writer
  // landed.
  start.launch_delay = 0;
  start.auto_patch = false;
  start.games = {Game{.id = "g", .location = "C:\\D2", .windowed = false, .maphack = false}};
  const auto go = dir_.path() / "go";
  for (const auto& c : cases) {
    const std::string name = std::string(c.settings[0]) + " and " + c.settings[1];
    std::error_code ignored;
    // go is removed before each case, so this case's writers wait for their own signal.
    std::filesystem::remove(go, ignored);
    ASSERT_TRUE(save_config(store_, start));
    std::vector<std::unique_ptr<test_support::Process>> writers;
    std::vector<std::filesystem::path> ready;
    for (const char* setting : c.settings) {
      // Each writer has its own ready file; a stale one from the previous case is removed first.
      ready.push_back(dir_.path() / (std::string(setting) + ".ready"));
      std::filesystem::remove(ready.back(), ignored);
      // Runs settings_writer with the store folder, the setting, its ready file and the shared go
      // file.
      writers.push_back(std::make_unique<test_support::Process>(
          SETTINGS_WRITER_PATH,
          std::vector<std::string>{dir_.text(), setting, test_support::utf8(ready.back()),
                                   test_support::utf8(go)}));
      ASSERT_TRUE(writers.back()->started()) << setting;
    }
    // Both change at once, not one after the other has ended.
    ASSERT_TRUE(test_support::eventually(
        [&] {
          return std::ranges::all_of(ready, [](const auto& path) { return std::filesystem::exists(path); });
        },
        std::chrono::seconds(30)))
        << name;
    // Creating go releases both writers at once; each one waits up to a minute for it.
    write_file(go, "go");
    // Exit code 0 means all 100 changes of that writer were saved; two minutes allows for the lock
    // contention.
    for (auto& writer : writers) EXPECT_EQ(writer->wait(std::chrono::seconds(120)), 0) << name;
    // Reloads the file and checks both last values, printing the raw text on failure.
    EXPECT_TRUE(c.both_last(loaded())) << name << ": " << file_text();
  }
}

}  // namespace
}  // namespace launcher_core
