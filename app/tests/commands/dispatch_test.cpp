/*
 * Drives handle_invoke through the Harness, mostly against a config file holding a default Config.
 * Command names must match exactly, and an unknown name gives no reply (nullopt) so the layer
 * below can take it. Arguments are read in a fixed order, and the first bad one becomes the error
 * reply before any command body runs. Other tests cover bytes payloads and extra members, JSON
 * escaping of error texts, and commands running in call order on a thread apart from the caller's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "desktop/testing.h"
#include "http_testing/silent_port.h"
#include "json/value.h"
#include "support/config_fixture.h"

namespace app {
namespace {

using testing::error;
using testing::Harness;
using testing::ok;
using testing::Reply;

// Each test starts from a default Config on disk, the baseline that later file comparisons use.
class DispatchTest : public testing::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    write_config(launcher_core::Config{});
  }
};

TEST_F(DispatchTest, NamesMatchExactlyAndUnknownOnesAreLeftToTheLayer) {
  // A case change, a trailing space, an empty name and a known name with extra letters all miss,
  // so matching is by exact string.
  for (std::string name : {"get_stats", "Launch", "launch ", "", "app_infox", "kill_game_instances_elevatedx"}) {
    EXPECT_EQ(harness.call_json(name), std::nullopt) << name;
  }
  EXPECT_EQ(harness.call_json("app_info"), ok(R"({"version":"0.2.25"})"));
}

TEST_F(DispatchTest, ArgumentsAreReadInOrderAndTheFirstFailureIsTheReply) {
  struct Case {
    std::string name;
    std::string payload;
    std::string reply;
  };
  // 70000 exceeds the u16 limit of 65535. In the next case that bad port is never reached, because
  // realmIp is read first and is missing. A payload that is not an object, such as [true] or null,
  // reads as every key missing.
  const std::vector<Case> cases = {
      {"set_windowed", R"({"gameId":"x"})",
       "invalid args `windowed` for command `set_windowed`: command set_windowed missing required key windowed"},
      {"launch", "{}", "invalid args `gameId` for command `launch`: command launch missing required key gameId"},
      {"set_launch_delay", R"({"delayMs":1.5})",
       "invalid args `delayMs` for command `set_launch_delay`: invalid type: floating point `1.5`, expected u64"},
      {"set_launch_delay", R"({"delayMs":-1})",
       "invalid args `delayMs` for command `set_launch_delay`: invalid value: integer `-1`, expected u64"},
      {"ping_realm", R"({"realmIp":"127.0.0.1","realmPort":70000})",
       "invalid args `realmPort` for command `ping_realm`: invalid value: integer `70000`, expected u16"},
      {"ping_realm", R"({"realmPort":70000})",
       "invalid args `realmIp` for command `ping_realm`: command ping_realm missing required key realmIp"},
      {"set_auto_patch", R"({"autoPatch":null})",
       "invalid args `autoPatch` for command `set_auto_patch`: invalid type: null, expected a boolean"},
      {"set_auto_patch", "[true]",
       "invalid args `autoPatch` for command `set_auto_patch`: command set_auto_patch missing required key autoPatch"},
      {"add_game", "null", "invalid args `location` for command `add_game`: command add_game missing required key location"},
      {"add_game", R"({"location":5})",
       "invalid args `location` for command `add_game`: invalid type: integer `5`, expected a string"},
      {"needs_patch", R"({"channelUrls":"x","installRoot":"y"})",
       "invalid args `channelUrls` for command `needs_patch`: invalid type: string \"x\", expected a sequence"},
      {"needs_patch", R"({"channelUrls":["a",1],"installRoot":"y"})",
       "invalid args `channelUrls` for command `needs_patch`: invalid type: integer `1`, expected a string"},
      {"needs_patch", R"({"channelUrls":[]})",
       "invalid args `installRoot` for command `needs_patch`: command needs_patch missing required key installRoot"},
      {"apply_dep", R"({"exePath":{}})", "invalid args `exePath` for command `apply_dep`: invalid type: map, expected a string"},
      {"open_folder", R"({"location":[]})",
       "invalid args `location` for command `open_folder`: invalid type: sequence, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness.call_json(c.name, c.payload), error(c.reply)) << c.name << " " << c.payload;
  }
  // Every call above failed while its arguments were read, so the config file must still hold the
  // default text written in SetUp.
  EXPECT_EQ(config_file_text(), launcher_core::config_text({})) << "no body ran";
}

// A raw bytes payload has no keys, so a command that needs one fails with the bytes-specific text.
// app_info reads no arguments and answers as usual whether the payload is bytes or a JSON array.
TEST_F(DispatchTest, BytesPayloadFailsEveryPayloadArgumentButNotArgumentlessCommands) {
  EXPECT_EQ(harness.call("add_game", desktop::Invocation::Bytes{1, 2}),
            error("invalid args `location` for command `add_game`: command add_game expected a value for key "
                  "location but the IPC call used a bytes payload"));
  EXPECT_EQ(harness.call("app_info", desktop::Invocation::Bytes{}), ok(R"({"version":"0.2.25"})"));
  EXPECT_EQ(harness.call_json("app_info", "[1,2]"), ok(R"({"version":"0.2.25"})"));
}

TEST_F(DispatchTest, ExtraMembersChangeNothing) {
  // get_state takes no gameId, so the extra member must leave the reply identical to the plain
  // call.
  EXPECT_EQ(harness.call_json("get_state", R"({"gameId":"x"})"), harness.call_json("get_state"));
  EXPECT_EQ(harness.call_json("set_auto_patch", R"({"autoPatch":true,"other":null})"), ok("null"));
}

TEST_F(DispatchTest, ErrorTextsAreEscapedAsJsonStrings) {
  // The id from the payload is copied into the message, and the reply re-escapes the quote,
  // backslash, newline and control character.
  EXPECT_EQ(harness.call_json("delete_game", R"({"id":"a\"b\\c\nd\u0001"})"),
            (Reply{false, R"("no game found with id a\"b\\c\nd\u0001")"}));
}

// The caller's thread (the window's) only hands calls on: a slow command holds neither it nor the
// order of the replies, which come one after another as the calls came.
TEST_F(DispatchTest, CommandsRunOneAfterAnotherOffTheCallingThread) {
  // The port never answers, so ping_realm waits out its bound and then replies null.
  auto silent = http_testing::SilentPort::open();
  ASSERT_TRUE(silent) << silent.error();
  auto page = std::make_shared<desktop::RecordingPage>();
  auto send = [&](std::string name, std::string_view payload, std::uint64_t id) {
    auto call = desktop::make_invocation(std::move(name), json::parse(payload).value(), page, harness.state,
                                         harness.runtime, id, &harness.commands);
    // handle_invoke must claim the call and return with it already handed off, so pending() is
    // false on the caller's thread at once.
    EXPECT_TRUE(handle_invoke(call));
    EXPECT_FALSE(call.pending()) << "the call went on to the command thread";
  };
  send("ping_realm", R"({"realmIp":"127.0.0.1","realmPort":)" + std::to_string(silent->port()) + "}", 1);
  send("get_state", "{}", 2);
  EXPECT_TRUE(page->replies().empty()) << "the ping waits for its connection on the command thread";

  ASSERT_TRUE(page->wait_replies(2));
  auto replies = page->replies();
  // Call 1 replies first even though call 2 needed no network, so replies keep the order of the
  // calls.
  EXPECT_EQ(replies[0].call, 1u);
  EXPECT_EQ((Reply{replies[0].ok, replies[0].json}), ok("null")) << "no answer within the ping's bound";
  EXPECT_EQ(replies[1].call, 2u);
  EXPECT_EQ((Reply{replies[1].ok, replies[1].json}), harness.call_json("get_state"));
}

// A bare Harness has no store, so store-backed commands fail on the unmanaged state before their
// payload is looked at.
TEST(DispatchWithoutStore, StoreCommandsReplyStateNotManaged) {
  Harness harness;
  EXPECT_EQ(harness.call_json("get_state"),
            error("state not managed for field `manager` on command `get_state`. You must call `.manage()` "
                  "before using this command"));
  // The store comes first: the missing payload member is not reached.
  EXPECT_EQ(harness.call_json("set_windowed"),
            error("state not managed for field `manager` on command `set_windowed`. You must call "
                  "`.manage()` before using this command"));
}

}  // namespace
}  // namespace app
