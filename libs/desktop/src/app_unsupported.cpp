// The Windows window needs the WebView2 SDK, which this build does not have: everything but the
// window is built, and running the application says so.
#include <cstdio>

#include "app_impl.h"

namespace desktop {

int App::run() {
  std::fputs("the desktop window is not part of this build: it needs the WebView2 SDK\n", stderr);
  return 101;
}

void App::post(std::move_only_function<void()>) {}

void App::exit(int) {}

Window* App::window(std::string_view) { return nullptr; }

}  // namespace desktop
