#include "desktop/window_state.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "base/file.h"
#include "base/file_lock.h"
#include "base/fs.h"
#include "base/temp_file.h"
#include "json/value.h"
#include "json/write.h"

namespace desktop {

namespace {

// How much of the window must lie on some monitor for a saved position to be kept: enough to
// grab the title bar.
constexpr int min_visible = 64;

std::optional<int> as_int(const json::Value* value) {
  if (!value) return std::nullopt;
  if (const auto* n = std::get_if<std::uint64_t>(&value->data); n && *n <= 1'000'000) return static_cast<int>(*n);
  if (const auto* n = std::get_if<std::int64_t>(&value->data); n && *n >= -1'000'000) return static_cast<int>(*n);
  return std::nullopt;
}

std::optional<bool> as_flag(const json::Value* value) {
  if (!value) return std::nullopt;
  auto flag = json::as_bool(*value);
  return flag ? std::optional<bool>(*flag) : std::nullopt;
}

std::optional<WindowState> read_state(const json::Value& entry) {
  auto x = as_int(entry.find("x"));
  auto y = as_int(entry.find("y"));
  auto width = as_int(entry.find("width"));
  auto height = as_int(entry.find("height"));
  auto maximized = as_flag(entry.find("maximized"));
  auto visible = as_flag(entry.find("visible"));
  auto decorated = as_flag(entry.find("decorated"));
  auto fullscreen = as_flag(entry.find("fullscreen"));
  if (!width || !height || !maximized || !visible || !decorated || !fullscreen) return std::nullopt;
  WindowState state{std::nullopt, *width, *height, *maximized, *visible, *decorated, *fullscreen};
  if (x && y) state.position = std::pair{*x, *y};
  return state;
}

int overlap(int a, int a_size, int b, int b_size) {
  return std::max(0, std::min(a + a_size, b + b_size) - std::max(a, b));
}

}  // namespace

std::map<std::string, WindowState> read_window_states(const std::filesystem::path& file) {
  std::map<std::string, WindowState> states;
  // Read at start-up, like the configuration: never wait on a FIFO, never read without end.
  constexpr std::uint64_t max_state_size = 1 << 20;
  auto text = base::read_regular_file(file, max_state_size);
  if (!text) return states;
  auto root = json::parse(*text);
  const auto* members = root ? std::get_if<json::Value::Object>(&root->data) : nullptr;
  if (!members) return states;
  for (const auto& member : *members) {
    if (auto state = read_state(member.value)) states[member.key] = *state;
  }
  return states;
}

std::expected<void, std::string> write_window_states(const std::filesystem::path& file,
                                                     const std::map<std::string, WindowState>& states) {
  json::Writer out(json::Style::Pretty);
  out.begin_object();
  for (const auto& [label, state] : states) {
    out.key(label).begin_object();
    if (state.position) out.key("x").value(state.position->first).key("y").value(state.position->second);
    out.key("width").value(state.width).key("height").value(state.height);
    out.key("maximized").value(state.maximized).key("visible").value(state.visible);
    out.key("decorated").value(state.decorated).key("fullscreen").value(state.fullscreen);
    out.end_object();
  }
  out.end_object();
  std::string text = std::move(out).take() + "\n";

  auto fail = [&](const base::IoError& error) {
    return std::unexpected("failed to save the window state to " + file.string() + ": " + base::to_string(error));
  };
  if (auto made = base::create_dir_all(file.parent_path()); !made) return fail(made.error());
  // Every save holds the lock while its temporary file exists (launchers of other sessions share
  // the file), so under it each temporary file of the target is one a killed save left. A save
  // that finds another under way leaves the file to it: one of two saves at once is lost anyway.
  // Where no lock can be had (a read-only folder, no locks on its file system), the save goes on
  // without one and deletes nothing.
  std::filesystem::path lock_path = file;
  lock_path += ".lock";
  auto lock = base::FileLock::try_lock(lock_path);
  if (lock && !*lock)
    return std::unexpected("failed to save the window state to " + file.string() +
                           ": another save is under way");
  if (lock) base::TempFile::remove_stale_beside(file);
  auto temporary = base::TempFile::beside(file);
  if (!temporary) return fail(temporary.error());
  auto written = temporary->file().write_all(text);
  if (written) written = temporary->file().sync();
  if (written) written = temporary->rename_over(file);
  if (!written) return fail(written.error());
  return {};
}

WindowState settle(WindowState saved, const WindowSettings& settings, std::span<const Rect> monitors) {
  if (saved.width <= 0 || saved.height <= 0) std::tie(saved.width, saved.height) = std::pair{settings.width, settings.height};
  saved.width = std::max(saved.width, settings.min_width);
  saved.height = std::max(saved.height, settings.min_height);
  if (saved.position) {
    auto [x, y] = *saved.position;
    bool reachable = std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
      return overlap(x, saved.width, m.x, m.width) >= min_visible &&
             overlap(y, saved.height, m.y, m.height) >= std::min(min_visible, saved.height) &&
             y >= m.y - 8 && y < m.y + m.height;  // the top edge (the title bar) on this monitor
    });
    if (!reachable) saved.position.reset();
  }
  saved.visible = true;
  return saved;
}

Service window_state(std::filesystem::path file) {
  auto where = std::make_shared<std::filesystem::path>(std::move(file));
  Service service;
  service.name = "window-state";
  service.start = [where](App& app) -> std::expected<void, std::string> {
    if (where->empty()) *where = window_state_file(app.context().identity.identifier);
    return {};
  };
  service.window_created = [where](App& app, Window& window) {
    if (where->empty()) return;
    auto states = read_window_states(*where);
    auto saved = states.find(window.label());
    if (saved == states.end()) return;
    window.restore(settle(saved->second, app.context().window, window.monitors()));
  };
  service.exiting = [where](App& app) {
    Window* window = app.window(app.context().window.label);
    if (!window || where->empty()) return;
    auto states = read_window_states(*where);
    states[window->label()] = window->state();
    (void)write_window_states(*where, states);  // nobody to tell at exit; the next run uses defaults
  };
  return service;
}

}  // namespace desktop
