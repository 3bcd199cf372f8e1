// The single-instance hand-over: its message, and two (or more) real processes meeting at one name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "base/file_lock.h"
#include "child.h"
#include "desktop/single_instance.h"
#include "single_instance.h"
#include "test_support/read_only_mount.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace instance = desktop::instance;
using namespace std::chrono_literals;

// Reduces a result to its error text, or "<no error>" on success, so an unexpected success shows
// as a readable mismatch. The overload below reads ClaimError's text.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? "<no error>" : result.error();
}
template <class T>
std::string error_of(const std::expected<T, instance::ClaimError>& result) {
  return result ? "<no error>" : result.error().text;
}

// The header's size must match the bytes after it, and decoding those bytes must return the same
// arguments and folder, quotes and non-ASCII text included.
TEST(HandOverMessage, RoundTripsArgumentsAndFolderAndRejectsWhatIsNotOne) {
  instance::HandOver sent{{"vexmoor-launcher", "--flag", "día \"x\""}, "/home/jugador/juegos"};
  std::string message = instance::encode(sent);
  auto size = instance::payload_size(std::string_view(message).substr(0, instance::header_size));
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, message.size() - instance::header_size);
  EXPECT_EQ(instance::decode_payload(std::string_view(message).substr(instance::header_size)), sent);

  // The expected error text gives this header's size as 1048577 bytes. A foreign header, or one
  // shorter than header_size, is not a hand-over message.
  std::string oversized = std::string(instance::magic) + std::string("\x01\x00\x10\x00", 4);  // 1 MiB + 1
  struct Case {
    std::string header;
    const char* error;
  };
  const Case headers[] = {
      {"GET / HT", "not a hand-over message"},
      {oversized, "hand-over message of 1048577 bytes is too large"},
      {"VXH1", "not a hand-over message"},
  };
  for (const auto& c : headers) EXPECT_EQ(error_of(instance::payload_size(c.header)), c.error) << c.header;
  // Payloads that are empty, not an object, have args of the wrong type or element type, lack cwd,
  // or carry trailing text all get the same error.
  for (const char* payload : {"", "[]", "{\"args\":\"x\",\"cwd\":\"/\"}", "{\"args\":[1],\"cwd\":\"/\"}",
                              "{\"args\":[]}", "{\"args\":[],\"cwd\":\"/\"} x"}) {
    EXPECT_EQ(error_of(instance::decode_payload(payload)), "malformed hand-over message") << payload;
  }
}

TEST(HandOverMessage, ArgumentsBeyondTheBoundAreLeftOutFromTheEnd) {
  instance::HandOver long_one{{"vexmoor-launcher"}, "/home/jugador"};
  // Forty arguments of 40000 bytes, after the program name, are more than max_payload holds.
  for (int i = 0; long_one.args.size() < 40; ++i) long_one.args.push_back(std::string(40'000, char('a' + i % 26)));
  std::string message = instance::encode(long_one);
  auto size = instance::payload_size(std::string_view(message).substr(0, instance::header_size));
  ASSERT_TRUE(size.has_value()) << size.error();
  EXPECT_LE(*size, instance::max_payload);
  auto sent = instance::decode_payload(std::string_view(message).substr(instance::header_size));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->cwd, long_one.cwd);
  // Only whole arguments from the front survive, none cut short. The expected count is the program
  // name plus as many 40003-byte shares as fit in max_payload less 64.
  EXPECT_EQ(sent->args.size(), 1 + (instance::max_payload - 64) / 40'003);
  EXPECT_TRUE(std::equal(sent->args.begin(), sent->args.end(), long_one.args.begin())) << "a prefix, in order";
}

// Runs helper processes against one endpoint name, made unique per test by a steady-clock stamp. A
// temporary root holds the hand-over log and a folder named elsewhere.
class TwoStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto unique = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    identifier_ = "com.brightwell.vexmoorlauncher.test-" + unique;
    auto name = instance::endpoint_name(identifier_);
    ASSERT_TRUE(name.has_value()) << name.error();
    name_ = *name;
    fs::create_directories(root_ / "elsewhere");
    out_ = root_ / "handovers.txt";
  }
  void TearDown() override {
    // The endpoint's own folder, where there is one.
    std::error_code ignored;
    // Only a parent folder named after the identifier is removed. A name whose parent is not such
    // a folder leaves nothing to clean.
    if (fs::path folder = fs::path(name_).parent_path(); folder.filename() == identifier_) fs::remove_all(folder, ignored);
  }

  std::unique_ptr<test::Child> start(std::vector<std::string> args = {}, const fs::path& cwd = {},
                                     int patience_ms = 5000, const fs::path& err = {}) {
    // The helper's own three arguments come first: name, log file and patience in milliseconds.
    // The test's arguments follow. The child runs in root_ unless cwd is given.
    std::vector<std::string> all{name_, out_.string(), std::to_string(patience_ms)};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<test::Child>(HELPER_PATH, all, cwd.empty() ? root_ : cwd, err);
  }
  // Starts the first instance and waits until it listens.
  std::unique_ptr<test::Child> start_first() {
    auto first = start();
    // Polls every 10 ms, for up to 20 s, for the .ready file the helper writes once it has won the
    // name. A missing file fails the test, but the child is still returned.
    for (auto end = std::chrono::steady_clock::now() + 20s;
         !fs::exists(out_.string() + ".ready") && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(fs::exists(out_.string() + ".ready")) << "the first start never listened";
    return first;
  }
  // Rereads the log until it holds at least expected lines or 10 s pass. It returns whatever it
  // had last, so callers must check the count.
  std::vector<std::string> hand_overs(std::size_t expected) {
    std::vector<std::string> lines;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      lines.clear();
      // Whole lines only: the first start may be writing a long one in pieces.
      std::string written = base::read_file(out_).value_or("");
      // Without any newline, rfind gives npos and npos + 1 wraps to 0, erasing everything.
      // Otherwise only the unfinished last line is cut.
      written.erase(written.rfind('\n') + 1);
      std::istringstream text(written);
      for (std::string line; std::getline(text, line);) lines.push_back(line);
      if (lines.size() >= expected) break;
      std::this_thread::sleep_for(10ms);
    }
    return lines;
  }

  // A peer of the test's own that has connected to the running instance.
  std::unique_ptr<instance::Connection> connect_peer() {
    auto deadline = instance::Clock::now() + 5s;
    // Retries until a connection comes back or 5 s pass. An error counts as null, so the result
    // can still be null.
    std::unique_ptr<instance::Connection> peer;
    while (!peer && instance::Clock::now() < deadline) peer = instance::connect(name_, deadline).value_or(nullptr);
    return peer;
  }

  std::string identifier_;
  std::string name_;
  test_support::TempDir temp_;
  // root_ is initialized from temp_, which must stay declared before it.
  const fs::path root_ = temp_.path();
  fs::path out_;
};

TEST_F(TwoStarts, ALaterStartHandsItsArgumentsAndFolderOverAndEndsWithZero) {
  auto first = start_first();
  auto later = start({"--realm", "vexmoor net"}, root_ / "elsewhere");
  EXPECT_EQ(later->wait(10s), 0);
  // The helper drops the program and its own three arguments. What arrives is the test's arguments
  // joined by |, then @ and the later start's working folder.
  EXPECT_EQ(hand_overs(1), std::vector<std::string>{"--realm|vexmoor net@" + (root_ / "elsewhere").string()});
  // wait(0ms) giving nullopt means the process has not exited.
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
  // Each message gets its own connection and deadline. The first start must refuse every one and
  // afterwards still take a real hand-over.
  for (const auto& message : garbage) {
    auto deadline = instance::Clock::now() + 5s;
    auto peer = connect_peer();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->write(message, deadline));
    char answer = 0;
    auto got = peer->read({&answer, 1}, instance::Clock::now() + 3s);
    // read yields a byte count. An error or zero bytes both pass, while any byte sent back fails.
    EXPECT_TRUE(!got || *got == 0) << "no acknowledgement for a message that is not one";
  }
  auto later = start({"after"});
  EXPECT_EQ(later->wait(10s), 0);
  EXPECT_EQ(hand_overs(1), std::vector<std::string>{"after@" + root_.string()});
}

TEST_F(TwoStarts, LongCommandLinesHandOverAndEndWithZero) {
  auto first = start_first();
  // Up to ten thousand short arguments, as many as the system takes: all of them arrive.
  std::vector<std::string> line{HELPER_PATH, name_, out_.string(), "5000"};
  std::vector<std::string> many;
  for (int i = 0; i < 10'000; ++i) {
    // substr(1) drops the leading 1 of 100000 + i, giving five zero-padded digits: i = 42 gives
    // --argument-00042. Arguments are added until one more would not fit the line the child is
    // started with.
    line.push_back("--argument-" + std::to_string(100'000 + i).substr(1));
    if (!test::fits_command_line(line)) break;
    many.push_back(line.back());
  }
  auto later = start(many);
  ASSERT_EQ(later->wait(15s), 0);
  std::string all;
  for (const auto& arg : many) all += (all.empty() ? "" : "|") + arg;
  auto first_lines = hand_overs(1);
  ASSERT_EQ(first_lines.size(), 1u);
  // EXPECT_TRUE on a comparison keeps a failure from printing the whole, very long line.
  EXPECT_TRUE(first_lines[0] == all + "@" + root_.string()) << "all " << many.size() << " arguments, in order";

  // The longest line the system starts a program with: what fits the message arrives, in order.
  auto longest = test::longest_arguments({HELPER_PATH, name_, out_.string(), "5000"});
  // The longest line may exceed what a message holds, so only a non-empty prefix of the joined
  // arguments must arrive. Standard error is kept to explain a failed exit.
  fs::path err = root_ / "stderr.txt";
  auto longer = start(longest, {}, 5000, err);
  ASSERT_TRUE(longer->started());
  EXPECT_EQ(longer->wait(15s), 0) << base::read_file(err).value_or("");
  auto lines = hand_overs(2);
  ASSERT_EQ(lines.size(), 2u);
  std::string sent;
  for (const auto& arg : longest) sent += (sent.empty() ? "" : "|") + arg;
  const std::string& got = lines[1];
  ASSERT_TRUE(got.ends_with("@" + root_.string())) << got.substr(0, 200);
  // Removes @ and the folder from the end, leaving the joined arguments.
  std::string got_args = got.substr(0, got.size() - root_.string().size() - 1);
  EXPECT_FALSE(got_args.empty());
  EXPECT_TRUE(sent.starts_with(got_args)) << "a prefix of the arguments";
}

// Silent peers (more than a backlog), peers sending a byte a second and one that keeps talking
// after its answer: none of them holds up a real later start.
TEST_F(TwoStarts, SlowSilentAndChattyPeersDoNotHoldUpALaterStart) {
  auto first = start_first();
  std::vector<std::unique_ptr<instance::Connection>> silent, slow;
  // Forty silent connections, more than a listen backlog would hold. Four slow ones each send one
  // byte of the magic and then a byte a second.
  for (int i = 0; i < 40; ++i) silent.push_back(connect_peer());
  for (int i = 0; i < 4; ++i) slow.push_back(connect_peer());
  auto chatty = connect_peer();
  ASSERT_TRUE(chatty);
  auto deadline = instance::Clock::now() + 5s;
  ASSERT_TRUE(chatty->write(instance::encode({{"helper", "n", "o", "p", "chatty"}, "/"}), deadline));
  char answer = 0;
  // The chatty peer sends a full hand-over and receives its one-byte answer before it keeps
  // writing.
  ASSERT_EQ(chatty->read({&answer, 1}, deadline).value_or(0), 1u);
  for (const auto& peer : slow) ASSERT_TRUE(peer && peer->write(instance::magic.substr(0, 1), deadline));

  auto began = std::chrono::steady_clock::now();
  auto later = start({"real"});
  std::optional<int> code;
  // Polls the later start in 100 ms steps. Every tenth tick, about once a second, the slow peers
  // send a byte and the chatty one writes more.
  for (int tick = 0; !code && std::chrono::steady_clock::now() - began < 10s; ++tick) {
    code = later->wait(100ms);
    if (tick % 10 == 9) {  // a byte a second from the slow ones, and the chatty one goes on
      for (const auto& peer : slow) (void)peer->write("x", instance::Clock::now() + 100ms);
      (void)chatty->write("more", instance::Clock::now() + 100ms);
    }
  }
  EXPECT_EQ(code, 0);
  // Far inside the 10 s loop: the real start must not wait behind any peer.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << "handed over while the peers were connected";
  auto lines = hand_overs(2);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "real@" + root_.string()), lines.end());
}

TEST_F(TwoStarts, ANameLeftByAKilledInstanceIsTakenByTheNextStart) {
  // Destroying the Child ends the first instance. The .ready file is removed so that start_first
  // waits for the next instance instead of seeing the old file.
  start_first().reset();  // killed: whatever it left stays behind
  fs::remove(out_.string() + ".ready");
  auto next = start_first();
  auto later = start({"again"});
  EXPECT_EQ(later->wait(10s), 0);
  EXPECT_EQ(hand_overs(1), std::vector<std::string>{"again@" + root_.string()});
}

// No private runtime folder and a home deep enough that the socket's path passes the 108 bytes a
// socket address holds: starts still meet there, and a killed instance's socket is still taken.
TEST_F(TwoStarts, ASocketPathLongerThanASocketAddressHoldsStillMeets) {
  const fs::path home = root_ / "home" / "a-player-whose-home-folder-has-a-name-of-some-length";
  // With both XDG variables unset, endpoint_name falls back to HOME/.cache, as checked below. The
  // long home pushes the path past 108 bytes.
  test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  test_support::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  test_support::ScopedEnv home_env("HOME", home.string());
  auto name = instance::endpoint_name(identifier_);
  ASSERT_TRUE(name.has_value()) << name.error();
  name_ = *name;
  // A name that does not start with / is no socket path, so the case does not apply.
  if (!name_.starts_with('/')) GTEST_SKIP() << "the endpoint is no socket path here";
  ASSERT_TRUE(name_.starts_with((home / ".cache").string())) << name_;
  ASSERT_GT(name_.size(), 108u) << name_;

  auto first = start_first();
  auto later = start({"deep"});
  EXPECT_EQ(later->wait(10s), 0);
  // The first is ended with its socket left behind. The next start must take that name over, and
  // the log must end up holding both hand-overs.
  first.reset();  // killed: its socket stays behind
  fs::remove(out_.string() + ".ready");
  auto next = start_first();
  auto again = start({"again"});
  EXPECT_EQ(again->wait(10s), 0);
  EXPECT_EQ(hand_overs(2), (std::vector<std::string>{"deep@" + root_.string(), "again@" + root_.string()}));
}

// A holder whose next pipe cannot be made (the name was taken while none of its pipes existed)
// still stops at once; a socket cannot be taken so, and there the stop is the plain one.
TEST_F(TwoStarts, StopEndsServingEvenWhenTheEndpointCannotBeRenewed) {
  // Listens in the test process itself rather than through the helper.
  auto listener = instance::listen(name_);
  ASSERT_TRUE(listener && *listener) << error_of(listener);
  {
    auto peer = connect_peer();
    auto served = (*listener)->accept();
    ASSERT_TRUE(peer && served && *served);
  }  // the listener's last pipe goes with them
  // The squatter is held until the test ends, while serve must try to renew the endpoint.
  auto squatter = test::squat(name_);
  instance::Listener* serving = listener->get();
  auto ended = std::make_shared<std::promise<void>>();
  // serve runs on its own thread, and stop from this thread must end it. The promise is shared so
  // that a detached loop can still set it after the test returns.
  std::thread loop([serving, ended] {
    instance::serve(*serving, 1s, [](const instance::HandOver&) {});
    ended->set_value();
  });
  serving->stop();
  if (ended->get_future().wait_for(10s) != std::future_status::ready) {
    // On timeout, the thread is detached and the Listener is given up through release, since
    // destroying it under a running serve would leave the thread on a freed object.
    loop.detach();
    (void)listener->release();  // the stuck loop still uses it
    FAIL() << "stop() did not end serve()";
  }
  loop.join();
}

TEST_F(TwoStarts, SomethingElseUnderTheNameDoesNotKeepTheFirstStartFromRunning) {
  // With the squatter in place first, the first start must still claim the name and keep running.
  auto squatter = test::squat(name_);
  auto first = start_first();
  EXPECT_EQ(first->wait(200ms), std::nullopt) << "the first start runs";
}

// Another user can neither reach the running instance's name nor take it first.
TEST_F(TwoStarts, AnotherUserCanNeitherReachNorTakeTheName) {
  if (!test::can_act_as_another_user()) GTEST_SKIP() << "needs a way to run as another user";
  auto first = start_first();
  // The lambdas capture nothing, so unary + turns them into the plain function pointers
  // as_another_user takes. The child's exit code, 1 or 0, carries the result.
  auto reach = [](const char* name) {
    auto peer = instance::connect(name, instance::Clock::now() + 1s);
    return peer && *peer ? 1 : 0;
  };
  auto take = [](const char* name) {
    auto listener = instance::listen(name);
    return listener && *listener ? 1 : 0;
  };
  // 0 means the other user could not connect. The -1 for a failed switch would also fail this
  // expectation.
  EXPECT_EQ(test::as_another_user(+reach, name_.c_str()), 0);
  first.reset();
  // With the first instance gone, the other user must still be unable to listen. A new start by
  // this user then runs.
  EXPECT_EQ(test::as_another_user(+take, name_.c_str()), 0);
  auto mine = start_first();
  EXPECT_EQ(mine->wait(0ms), std::nullopt);
}

// Four starts race for one name. Three must hand over and exit 0, one keeps serving, and the log
// must end with three lines.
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
  // pause(true) stops the first instance, so nothing answers. A false result means processes
  // cannot be stopped here.
  if (!first->pause(true)) GTEST_SKIP() << "no way to stop a process here";
  fs::path err = root_ / "stderr.txt";
  auto began = std::chrono::steady_clock::now();
  // With a patience of 1000 ms, the later start must give up with exit 3 and its text well within
  // 5 s.
  auto later = start({}, {}, 1000, err);
  auto code = later->wait(10s);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(base::read_file(err).value_or(""), "another instance is running but did not answer within 1 second\n");
  // Resumes the first so that it can end with the fixture.
  first->pause(false);
}

}  // namespace

namespace {

// How many sockets there are in `folder` and below, links not followed.
int sockets_under(const fs::path& folder) {
  int count = 0;
  std::error_code error;
  // Errors end the walk quietly, counting what was seen. Linked folders are not entered, and
  // symlink_status reports a link as a link, so nothing reached through a link is counted.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    count += it->symlink_status(error).type() == fs::file_type::socket;
  }
  return count;
}

// The guard's whole start (the service, as a program builds it) where the name cannot be had: no
// runtime folder, and a cache folder that cannot serve. The start runs on without hand-overs and
// says why in one line; it binds nothing and leaves the name to nobody. The plain case comes first.
TEST(AStartWhereTheNameCannotBeHad, RunsOnWithoutHandOversAndSaysWhy) {
  test_support::TempDir temp;
  const std::string id = "com.brightwell.vexmoorlauncher.alone-test";
  // Both XDG variables stay unset, so the endpoint lies under HOME/.cache. HOME first points at a
  // probe folder only to learn whether the name is a socket path.
  test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  test_support::ScopedEnv cache_home("XDG_CACHE_HOME", std::nullopt);
  std::optional<test_support::ScopedEnv> home;
  home.emplace("HOME", (temp.path() / "probe").string());
  if (!instance::endpoint_name(id).value_or("").starts_with('/'))
    GTEST_SKIP() << "the endpoint is no socket path here";

  // What a case made: the reason expected on standard error ("" for none) and a folder to be seen
  // read-only; nullopt when the case cannot be made here.
  struct Made {
    std::string reason;
    fs::path read_only = {};
  };
  using Make = std::function<std::optional<Made>(const fs::path& home, const fs::path& folder)>;
  struct Case {
    const char* what;
    Make make;
    bool no_locks = false;
  };
  // Reads the name under whatever HOME is set when a case runs, not when the table is built.
  auto private_folder = [&]() -> std::string { return instance::endpoint_name(id).value_or("<no name>"); };
  // Each case builds its obstacle under its own home and returns the one line the start must
  // print. The last case also makes the start run without file locks.
  const Case cases[] = {
      {"a writable cache folder", [](const fs::path&, const fs::path&) { return Made{""}; }},
      {"a read-only cache folder",
       [](const fs::path& home, const fs::path& folder) {
         fs::create_directories(home / ".cache");
         return Made{"mkdir " + folder.string() + ": Read-only file system (os error 30)", home / ".cache"};
       }},
      {"a file where the cache folder would be",
       [](const fs::path& home, const fs::path& folder) {
         test_support::write_file(home / ".cache", "");
         return Made{"mkdir " + folder.string() + ": Not a directory (os error 20)"};
       }},
      {"a link to a private folder in place of the folder",
       [](const fs::path& home, const fs::path& folder) {
         fs::create_directories(home / "elsewhere");
         fs::permissions(home / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directories(folder.parent_path());
         fs::create_directory_symlink(home / "elsewhere", folder);
         return Made{"the instance folder " + folder.string() + " is not a folder"};
       }},
      {"another user's folder (as a share's id mapping shows one)",
       [](const fs::path&, const fs::path& folder) -> std::optional<Made> {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
         // Where no other owner can be given, the case is reported as not made.
         if (!test::give_to_another_user(folder.string())) return std::nullopt;
         return Made{"the instance folder " + folder.string() +
                     " is not this user's (its owner is user 65534)"};
       }},
      {"an open folder that cannot be made private",
       [](const fs::path&, const fs::path& folder) {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                         fs::perm_options::replace);
         return Made{"chmod " + folder.string() + ": Read-only file system (os error 30)", folder};
       }},
      {"a private folder that holds no socket",
       [&](const fs::path&, const fs::path& folder) {
         std::string name = private_folder();  // as an earlier start made it
         // A lock file with no socket beside it. The folder is later mounted read-only, so binding
         // fails.
         test_support::write_file(name + ".lock", "");
         return Made{"bind " + name + ": Read-only file system (os error 30)", folder};
       }},
      {"a file system without locks",
       [&](const fs::path&, const fs::path&) {
         return Made{"lock " + private_folder() + ".lock: No locks available (os error 37)"};
       },
       true},
  };

  // Every case is made, mounts included, before the first start, whose threads would keep the
  // mount namespace from being entered.
  std::vector<std::optional<Made>> made;
  std::vector<test_support::ReadOnlyMount> mounts;
  std::string not_here;
  // Each case gets home temp/i and the folder HOME/.cache/ID. A mount that cannot be made marks
  // its case not made, and the names of cases not made are joined with "; " for the skip message.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path case_home = temp.path() / std::to_string(i);
    home.emplace("HOME", case_home.string());
    fs::create_directories(case_home);
    made.push_back(cases[i].make(case_home, case_home / ".cache" / id));
    if (made.back() && !made.back()->read_only.empty()) {
      auto mount = test_support::ReadOnlyMount::make(made.back()->read_only);
      if (mount) {
        mounts.push_back(std::move(*mount));
      } else {
        // A read-only folder that cannot be mounted so would not fail as the case expects.
        made.back().reset();
      }
    }
    if (!made.back()) not_here += std::string(not_here.empty() ? "" : "; ") + cases[i].what;
  }

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (!made[i]) continue;
    SCOPED_TRACE(cases[i].what);
    const fs::path case_home = temp.path() / std::to_string(i);
    // HOME is set again because the first loop left it at the last case's folder.
    home.emplace("HOME", case_home.string());
    std::optional<base::testing::LocksUnsupported> no_locks;
    if (cases[i].no_locks) no_locks.emplace();
    desktop::Context context;
    context.identity.identifier = id;
    // Only the build is captured, so said holds the start's one line or nothing.
    testing::internal::CaptureStderr();
    desktop::Builder builder;
    builder.service(desktop::single_instance([](desktop::App&, const auto&, const auto&) {}));
    auto app = std::move(builder).build(context);
    std::string said = testing::internal::GetCapturedStderr();
    // Locks work again before the checks below, which take the lock themselves.
    no_locks.reset();
    ASSERT_TRUE(app.has_value()) << desktop::to_string(app.error());

    auto name = instance::endpoint_name(id);
    if (made[i]->reason.empty()) {
      EXPECT_EQ(said, "");
      ASSERT_TRUE(name) << name.error();
      // A try_lock that runs but gets false means someone else holds the lock, here the start
      // itself. Exactly one socket must have been bound.
      auto held = base::FileLock::try_lock(*name + ".lock");
      EXPECT_TRUE(held && !*held) << "the first start holds the name";
      EXPECT_EQ(sockets_under(case_home), 1);
      continue;
    }
    EXPECT_EQ(said,
              "single-instance: running without hand-overs (a later start opens a window of its own): " +
                  made[i]->reason + "\n");
    EXPECT_EQ(sockets_under(case_home), 0) << "nothing was bound, nor through a link";
    // Where the folder itself is refused, there is no name whose lock could be tried.
    if (!name) continue;  // the folder itself is refused
    auto free = base::FileLock::try_lock(*name + ".lock");
    // Either the lock cannot be tried at all, or it is free.
    EXPECT_TRUE(!free || *free) << "the name is left to the next start";
  }
  // The skip comes last, so the cases that were made are still checked.
  if (!not_here.empty()) GTEST_SKIP() << "cases not made here: " << not_here;
}

}  // namespace
