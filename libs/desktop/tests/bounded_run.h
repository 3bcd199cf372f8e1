#pragma once
// The window tests' loop, bounded: a scenario that never ends it is ended with 99 after `limit`.

#include <chrono>
#include <stop_token>
#include <thread>

#include "desktop/builder.h"

namespace test {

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

}  // namespace test
