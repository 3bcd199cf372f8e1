// A whole application process for the Windows tests: the single-instance guard, then the window
// over whichever runtime the registry names. A later start brings the running window back as the
// launcher does (un-minimised, in front). argv[1]: the identifier, which names the guard.
#include <cstdio>

#include "desktop/builder.h"
#include "desktop/single_instance.h"

namespace embedded {
std::span<const desktop::EmbeddedFile> fixture_pages();
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: desktop_win_shell IDENTIFIER WEB_DATA_DIR\n", stderr);
    return 2;
  }
  desktop::Context context;
  context.identity = {"Vexmoor Launcher", "0.2.25", argv[1], "vexmoor-launcher"};
  context.window.title = "Vexmoor Launcher";
  context.window.width = 980;
  context.window.height = 700;
  context.files = embedded::fixture_pages();
  desktop::Builder builder;
  builder.service(
      desktop::single_instance([](desktop::App& app, const std::vector<std::string>&, const std::string&) {
        desktop::Window* window = app.window("main");
        if (!window) return;
        window->unminimize();
        window->focus();
      }));
  builder.web_data_dir(argv[2]);
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "%s\n", desktop::to_string(app.error()).c_str());
    return 101;
  }
  return app->run();
}
