#pragma once
// What the window tests share: the loop, bounded, and reading a page's report.

#include <chrono>
#include <stop_token>
#include <thread>

#include "desktop/builder.h"
#include "json/value.h"

namespace test {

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
