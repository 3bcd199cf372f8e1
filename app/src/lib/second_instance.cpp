/*
 * Restores and focuses the "main" window if it exists, ignoring the other two parameters.
 */
#include "app/second_instance.h"

namespace app {

void on_second_instance(desktop::App& app, const std::vector<std::string>&, const std::string&) {
  desktop::Window* window = app.window("main");
  if (!window) return;
  window->unminimize();
  window->focus();
}

}  // namespace app
