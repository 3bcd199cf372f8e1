// The single-instance hand-over: its message, and two (or more) real processes meeting at one name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "child.h"
#include "single_instance.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace instance = desktop::instance;
using namespace std::chrono_literals;

template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? "<no error>" : result.error();
}

TEST(HandOverMessage, RoundTripsArgumentsAndFolderAndRejectsWhatIsNotOne) {
  instance::HandOver sent{{"vexmoor-launcher", "--flag", "día \"x\""}, "/home/jugador/juegos"};
  std::string message = instance::encode(sent);
  auto size = instance::payload_size(std::string_view(message).substr(0, instance::header_size));
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, message.size() - instance::header_size);
  EXPECT_EQ(instance::decode_payload(std::string_view(message).substr(instance::header_size)), sent);

  std::string oversized = std::string(instance::magic) + std::string("\x01\x00\x01\x00", 4);  // 65537 bytes
  struct Case {
    std::string header;
    const char* error;
  };
  const Case headers[] = {
      {"GET / HT", "not a hand-over message"},
      {oversized, "hand-over message of 65537 bytes is too large"},
      {"VXH1", "not a hand-over message"},
  };
  for (const auto& c : headers) EXPECT_EQ(error_of(instance::payload_size(c.header)), c.error) << c.header;
  for (const char* payload : {"", "[]", "{\"args\":\"x\",\"cwd\":\"/\"}", "{\"args\":[1],\"cwd\":\"/\"}",
                              "{\"args\":[]}", "{\"args\":[],\"cwd\":\"/\"} x"}) {
    EXPECT_EQ(error_of(instance::decode_payload(payload)), "malformed hand-over message") << payload;
  }
}

class TwoStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto unique = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    name_ = instance::endpoint_name("com.brightwell.vexmoorlauncher.test-" + unique);
    fs::create_directories(root_ / "elsewhere");
    out_ = root_ / "handovers.txt";
  }

  std::unique_ptr<test::Child> start(std::vector<std::string> args = {}, const fs::path& cwd = {},
                                     int patience_ms = 5000, const fs::path& err = {}) {
    std::vector<std::string> all{name_, out_.string(), std::to_string(patience_ms)};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<test::Child>(HELPER_PATH, all, cwd.empty() ? root_ : cwd, err);
  }
  // Starts the first instance and waits until it listens.
  std::unique_ptr<test::Child> start_first() {
    auto first = start();
    for (auto end = std::chrono::steady_clock::now() + 20s;
         !fs::exists(out_.string() + ".ready") && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(fs::exists(out_.string() + ".ready")) << "the first start never listened";
    return first;
  }
  std::vector<std::string> hand_overs(std::size_t expected) {
    std::vector<std::string> lines;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      lines.clear();
      std::istringstream text(base::read_file(out_).value_or(""));
      for (std::string line; std::getline(text, line);) lines.push_back(line);
      if (lines.size() >= expected) break;
      std::this_thread::sleep_for(10ms);
    }
    return lines;
  }

  std::string name_;
  test_support::TempDir temp_;
  const fs::path root_ = temp_.path();
  fs::path out_;
};

TEST_F(TwoStarts, ALaterStartHandsItsArgumentsAndFolderOverAndEndsWithZero) {
  auto first = start_first();
  auto later = start({"--realm", "vexmoor net"}, root_ / "elsewhere");
  EXPECT_EQ(later->wait(10s), 0);
  EXPECT_EQ(hand_overs(1), std::vector<std::string>{"--realm|vexmoor net@" + (root_ / "elsewhere").string()});
  EXPECT_EQ(first->wait(0ms), std::nullopt) << "the first instance keeps running";
}

TEST_F(TwoStarts, MalformedOversizedAndSilentPeersAreDroppedAndTheFirstKeepsServing) {
  auto first = start_first();
  const std::string garbage[] = {
      "not a hand-over at all",
      std::string(instance::magic) + std::string("\xff\xff\xff\x7f", 4) + std::string(1000, 'x'),
      std::string(instance::magic) + std::string("\x05\x00\x00\x00", 4) + "[1,2]",
      std::string(instance::magic) + std::string("\x40\x00\x00\x00", 4) + "{\"args\":",  // then silence
  };
  for (const auto& message : garbage) {
    auto deadline = instance::Clock::now() + 5s;
    std::unique_ptr<instance::Connection> peer;
    while (!peer && instance::Clock::now() < deadline) peer = instance::connect(name_, deadline).value_or(nullptr);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->write(message, deadline));
    char answer = 0;
    auto got = peer->read({&answer, 1}, instance::Clock::now() + 3s);
    EXPECT_TRUE(!got || *got == 0) << "no acknowledgement for a message that is not one";
  }
  auto later = start({"after"});
  EXPECT_EQ(later->wait(10s), 0);
  EXPECT_EQ(hand_overs(1), std::vector<std::string>{"after@" + root_.string()});
}

TEST_F(TwoStarts, StartsAtTheSameMomentLeaveExactlyOneRunning) {
  std::vector<std::unique_ptr<test::Child>> starts;
  for (int i = 0; i < 4; ++i) starts.push_back(start({std::to_string(i)}));
  int ended = 0;
  for (auto end = std::chrono::steady_clock::now() + 15s; ended < 3 && std::chrono::steady_clock::now() < end;) {
    for (auto& s : starts) {
      if (auto code = s->wait(10ms)) {
        EXPECT_EQ(*code, 0);
        ++ended;
      }
    }
  }
  EXPECT_EQ(ended, 3);
  std::this_thread::sleep_for(200ms);
  for (auto& s : starts) EXPECT_EQ(s->wait(0ms), std::nullopt) << "one keeps running";
  EXPECT_EQ(hand_overs(3).size(), 3u);
}

TEST_F(TwoStarts, ALaterStartGivesUpOnAHungInstanceWithItsText) {
  auto first = start_first();
  if (!first->pause(true)) GTEST_SKIP() << "no way to stop a process here";
  fs::path err = root_ / "stderr.txt";
  auto began = std::chrono::steady_clock::now();
  auto later = start({}, {}, 1000, err);
  auto code = later->wait(10s);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(base::read_file(err).value_or(""), "another instance is running but did not answer within 1 second\n");
  first->pause(false);
}

}  // namespace
