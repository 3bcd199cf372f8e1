#pragma once
// What the window tests share: a context like the launcher's, the loop, bounded, and reading a
// page's report.

#include <chrono>
#include <stop_token>
#include <thread>

#include <string>

#include "desktop/builder.h"
#include "desktop/context.h"
#include "json/value.h"

namespace test {

// The launcher's product, version and window (size and minimum) with `identifier`, opening `page`;
// the policy, files and permissions are the test's.
inline desktop::Context launcher_context(std::string identifier, std::string page = "index.html") {
  desktop::Context context;
  context.identity = {"Vexmoor Launcher", "0.2.25", std::move(identifier), "vexmoor-launcher"};
  context.window.title = "Vexmoor Launcher";
  context.window.page = std::move(page);
  context.window.width = 980;
  context.window.height = 700;
  context.window.min_width = 820;
  context.window.min_height = 580;
  return context;
}

// Runs the loop; a scenario that never ends it is ended with 99 after `limit`.
inline int run_bounded(desktop::App& app, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  std::jthread watchdog([&app, limit](std::stop_token stop) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      if (stop.stop_requested()) return;
    }
    app.exit(99);
  });
  return app.run();
}

// The member `key` of `object`, or a null value.
inline const json::Value& member(const json::Value& object, const char* key) {
  static const json::Value none;
  const json::Value* found = object.find(key);
  return found ? *found : none;
}

}  // namespace test
