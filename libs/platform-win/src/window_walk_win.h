#pragma once
// EnumWindows callbacks over the top-level windows of one process. Both always continue.
#include <windows.h>

#include <cstdint>

namespace platform_win::detail {

// Handed to `close_windows_proc`: the process whose windows are closed, and how many windows were
// sent WM_CLOSE (the caller starts it at 0).
struct WindowCloseRecord {
  std::uint32_t process_id = 0;
  std::uint32_t closed = 0;
};

// `param` is the process ID. Hides the process's windows of class "ConsoleWindowClass" (case
// counts).
BOOL CALLBACK hide_console_proc(HWND window, LPARAM param);

// `param` points to a WindowCloseRecord. Posts WM_CLOSE to each window of the process and counts
// it, whether or not the post succeeds.
BOOL CALLBACK close_windows_proc(HWND window, LPARAM param);

}  // namespace platform_win::detail
