#pragma once
// The test's view of the X display the launcher runs on.

#include <string>

namespace x11 {

// A dialog or a normal window is what _NET_WM_WINDOW_TYPE says: GTK's message boxes are dialogs,
// the launcher's own window a normal one.
enum class Kind { Any, Dialog, Normal };

// Whether a window of process `pid` titled `title` (and of `kind`) is shown.
bool shows_window_titled(const std::string& title, long pid, Kind kind);

// Asks each shown window of process `pid` titled `title` (and of `kind`) to close, as a window
// manager would (WM_DELETE_WINDOW); false when there is none.
bool close_windows_titled(const std::string& title, long pid, Kind kind = Kind::Any);

}  // namespace x11
