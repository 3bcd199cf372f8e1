/*
 * Assembles an application: the builder collects services, a setup hook, a command handler and the
 * web-data folder, and `build` moves them into the App's implementation and starts each service in
 * registration order. The implementation keeps a pointer to the App that owns it, updated on every
 * move, and passes that App to the services' `window_created` and `exiting` hooks; `exiting` runs
 * those hooks at most once.
 */
#include <algorithm>
#include <utility>

#include "app_impl.h"

namespace desktop {

std::string to_string(const BuildError& error) { return error.message; }

const EmbeddedFile* Context::find_file(std::string_view path) const {
  // A binary search, so `files` must be sorted by path: for "/b.js" among "/a.css", "/b.js" it
  // lands on "/b.js" and the exact comparison accepts it; for "/c" it lands at the end and gives
  // nullptr.
  auto found = std::lower_bound(files.begin(), files.end(), path,
                                [](const EmbeddedFile& file, std::string_view p) { return file.path < p; });
  return found != files.end() && found->path == path ? &*found : nullptr;
}

struct Builder::Parts {
  std::vector<Service> services;
  SetupHook setup;
  CommandHandler handler;
  std::filesystem::path web_data_dir = "webview";
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::service(Service service) {
  parts_->services.push_back(std::move(service));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  parts_->handler = std::move(handler);
  return *this;
}

Builder& Builder::web_data_dir(std::filesystem::path dir) {
  parts_->web_data_dir = std::move(dir);
  return *this;
}

// Consumes the builder. Services without a start are skipped; the first failing start returns
// "service {name} failed to start: {reason}", and the services after it never start.
std::expected<App, BuildError> Builder::build(Context context) && {
  auto impl = std::make_unique<App::Impl>();
  impl->context = std::move(context);
  impl->services = std::move(parts_->services);
  impl->setup = std::move(parts_->setup);
  impl->handler = std::move(parts_->handler);
  impl->web_data_dir = std::move(parts_->web_data_dir);
  App app(std::move(impl));
  for (auto& service : app.impl_->services) {
    if (!service.start) continue;
    if (auto started = service.start(app); !started) {
      return std::unexpected(BuildError{"service " + service.name + " failed to start: " + started.error()});
    }
  }
  return app;
}

// The back-pointer is reset on each move, so the hooks always get the App that now holds the
// implementation.
App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }
App::App(App&& other) noexcept : impl_(std::move(other.impl_)) {
  if (impl_) impl_->owner = this;
}
App& App::operator=(App&& other) noexcept {
  impl_ = std::move(other.impl_);
  if (impl_) impl_->owner = this;
  return *this;
}
App::~App() = default;

void App::Impl::window_created(Window& window) {
  for (auto& service : services) {
    if (service.window_created) service.window_created(*owner.load(), window);
  }
}

void App::Impl::exiting() {
  // The exchange lets only the first call run the hooks, even when both a window close and `exit`
  // reach here.
  if (std::exchange(exited, true)) return;
  for (auto& service : services) {
    if (service.exiting) service.exiting(*owner.load());
  }
}

AppState& App::state() { return impl_->state; }
TaskRuntime& App::runtime() { return impl_->runtime; }
const Context& App::context() const { return impl_->context; }

}  // namespace desktop
