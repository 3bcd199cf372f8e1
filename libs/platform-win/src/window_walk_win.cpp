/*
 * EnumWindows callbacks that select windows by their owning process. One hides console-class
 * windows; the other posts WM_CLOSE and counts each window.
 */
#include "window_walk_win.h"

#include "platform_win/wide.h"

namespace platform_win::detail {
namespace {

DWORD owner_of(HWND window) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  return pid;
}

}  // namespace

BOOL CALLBACK hide_console_proc(HWND window, LPARAM param) {
  if (owner_of(window) != DWORD(param)) return TRUE;
  wchar_t name[64];
  // Sixty-four units easily hold "ConsoleWindowClass"; a longer class name is cut short and so
  // cannot match.
  int length = ::GetClassNameW(window, name, int(std::size(name)));
  if (length <= 0) return TRUE;
  if (from_wide_lossy({reinterpret_cast<const char16_t*>(name), std::size_t(length)}) == "ConsoleWindowClass")
    ::ShowWindow(window, SW_HIDE);
  return TRUE;
}

BOOL CALLBACK close_windows_proc(HWND window, LPARAM param) {
  auto& record = *reinterpret_cast<WindowCloseRecord*>(param);
  if (owner_of(window) == record.process_id) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    ++record.closed;
  }
  return TRUE;
}

}  // namespace platform_win::detail
