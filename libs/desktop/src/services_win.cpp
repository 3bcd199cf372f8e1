// The services on Windows, as far as they need no window: the shell's "open", the clipboard and
// starting the program again. The dialogs are with the window (win/dialogs_win.cpp).
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "base/io_error.h"
#include "base/utf8.h"
#include "platform_services.h"

namespace desktop::platform {

namespace {

std::wstring wide(std::string_view text) {
  std::u16string units = base::to_utf16(text);
  return {units.begin(), units.end()};
}

std::string os_error(const std::string& what) { return what + ": " + base::to_string(base::last_os_error()); }

// ShellExecuteW reports failure as a value of 32 or less and sets the last error.
std::expected<void, std::string> shell_open(const wchar_t* file, const wchar_t* parameters, const std::string& what) {
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", file, parameters, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return std::unexpected(os_error("failed to open " + what));
  return {};
}

}  // namespace

void open_address(const std::string& address, Done done) { done(shell_open(wide(address).c_str(), nullptr, address)); }

void reveal(const std::filesystem::path& path, Done done) {
  // Paths cannot hold a double quote on Windows, so quoting it is enough.
  std::wstring parameters = L"/select,\"" + path.wstring() + L"\"";
  done(shell_open(L"explorer.exe", parameters.c_str(), path.string()));
}

std::expected<void, std::string> write_clipboard(App&, const std::string& text) {
  std::wstring units = wide(text);
  std::size_t bytes = (units.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return std::unexpected(os_error("failed to write the clipboard"));
  std::memcpy(GlobalLock(memory), units.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(memory);
    return std::unexpected(os_error("failed to open the clipboard"));
  }
  EmptyClipboard();
  bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  std::string error = placed ? "" : os_error("failed to write the clipboard");
  CloseClipboard();
  if (!placed) {
    GlobalFree(memory);
    return std::unexpected(error);
  }
  return {};  // the clipboard owns the memory now
}

std::expected<void, std::string> relaunch(const std::vector<std::string>&) {
  // The command line as it came, quoting and all; the executable by its own path.
  wchar_t exe[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, exe, static_cast<DWORD>(std::size(exe)));
  if (length == 0 || length == std::size(exe)) return std::unexpected(os_error("failed to find this program"));
  std::wstring line = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return std::unexpected(os_error("failed to start this program again"));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace desktop::platform

namespace desktop {

void show_failure(const std::string& title, const std::string& text) {
  MessageBoxW(nullptr, platform::wide(text).c_str(), platform::wide(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace desktop
