/*
 * Checks how an Invocation answers the page that made a call: exactly one reply per call carrying
 * the call number, error texts escaped into JSON strings, a reply sent from wherever the
 * invocation was moved to, an automatic error reply when it is destroyed unanswered, and channels
 * that deliver to the same page. Each test builds calls through the fixture's helper against a
 * RecordingPage, then reads back what that page recorded.
 */
#include "desktop/invocation.h"

#include <gtest/gtest.h>

#include "desktop/testing.h"

namespace {

// Every call in a test shares one recording page, app state and a runtime built with 1; the id
// defaults to 3, which the first test expects back as the reply's call number.
struct InvocationTest : ::testing::Test {
  std::shared_ptr<desktop::RecordingPage> page = std::make_shared<desktop::RecordingPage>();
  desktop::AppState state;
  desktop::TaskRuntime runtime{1};

  desktop::Invocation call(std::string name, std::uint64_t id = 3) {
    return desktop::make_invocation(std::move(name), json::Value{}, page, state, runtime, id);
  }
};

TEST_F(InvocationTest, RepliesOnceWithTheCallNumber) {
  auto invocation = call("app_info");
  EXPECT_TRUE(invocation.pending());
  std::move(invocation).resolve("{\"version\":\"0.2.25\"}");
  EXPECT_FALSE(invocation.pending());
  std::move(invocation).reject("too late");  // NOLINT(bugprone-use-after-move): a second reply does nothing
  auto replies = page->replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].call, 3u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(replies[0].json, "{\"version\":\"0.2.25\"}");
}

TEST_F(InvocationTest, AnErrorTextIsSentAsAJsonString) {
  call("x").reject("bad \"path\" C:\\games\n");
  ASSERT_EQ(page->replies().size(), 1u);
  EXPECT_FALSE(page->replies()[0].ok);
  // The quotes, the backslash and the newline are each escaped, and the whole text is wrapped in
  // quotes, so the reply is a valid JSON string.
  EXPECT_EQ(page->replies()[0].json, "\"bad \\\"path\\\" C:\\\\games\\n\"");
}

TEST_F(InvocationTest, AMovedInvocationRepliesFromItsNewPlace) {
  auto first = call("patch_install");
  desktop::Invocation moved = std::move(first);
  // The moved-from invocation no longer counts as pending, so it cannot send a second reply for
  // the same call.
  EXPECT_FALSE(first.pending());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(page->replies().empty());
  std::move(moved).resolve("null");
  EXPECT_EQ(page->replies().size(), 1u);
}

TEST_F(InvocationTest, AnInvocationDroppedWithoutReplyStillAnswers) {
  { auto dropped = call("get_state"); }
  ASSERT_EQ(page->replies().size(), 1u);
  EXPECT_FALSE(page->replies()[0].ok);
  // The reply sent by the destructor names the command, here get_state, and is an error.
  EXPECT_EQ(page->replies()[0].json, "\"command get_state ended without a reply\"");
}

TEST_F(InvocationTest, ChannelsBelongToTheCallingPage) {
  {
    auto invocation = call("patch_install");
    // Channel 4 sends one message; after the scope closes, the page has that message on channel 4
    // and an end whose count of 1 matches the one message sent.
    auto channel = invocation.channel(4);
    channel.send("1");
    std::move(invocation).resolve("null");
  }
  ASSERT_EQ(page->messages().size(), 1u);
  EXPECT_EQ(page->messages()[0].channel, 4u);
  EXPECT_EQ(page->ends().at(0).count, 1u);
}

}  // namespace
