#pragma once
// The test's view of the X display the launcher runs on.

#include <string>

namespace x11 {

enum class Kind { Any, Dialog };

// Asks each shown window of process `pid` titled `title` (and of `kind`: a dialog is what
// _NET_WM_WINDOW_TYPE says, as GTK's message boxes do) to close, as a window manager would
// (WM_DELETE_WINDOW); false when there is none.
bool close_windows_titled(const std::string& title, long pid, Kind kind = Kind::Any);

}  // namespace x11
