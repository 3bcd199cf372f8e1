// A small program on the desktop layer with the guard, the window state and process control,
// for the tests that need whole processes:
//   desktop_shell_app IDENTIFIER WORKDIR SCENARIO [args...]
// It appends what happens to WORKDIR/events.txt: "setup {pid} {args}" when its setup hook runs,
// "second {args after the first four}@{cwd} before={state} after={state}" per hand-over.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../window_support.h"
#include "desktop/builder.h"
#include "desktop/services.h"
#include "desktop/single_instance.h"
#include "desktop/window_state.h"

namespace embedded {
// Pages served from memory; main hands the span to the context as its files.
std::span<const desktop::EmbeddedFile> service_pages();
}

namespace {

// Set from argv[2] as the first step of main, and every note writes through it, so nothing may be
// noted before that assignment.
std::filesystem::path workdir;

// Each call opens events.txt for appending and closes it at the end of the statement, so a line is
// written out before note returns and lines from the first process and a later one end up in the
// same file.
void note(const std::string& line) { std::ofstream(workdir / "events.txt", std::ios::app) << line << "\n"; }

std::string describe(const desktop::Window& window) {
  auto state = window.state();
  // Gives for example "980x700@120,80 visible", or "980x700@centred hidden" when the state holds
  // no position.
  std::string where = state.position ? std::to_string(state.position->first) + "," + std::to_string(state.position->second)
                                     : "centred";
  return std::to_string(state.width) + "x" + std::to_string(state.height) + "@" + where +
         (window.visible() ? " visible" : " hidden");
}

}  // namespace

int main(int argc, char** argv) {
  // The identifier, workdir and scenario are required; any fewer arguments end the process with
  // code 2.
  if (argc < 4) return 2;
  workdir = argv[2];
  // The scenario becomes the fragment of the start page, e.g. "idle" gives "index.html#idle".
  desktop::Context context = test::launcher_context(argv[1], std::string("index.html#") + argv[3]);
  context.content_security_policy = "default-src 'self'; script-src 'self'";
  context.permissions = {"process:allow-exit", "process:allow-restart"};
  context.files = embedded::service_pages();

  desktop::Builder builder;
  // Runs in the process that is already running, with the later start's whole argument list and
  // working directory.
  builder.service(desktop::single_instance([](desktop::App& app, const std::vector<std::string>& args,
                                              const std::string& cwd) {
    std::string line = "second ";
    // args[0] to args[3] are the program, identifier, workdir and scenario, so only the extras are
    // logged: {…, "--realm", "otro reino"} gives "second --realm otro reino".
    for (std::size_t i = 4; i < args.size(); ++i) line += (i > 4 ? " " : "") + args[i];
    line += "@" + cwd;
    desktop::Window* window = app.window("main");
    // note returns void, so this logs and leaves in one statement.
    if (!window) return note(line + " no window");
    // Taken before unminimize and focus so the line shows whether bringing the window forward
    // changed its size, place or visibility.
    std::string before = describe(*window);
    window->unminimize();
    window->focus();
    note(line + " before=" + before + " after=" + describe(*window));
  }));
  builder.service(desktop::window_state(workdir / "state" / ".window-state.json"));
  builder.service(desktop::process_control());
  // argc and argv are captured by value; the line holds the pid and every argument after the
  // program name, which the tests compare across a restart.
  builder.setup([argc, argv](desktop::App&) -> std::expected<void, std::string> {
    std::string line = "setup " + std::to_string(getpid());
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    note(line);
    return {};
  });
  builder.invoke_handler([](desktop::Invocation& call) {
    // Returning false leaves every other command unhandled by this hook.
    if (call.command() != "restart_once") return false;
    // The marker is written on every call, so only the first call in a workdir answers true,
    // including across a restarted process that shares the workdir.
    bool first = !std::filesystem::exists(workdir / "restarted");
    std::ofstream(workdir / "restarted") << "yes";
    std::move(call).resolve(first ? "true" : "false");
    return true;
  });
  builder.web_data_dir(workdir / "webview");
  auto app = std::move(builder).build(std::move(context));
  // A failed build prints its error and exits with 101; the hung-instance test expects exactly
  // this text and code.
  if (!app) {
    std::fprintf(stderr, "error while running desktop_shell_app: %s\n", desktop::to_string(app.error()).c_str());
    return 101;
  }
  return app->run();
}
