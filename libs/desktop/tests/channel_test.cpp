/*
 * Tests channel-id parsing and desktop::Channel against a RecordingPage. parse_channel_id accepts
 * exactly "__CHANNEL__:" followed by an unsigned decimal that fits 32 bits, with at most one
 * leading plus sign. Anything else is an error that quotes the text. Copies of a Channel share one
 * stream: each send is numbered from zero, and one end carrying the message count reaches the page
 * when the last copy is destroyed.
 */
#include "desktop/channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "desktop/testing.h"

namespace {

TEST(ChannelId, ReadsTheChannelText) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> id;
  };
  // 4294967295 is the largest 32-bit value, so one more is refused. Leading zeros are read, but a
  // minus sign, even before zero, and any space are refused.
  const Case cases[] = {
      {"__CHANNEL__:0", 0u},
      {"__CHANNEL__:42", 42u},
      {"__CHANNEL__:+7", 7u},
      {"__CHANNEL__:007", 7u},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:4294967296", std::nullopt},
      {"__CHANNEL__:99999999999999999999", std::nullopt},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:+", std::nullopt},
      {"__CHANNEL__:++1", std::nullopt},
      {"__CHANNEL__:-1", std::nullopt},
      {"__CHANNEL__:-0", std::nullopt},
      {"__CHANNEL__:abc", std::nullopt},
      {"__CHANNEL__:1a", std::nullopt},
      {"__CHANNEL__: 1", std::nullopt},
      {"__CHANNEL__:1 ", std::nullopt},
      {" __CHANNEL__:1", std::nullopt},
      {"x__CHANNEL__:1", std::nullopt},
      {"__channel__:1", std::nullopt},
      {"__CHANNEL__1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto id = desktop::parse_channel_id(c.text);
    if (c.id) {
      ASSERT_TRUE(id.has_value()) << c.text;
      EXPECT_EQ(*id, *c.id) << c.text;
    } else {
      ASSERT_FALSE(id.has_value()) << c.text;
      EXPECT_EQ(desktop::to_string(id.error()),
                std::string("invalid channel value `") + c.text +
                    "`, expected a string in the `__CHANNEL__:ID` format");
    }
  }
}

TEST(Channel, NumbersMessagesAndEndsWhenTheLastHolderLetsGo) {
  auto page = std::make_shared<desktop::RecordingPage>();
  {
    desktop::Channel channel(5, page);
    channel.send("{\"a\":1}");
    // copy keeps the channel alive, so destroying dropped, a copy of copy, sends no end.
    desktop::Channel copy = channel;
    { desktop::Channel dropped = copy; }
    copy.send("2");
    EXPECT_TRUE(page->ends().empty()) << "copies still hold the channel";
  }
  auto messages = page->messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].channel, 5u);
  EXPECT_EQ(messages[0].index, 0u);
  EXPECT_EQ(messages[0].json, "{\"a\":1}");
  EXPECT_EQ(messages[1].index, 1u);
  EXPECT_EQ(messages[1].json, "2");
  ASSERT_EQ(page->ends().size(), 1u);
  EXPECT_EQ(page->ends()[0].channel, 5u);
  EXPECT_EQ(page->ends()[0].count, 2u);
}

TEST(Channel, AChannelWithoutMessagesEndsWithCountZero) {
  auto page = std::make_shared<desktop::RecordingPage>();
  { desktop::Channel channel(1, page); }
  ASSERT_EQ(page->ends().size(), 1u);
  EXPECT_EQ(page->ends()[0].count, 0u);
}

TEST(Channel, SendsFromManyThreadsReachThePageInNumberOrder) {
  auto page = std::make_shared<desktop::RecordingPage>();
  {
    desktop::Channel channel(9, page);
    std::vector<std::jthread> senders;
    for (int t = 0; t < 4; ++t) {
      // Each thread captures its own copy. senders is destroyed before channel, joining the
      // threads first, so the end follows all 4000 sends. Their indices must reach the page in
      // order with no gaps.
      senders.emplace_back([channel] {
        for (int i = 0; i < 1000; ++i) channel.send("0");
      });
    }
  }
  auto messages = page->messages();
  ASSERT_EQ(messages.size(), 4000u);
  for (std::size_t i = 0; i < messages.size(); ++i) ASSERT_EQ(messages[i].index, i);
  EXPECT_EQ(page->ends().at(0).count, 4000u);
}

}  // namespace
