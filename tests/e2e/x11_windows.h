#pragma once
// The test's view of the X display the launcher runs on.

#include <string>

namespace x11 {

// Asks each shown window of process `pid` titled `title` to close, as a window manager would
// (WM_DELETE_WINDOW); false when there is none.
bool close_windows_titled(const std::string& title, long pid);

}  // namespace x11
