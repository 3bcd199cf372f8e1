#pragma once
// Assembling and running the application: services in order, the setup hook, the command
// handler, then the event loop with the one window.
//
// Threads: `Builder` and `App::run` belong to the main thread. The setup hook, the command handler
// and services' `start` run on the main thread. `App::state`, `App::runtime`, `App::post` and
// `App::exit` are thread-safe.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/context.h"
#include "desktop/invocation.h"
#include "desktop/task_runtime.h"

namespace desktop {

class Builder;

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// What the window-state persistence keeps of a window. `x`/`y` is the window's outer position
// and `width`/`height` the size of its content, in logical pixels, both of the window's normal
// (neither maximized nor fullscreen) placement; an absent position means centred.
struct WindowState {
  std::optional<std::pair<int, int>> position;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowState&) const = default;
};

// The application's one window, as `App::window` finds it. Main thread only.
class Window {
 public:
  virtual ~Window() = default;
  [[nodiscard]] virtual std::string label() const = 0;
  [[nodiscard]] virtual std::string title() const = 0;
  // The size of the window's content in logical pixels.
  [[nodiscard]] virtual std::pair<int, int> inner_size() const = 0;
  [[nodiscard]] virtual std::pair<int, int> min_size() const = 0;
  [[nodiscard]] virtual bool visible() const = 0;
  virtual void unminimize() = 0;
  // Takes the keyboard focus and comes to the front; a hidden window stays hidden.
  virtual void focus() = 0;
  // The window's state now (its normal placement even while maximized or fullscreen).
  [[nodiscard]] virtual WindowState state() const = 0;
  // Applies a state to the window before it is first shown; whether it is shown follows its
  // settings, not `visible`.
  virtual void restore(const WindowState& state) = 0;
  // The monitors' areas in the same coordinates as the window's position.
  [[nodiscard]] virtual std::vector<Rect> monitors() const = 0;
};

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  [[nodiscard]] AppState& state();
  [[nodiscard]] TaskRuntime& runtime();
  [[nodiscard]] const Context& context() const;

  // Runs the event loop on the calling (main) thread: creates the window, runs the setup hook,
  // loads the page and serves commands until the window is closed or `exit` is called. Returns
  // the exit code: 0 after the window closed, the code given to `exit`, or 101 when the window
  // cannot be created or the setup hook fails (its text is written to standard error).
  int run();

  // Runs `work` on the main thread, from the event loop.
  void post(std::move_only_function<void()> work);
  // Ends the event loop; `run` then returns `code`.
  void exit(int code);

  // The window with that label while the event loop runs, or nullptr. Main thread only.
  [[nodiscard]] Window* window(std::string_view label);

  struct Impl;  // the layer's own
  [[nodiscard]] static Impl& impl_of(App& app) { return *app.impl_; }

 private:
  friend class Builder;
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// One call of a service from the page, "plugin:{service}|{call}", run on the main thread once the
// page's permissions allow it. The handler owns the invocation and replies to it, now or later.
using CallHandler = std::function<void(App&, Invocation)>;

// A platform service, started when the application is built, in registration order. Every hook
// may be empty and runs on the main thread.
struct Service {
  std::string name;  // also the {service} of the page's "plugin:{service}|{call}"
  std::string page_script;  // JavaScript run in the page's top frame at document start
  std::move_only_function<std::expected<void, std::string>(App&)> start;
  // The page's calls by name. A call `c` needs the permission "{name}:allow-{c, _ as -}" in
  // `Context::permissions`; without it, or for a name not here, the page gets a refusal text.
  std::map<std::string, CallHandler, std::less<>> calls;
  // The window exists and is not shown yet.
  std::move_only_function<void(App&, Window&)> window_created;
  // The application is about to end (window closed, `App::exit`, a restart); the window, when
  // there still is one, is still there. Runs once, in registration order.
  std::move_only_function<void(App&)> exiting;
};

// The permission the page needs for `call` of `service`: "{service}:allow-{call, _ as -}".
[[nodiscard]] std::string permission_for(std::string_view service, std::string_view call);

// Runs once on the main thread when the event loop starts, after the window exists and before any
// command is served. An error's text ends the process with exit code 101.
using SetupHook = std::move_only_function<std::expected<void, std::string>(App&)>;

// Called on the main thread for every call from the page. Returns whether it knew the command;
// for false the layer replies "Command {name} not found". It may move the invocation away to
// reply later from any thread; work that can wait belongs on `Invocation::commands()` or the
// task runtime, never on the main thread.
using CommandHandler = std::function<bool(Invocation&)>;

struct BuildError {
  std::string message;
};
[[nodiscard]] std::string to_string(const BuildError& error);

// Says why the program cannot start in a native error box titled `title`, and returns once the
// player has closed it: a program started from a shortcut has no standard error to read. Returns
// at once where no display can be had. Main thread, outside the event loop.
void show_failure(const std::string& title, const std::string& text);

class Builder {
 public:
  Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ~Builder();

  Builder& service(Service service);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);
  // Where the web view keeps its data and cache (default: a folder beside the working directory).
  Builder& web_data_dir(std::filesystem::path dir);

  // Starts the services in order; the first failure is the error.
  [[nodiscard]] std::expected<App, BuildError> build(Context context) &&;

 private:
  friend class App;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};


}  // namespace desktop
