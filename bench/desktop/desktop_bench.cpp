// Measures, in one run of the real window under Xvfb: the time from process start to the page
// seeing its first reply, and channel messages per second from a worker thread to the page's
// handler, against the page handling the same messages on its own.
#include <cstdio>
#include <chrono>
#include <fstream>
#include <string>

#include <unistd.h>

#include "desktop/builder.h"
#include "json/value.h"
#include "json/write.h"

namespace embedded {
std::span<const desktop::EmbeddedFile> bench_pages();
}

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since the process started, from the kernel's start time of this process.
double since_process_start() {
  // Field 22 of /proc/self/stat is the process start time in clock ticks since boot, and
  // /proc/uptime starts with seconds since boot. For example, 123450 ticks at 100 per second is
  // 1234.5 s, and an uptime of 1235.0 gives 0.5 s of age.
  std::ifstream stat("/proc/self/stat");
  std::string field;
  for (int i = 0; i < 22 && stat >> field; ++i) {
  }
  double start = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream uptime("/proc/uptime");
  double now = 0;
  uptime >> now;
  return now - start;
}

// Gives 0 for a missing key or a value that is not a number, so a short report prints zeros
// instead of failing.
double number(const json::Value& object, const char* key) {
  const json::Value* v = object.find(key);
  if (!v) return 0;
  if (const auto* d = std::get_if<double>(&v->data)) return *d;
  if (const auto* u = std::get_if<std::uint64_t>(&v->data)) return static_cast<double>(*u);
  return 0;
}

}  // namespace

int main() {
  // Taken together with the process age so that later clock readings can be turned into
  // milliseconds since process start.
  auto main_start = Clock::now();
  double process_age_at_main = since_process_start();
  double window_ms = 0, first_reply_ms = 0;
  std::string report;

  desktop::Context context;
  context.window.title = "bench";
  context.window.width = 980;
  context.window.height = 700;
  context.content_security_policy = "default-src 'self'; script-src 'self'";
  context.files = embedded::bench_pages();

  desktop::App* running = nullptr;
  // The age at main plus the steady time elapsed since then.
  auto ms_since_start = [&] {
    return process_age_at_main * 1000 +
           std::chrono::duration<double, std::milli>(Clock::now() - main_start).count();
  };
  desktop::Builder builder;
  // A data folder per process id keeps parallel runs from sharing web storage.
  builder.web_data_dir(std::filesystem::temp_directory_path() / ("desktop-bench-" + std::to_string(getpid())));
  // Setup runs once the window exists, which gives the window-ready time.
  builder.setup([&](desktop::App&) -> std::expected<void, std::string> {
    window_ms = ms_since_start();
    return {};
  });
  builder.invoke_handler([&](desktop::Invocation& call) {
    const auto& payload = std::get<json::Value>(call.payload());
    // "first" answers at once. The page then sends "first_reply_seen", which marks when the reply
    // reached it.
    if (call.command() == "first") {
      std::move(call).resolve("null");
    } else if (call.command() == "first_reply_seen") {
      first_reply_ms = ms_since_start();
      std::move(call).resolve("null");
    } else if (call.command() == "flood") {
      // The page sends the message count and the channel id. An id that does not parse leaves the
      // command unhandled.
      auto count = json::as_u64(*payload.find("count")).value_or(0);
      auto id = desktop::parse_channel_id(json::as_string(*payload.find("onEvent")).value_or(""));
      if (!id) return false;
      auto channel = call.channel(*id);
      // The sends run on a worker thread. The call is resolved only from the completion, after all
      // count messages have gone out, so the page knows the flood is over.
      call.runtime().spawn_blocking(
          [channel, count] {
            for (std::uint64_t n = 0; n < count; ++n) channel.send("{\"n\":" + std::to_string(n) + "}");
          },
          [call = std::move(call)](std::expected<void, desktop::TaskError>) mutable { std::move(call).resolve("null"); });
    } else if (call.command() == "report") {
      report = json::as_string(*payload.find("value")).value_or("");
      std::move(call).resolve("null");
      // The report is the last step. running was set before run() began, so the event loop can be
      // stopped from here.
      running->exit(0);
    } else {
      return false;
    }
    return true;
  });
  auto app = std::move(builder).build(std::move(context));
  if (!app) return 1;
  running = &*app;
  if (app->run() != 0 || report.empty()) {
    std::fputs("the bench page did not report\n", stderr);
    return 1;
  }
  // Unparseable text becomes an empty value, and every figure then reads as 0.
  auto figures = json::parse(report).value_or(json::Value{});
  double rate = number(figures, "rate"), in_page = number(figures, "inPage");
  const json::Value* in_order = figures.find("inOrder");
  std::printf("start-up: window ready %.0f ms, first reply seen by the page %.0f ms after process start "
              "(reply after window: %.2fx the window's time)\n",
              window_ms, first_reply_ms, first_reply_ms / window_ms);
  std::printf("channel: %.0f messages/s for 100000 messages from a worker thread, in order: %s; "
              "page alone %.0f messages/s; ratio %.3f of the page's own ceiling\n",
              rate, in_order && json::as_bool(*in_order).value_or(false) ? "yes" : "NO", in_page, rate / in_page);
  return 0;
}
