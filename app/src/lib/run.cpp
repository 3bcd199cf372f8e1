#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/commands.h"
#include "app/context.h"
#include "app/open_config_store.h"
#include "app/second_instance.h"
#include "big_stack.h"
#include "desktop/services.h"
#include "desktop/single_instance.h"
#include "desktop/window_state.h"
#include "launcher_core/config.h"
#include "updater/service.h"

namespace app {

namespace {

constexpr std::size_t context_stack_bytes = 8 << 20;

[[noreturn]] void end(int code) {
  // No unwinding: the event loop's threads and the window go with the process.
  std::fflush(nullptr);
  std::_Exit(code);
}

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  end(101);
}

}  // namespace

void run() {
  desktop::Builder builder;

  // Platform services, in this order; they start in it, and the guard decides first.
  builder.service(desktop::single_instance(on_second_instance));  // 1
  builder.service(desktop::window_state());                       // 2: all six kinds, ".window-state.json"
  builder.service(desktop::opener());                             // 3
  builder.service(desktop::dialogs());                            // 4
  builder.service(desktop::process_control());                    // 5
  builder.service(desktop::clipboard());                          // 6
  builder.service(updater::service());                            // 7: with context.updater

  builder.setup([](desktop::App& app) { return open_config_store(app); });
  builder.invoke_handler(handle_invoke);
  std::error_code ignored;  // a relative folder stays relative; WebKit then resolves it
  builder.web_data_dir(std::filesystem::absolute(launcher_core::config_dir() / "webview", ignored));

  std::optional<desktop::Context> context;
  if (auto ran = run_on_thread(context_stack_bytes, [&] { context = make_context(); }); !ran) {
    bool in_work = ran.error().stage == ThreadError::Stage::Work;
    fail(in_work ? "creating the application context failed: " + to_string(ran.error()) : to_string(ran.error()));
  }

  const std::string product = context->identity.product_name;
  auto app = std::move(builder).build(std::move(*context));
  if (!app) {
    // Mostly the single-instance guard: a running launcher that does not answer, which the player
    // can close.
    std::string text = "error while running vexmoor-launcher: " + desktop::to_string(app.error());
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    desktop::show_failure(product, text);
    end(101);
  }
  end(app->run());
}

}  // namespace app
