/*
 * Runs the state and game commands through the harness over a config file in a temporary APPDATA,
 * then reloads that file to check what was stored. The cases cover the snapshot and its defaults,
 * read and parse failures, adding, deleting and editing games, the settings, and launch on each
 * platform. Commands that fail leave the file byte for byte as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "json/value.h"
#include "json/write.h"
#include "launcher_core/config.h"
#include "support/config_fixture.h"
#include "support/platform.h"

namespace app {
namespace {

using launcher_core::Config;
using launcher_core::Game;
using testing::error;
using testing::ok;

class StateCommandsTest : public testing::ConfigFixture {
 protected:
  // The folder's path as a JSON string, so backslashes in a Windows path are escaped as they are
  // in the reply.
  std::string config_dir_json() { return json::write(base::path_text(dir)); }
  // Reads the file back. A load failure is recorded as a test failure, and an empty Config is
  // returned so the test can go on.
  Config config() {
    auto loaded = launcher_core::load_config(dir);
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(Config{});
  }
};

TEST_F(StateCommandsTest, GetStateRepliesTheSnapshotInFieldOrder) {
  // An empty Config replies with no games, a 1000 ms launch delay and auto_patch off.
  write_config(Config{});
  EXPECT_EQ(harness.call_json("get_state"),
            ok(R"({"games":[],"launch_delay_ms":1000,"auto_patch":false,"config_dir":)" + config_dir_json() + "}"));

  // A game left at its defaults shows instances 1, flags -w and -skiptobnet, both versions
  // "ninguno", and windowed and maphack on. Game b overrides three of these, and an empty location
  // is kept as it is.
  Config three;
  three.games = {Game{.id = "a", .location = R"(D:\Juegos\Diablo II)"}, Game{.id = "b", .location = "x"},
                 Game{.id = "c", .location = ""}};
  three.games[1].instances = 2;
  three.games[1].flags = {};
  three.games[1].windowed = false;
  three.launch_delay = 0;
  three.auto_patch = true;
  write_config(three);
  EXPECT_EQ(harness.call_json("get_state"),
            ok(R"({"games":[)"
               R"({"id":"a","location":"D:\\Juegos\\Diablo II","instances":1,"override_bh_cfg":false,)"
               R"("flags":["-w","-skiptobnet"],"hd_version":"ninguno","maphack_version":"ninguno",)"
               R"("windowed":true,"maphack":true},)"
               R"({"id":"b","location":"x","instances":2,"override_bh_cfg":false,"flags":[],)"
               R"("hd_version":"ninguno","maphack_version":"ninguno","windowed":false,"maphack":true},)"
               R"({"id":"c","location":"","instances":1,"override_bh_cfg":false,)"
               R"("flags":["-w","-skiptobnet"],"hd_version":"ninguno","maphack_version":"ninguno",)"
               R"("windowed":true,"maphack":true}],)"
               R"("launch_delay_ms":0,"auto_patch":true,"config_dir":)" +
               config_dir_json() + "}"));
}

TEST_F(StateCommandsTest, UnreadableConfigIsReplied) {
  // No config file has been written yet, so reading fails with the file's path and the OS error
  // code in parentheses.
  std::string text = testing::failure_text(harness.call_json("get_state"));
  EXPECT_THAT(text, ::testing::StartsWith("config store error: io error at " + base::path_text(file) + ": "));
  EXPECT_THAT(text, ::testing::EndsWith(")"));
  EXPECT_THAT(text, ::testing::HasSubstr(" (os error "));

  write_config("{not json");
  // A malformed file fails the edit with a JSON error and is left untouched rather than rewritten.
  EXPECT_THAT(testing::failure_text(harness.call_json("add_game", R"({"location":"x"})")),
              ::testing::StartsWith("config store error: config json error: "));
  EXPECT_EQ(config_file_text(), "{not json");
}

TEST_F(StateCommandsTest, AddGameAppendsANewRecordEachTime) {
  write_config(Config{{Game{.id = "old", .location = "y"}}});
  // The same location added twice gives two records with different ids, appended after the
  // existing one.
  auto first = harness.call_json("add_game", R"({"location":"D:\\Juegos\\Diablo II"})");
  auto second = harness.call_json("add_game", R"({"location":"D:\\Juegos\\Diablo II"})");
  ASSERT_TRUE(first && second && first->ok && second->ok);

  Config saved = config();
  ASSERT_EQ(saved.games.size(), 3u);
  EXPECT_EQ(saved.games[0].id, "old");
  EXPECT_NE(saved.games[1].id, saved.games[2].id);
  for (const Game& added : {saved.games[1], saved.games[2]}) {
    Game expected{.id = added.id, .location = R"(D:\Juegos\Diablo II)"};
    EXPECT_EQ(added, expected);
    // Ids are 36 characters with a 4 at index 14, the UUID version 4 layout.
    EXPECT_EQ(added.id.size(), 36u);
    EXPECT_EQ(added.id[14], '4');
  }
  // The reply is the new game as stored, with its defaults filled in.
  EXPECT_EQ(first->json, R"({"id":")" + saved.games[1].id +
                             R"(","location":"D:\\Juegos\\Diablo II","instances":1,"override_bh_cfg":false,)"
                             R"("flags":["-w","-skiptobnet"],"hd_version":"ninguno","maphack_version":"ninguno",)"
                             R"("windowed":true,"maphack":true})");
  EXPECT_THAT(second->json, ::testing::HasSubstr(saved.games[2].id));
}

TEST_F(StateCommandsTest, DeleteGameRemovesEveryMatchOrWritesNothing) {
  write_config(Config{{Game{.id = "a", .location = "1"}, Game{.id = "b", .location = "2"},
                       Game{.id = "a", .location = "3"}}});
  std::string before = config_file_text();
  // An unknown id fails with the id in the text and writes nothing.
  EXPECT_EQ(harness.call_json("delete_game", R"({"id":"zz"})"), error("no game found with id zz"));
  EXPECT_EQ(config_file_text(), before);

  // Both records with id a are removed, not just the first.
  EXPECT_EQ(harness.call_json("delete_game", R"({"id":"a"})"), ok("null"));
  EXPECT_EQ(config().games, (std::vector<Game>{Game{.id = "b", .location = "2"}}));
}

TEST_F(StateCommandsTest, SetWindowedAndMaphackChangeOneMemberInPlace) {
  write_config(Config{{Game{.id = "a", .location = "1"}, Game{.id = "b", .location = "2"}}});
  std::string before = config_file_text();
  EXPECT_EQ(harness.call_json("set_windowed", R"({"gameId":"nope","windowed":false})"),
            error("no game found with id nope"));
  EXPECT_EQ(config_file_text(), before);

  // Each setter changes one member of one game and leaves everything else as it was.
  EXPECT_EQ(harness.call_json("set_maphack", R"({"gameId":"a","maphack":false})"), ok("null"));
  EXPECT_EQ(harness.call_json("set_windowed", R"({"gameId":"b","windowed":false})"), ok("null"));
  Game a{.id = "a", .location = "1"};
  a.maphack = false;
  Game b{.id = "b", .location = "2"};
  b.windowed = false;
  EXPECT_EQ(config().games, (std::vector<Game>{a, b}));
}

TEST_F(StateCommandsTest, SettingsAreStored) {
  write_config(Config{});
  // Payload members are camelCase (delayMs, autoPatch) while stored fields are snake_case.
  EXPECT_EQ(harness.call_json("set_launch_delay", R"({"delayMs":0})"), ok("null"));
  EXPECT_EQ(harness.call_json("set_auto_patch", R"({"autoPatch":true})"), ok("null"));
  EXPECT_EQ(config().launch_delay, 0u);
  EXPECT_TRUE(config().auto_patch);
  // The delay accepts the full 64-bit range: the largest value is stored unchanged.
  EXPECT_EQ(harness.call_json("set_launch_delay", R"({"delayMs":18446744073709551615})"), ok("null"));
  EXPECT_EQ(config().launch_delay, 18446744073709551615u);
}

TEST_F(StateCommandsTest, LaunchWithNoInstancesRepliesAnEmptyList) {
  Game none{.id = "g", .location = base::path_text(temp.path() / "game")};
  none.instances = 0;
  write_config(Config{{none}});
  // With no instances, both launch commands reply an empty list on Windows; other platforms refuse
  // them with a platform error.
  for (std::string command : {"launch", "launch_safe"}) {
    auto reply = harness.call_json(command, R"({"gameId":"g","realmIp":"127.0.0.1"})");
    if (testing::on_windows()) {
      EXPECT_EQ(reply, ok("[]")) << command;
    } else {
      EXPECT_EQ(reply, error("platform error: this feature is Windows-only and unavailable on this platform"))
          << command;
    }
  }
  // An unknown game fails with the same text on every platform, so the lookup comes before the
  // platform check.
  EXPECT_EQ(harness.call_json("launch", R"({"gameId":"other","realmIp":"127.0.0.1"})"),
            error("no game found with id other"));
}

}  // namespace
}  // namespace app
