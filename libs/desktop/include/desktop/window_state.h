#pragma once
// Window-state persistence: the window's size, position, maximized, visible, decorated and
// fullscreen states, saved in ".window-state.json" when the application exits and applied when
// the window is created on the next run. The page can reach nothing of it.

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "desktop/builder.h"

namespace desktop {

// ".window-state.json" in the user's roaming application-data folder as the system reports it
// (Linux: the XDG configuration folder; Windows: FOLDERID_RoamingAppData) joined with
// `identifier`; empty when the system names no such folder.
[[nodiscard]] std::filesystem::path window_state_file(std::string_view identifier);

// The file's content: one state per window label. A missing, unreadable or malformed file, and
// any entry that is not a whole state, read as none.
[[nodiscard]] std::map<std::string, WindowState> read_window_states(const std::filesystem::path& file);
// Written whole and atomically (a temporary file beside it, renamed over it); its folder is
// created when missing. One save at a time, across processes, under ".window-state.json.lock"
// beside it; the save that finds another under way fails. Temporary files that killed saves
// left are deleted first. Where the lock cannot be had (a read-only folder, a file system without
// locks), the save goes on without it and deletes nothing.
[[nodiscard]] std::expected<void, std::string> write_window_states(const std::filesystem::path& file,
                                                                  const std::map<std::string, WindowState>& states);

// What a saved state becomes on this screen: a size below the window's minimum is raised to it,
// a position that leaves too little of the window on every monitor is dropped (the window is
// centred), and a window saved hidden opens visible, since the page has no way to show it again.
[[nodiscard]] WindowState settle(WindowState saved, const WindowSettings& settings, std::span<const Rect> monitors);

// The service "window-state" over `file`, by default `window_state_file` of the context's
// identifier. It offers the page no calls.
[[nodiscard]] Service window_state(std::filesystem::path file = {});

}  // namespace desktop
