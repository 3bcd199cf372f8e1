// Round trips through the real window under Xvfb: the page calls the commands with the real store
// and a real install, and reports what it received.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "app/commands.h"
#include "desktop/builder.h"
#include "http_testing/server.h"
#include "http_testing/silent_port.h"
#include "json/value.h"
#include "json/write.h"
#include "launcher_core/config.h"
#include "launcher_core/store.h"
#include "base/path_text.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace embedded {
std::span<const desktop::EmbeddedFile> roundtrip_pages();
}

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string percent_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', digits[c >> 4], digits[c & 15]};
    }
  }
  return out;
}

using Clock = std::chrono::steady_clock;

// The page's report, or nullopt when the window could not be shown. `seen` is told each command
// as the main thread receives it.
std::optional<json::Value> run_page(const std::string& page, const fs::path& config_dir, const fs::path& data_dir,
                                    std::function<void(desktop::App&, const std::string&)> seen = {}) {
  desktop::Context context;
  context.identity = {"Vexmoor Launcher", "0.2.25", "com.brightwell.vexmoorlauncher", "vexmoor-launcher"};
  context.window.title = "Vexmoor Launcher";
  context.window.page = page;
  context.content_security_policy = "default-src 'self'; script-src 'self'";
  context.files = embedded::roundtrip_pages();

  std::optional<json::Value> report;
  desktop::App* running = nullptr;
  auto handler = [&](desktop::Invocation& call) {
    if (seen) seen(*running, call.command());
    if (call.command() != "report") return handle_invoke(call);
    const auto* payload = std::get_if<json::Value>(&call.payload());
    const json::Value* value = payload ? payload->find("value") : nullptr;
    if (value) report = json::parse(json::as_string(*value).value_or("")).value_or(json::Value{});
    std::move(call).resolve("null");
    running->exit(0);
    return true;
  };
  desktop::Builder builder;
  builder
      .setup([&](desktop::App& app) -> std::expected<void, std::string> {
        app.state().emplace<launcher_core::ConfigStore>(config_dir);
        return {};
      })
      .invoke_handler(handler)
      .web_data_dir(data_dir);
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    ADD_FAILURE() << desktop::to_string(app.error());
    return std::nullopt;
  }
  running = &*app;
  std::jthread watchdog([&](std::stop_token stop) {
    for (int i = 0; i < 600 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!stop.stop_requested()) running->exit(99);
  });
  EXPECT_EQ(app->run(), 0);
  watchdog.request_stop();
  return report;
}

// A fresh configuration folder with an empty configuration, under a scratch APPDATA.
class CommandsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
    fs::create_directories(config_dir);
    test_support::write_file(config_dir / "config.json", launcher_core::config_text({}));
  }

  test_support::TempDir temp;
  test_support::ScopedEnv appdata{"APPDATA", base::path_text(temp.path())};
  const fs::path config_dir = launcher_core::config_dir();
};

TEST_F(CommandsWindow, PageCallsReachTheStoreAndTheInstallStreamsItsChannel) {

  auto server = http_testing::Server::start();
  ASSERT_TRUE(server) << server.error();
  server->handle("/base.json", [&](const http_testing::Request&) {
    return http_testing::Reply(200, R"({"manifest_version":1,"channel":"base","generated_at":"x","hash_algo":"sha256",)"
                                    R"("base_url":")" + server->url("/files") + R"(","files":[{"path":"a.txt","hash":")" +
                                        std::string(kAbc) + R"(","size":3}]})");
  });
  server->handle("/files/a.txt", [](const http_testing::Request&) { return http_testing::Reply(200, "abc"); });
  fs::path root = temp.path() / "game";

  auto report = run_page("index.html?manifest=" + percent_encode(server->url("/base.json")) +
                             "&root=" + percent_encode(base::path_text(root)),
                         config_dir, temp.path() / "web-data");
  ASSERT_TRUE(report.has_value());

  auto config = launcher_core::load_config(config_dir);
  ASSERT_TRUE(config && config->games.size() == 1);
  auto outcome = [&](const char* key) {
    const json::Value* value = report->find(key);
    return value ? json::as_string(*value).value_or("<not text>") : "<missing>";
  };
  std::string game = json::write(config->games[0]);
  EXPECT_EQ(outcome("added"), R"({"resolved":)" + game + "}");
  EXPECT_EQ(outcome("state"),
            R"({"resolved":{"games":[)" + game + R"(],"launch_delay_ms":1000,"auto_patch":false,"config_dir":)" +
                json::write(base::path_text(config_dir)) + "}}");
  EXPECT_EQ(outcome("unknown"), R"({"rejected":"Command get_stats not found"})");
  EXPECT_EQ(outcome("install"),
            R"({"outcome":{"resolved":null},"end":5,"messages":[)"
            R"({"index":0,"phase":"diff","file":null},{"index":1,"phase":"download","file":"a.txt"},)"
            R"({"index":2,"phase":"download","file":"a.txt"},{"index":3,"phase":"verify","file":"a.txt"},)"
            R"({"index":4,"phase":"done","file":null}]})");
  EXPECT_EQ(test_support::read_file(root / "a.txt"), "abc");
}

// A ping that waits for its whole bound (3 s) holds neither the window's loop nor the order of
// the replies: the call after it reaches the main thread at once, work posted to the loop runs
// meanwhile, and its reply comes after the ping's.
TEST_F(CommandsWindow, ASlowCommandLeavesTheLoopTurningAndTheRepliesInOrder) {
  auto silent = http_testing::SilentPort::open();
  ASSERT_TRUE(silent) << silent.error();

  std::optional<Clock::time_point> ping, state, turned;
  auto seen = [&](desktop::App& app, const std::string& command) {
    if (command == "ping_realm") {
      ping = Clock::now();
      app.post([&] { turned = Clock::now(); });
    }
    if (command == "get_state") state = Clock::now();
  };
  auto report = run_page("order.html?port=" + std::to_string(silent->port()), config_dir, temp.path() / "web-data", seen);
  ASSERT_TRUE(report.has_value());
  const auto* order = std::get_if<json::Value::Array>(&report->data);
  ASSERT_TRUE(order && order->size() == 2);
  EXPECT_EQ((*order)[0], json::parse(R"({"name":"ping_realm","value":null})").value()) << "no answer within its bound";
  EXPECT_EQ((*order)[1], json::parse(R"({"name":"get_state"})").value());
  ASSERT_TRUE(ping && state && turned);
  // Far below the ping's 3 s: the loop was not held by it.
  EXPECT_LT(*state - *ping, std::chrono::seconds(2));
  EXPECT_LT(*turned - *ping, std::chrono::seconds(2));
}

// A change queued behind a command that takes 1 s, then the close: the change is stored before
// `run` returns (the process ends right after it), and it returns within the close's bound.
TEST_F(CommandsWindow, AChangeReceivedBeforeTheCloseIsStored) {
  auto server = http_testing::Server::start();
  ASSERT_TRUE(server) << server.error();
  server->handle("/base.json", [](const http_testing::Request&) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return http_testing::Reply(200, R"({"manifest_version":1,"channel":"base","generated_at":"x",)"
                                    R"("hash_algo":"sha256","base_url":"http://127.0.0.1/","files":[]})");
  });
  std::optional<Clock::time_point> closed;
  auto seen = [&](desktop::App& app, const std::string& command) {
    if (command != "set_auto_patch") return;
    closed = Clock::now();
    app.exit(0);  // served once this call has been handed on, like a close right after the click
  };
  (void)run_page("close.html?manifest=" + percent_encode(server->url("/base.json")) +
                             "&root=" + percent_encode(base::path_text(temp.path() / "game")),
                         config_dir, temp.path() / "web-data", seen);
  auto ended = Clock::now();
  ASSERT_TRUE(closed.has_value()) << "the page did not send its change";
  EXPECT_EQ(server->requests("/base.json"), 1);
  auto config = launcher_core::load_config(config_dir);
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->auto_patch) << "the change queued behind the slow command was dropped at the close";
  EXPECT_LT(ended - *closed, std::chrono::seconds(2) + std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace app
