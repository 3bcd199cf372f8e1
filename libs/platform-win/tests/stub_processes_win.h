#pragma once
// Test helpers around our Game.exe stand-ins (game_stub/game_stub.cpp).
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace stub {

inline std::filesystem::path test_dir() {
  wchar_t path[MAX_PATH];
  // n is the count of characters written, so no terminator enters the path.
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, n)).parent_path();
}
inline std::filesystem::path game() { return test_dir() / "game" / "Game.exe"; }
inline std::filesystem::path starter() { return test_dir() / "starter.exe"; }

// Polls `done` every 20 ms for at most `limit`.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  // done is tested before the clock, so a condition already true returns at once, and the last
  // test may come up to one 20 ms sleep after limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline void end_process(DWORD pid) {
  // A process that can no longer be opened is skipped; otherwise it is ended with exit code 0 and
  // awaited for up to 5 seconds.
  if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
    ::TerminateProcess(process, 0);
    ::WaitForSingleObject(process, 5000);
    ::CloseHandle(process);
  }
}

inline bool is_running(DWORD pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return false;
  // A zero-timeout wait times out only while the process still runs.
  bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

struct Entry {
  DWORD pid, parent;
  std::wstring name;
};
inline std::vector<Entry> processes() {
  std::vector<Entry> out;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  // Callers compare these names exactly, so a copy named gAmE.ExE does not count as Game.exe.
  for (BOOL ok = ::Process32FirstW(snapshot, &entry); ok; ok = ::Process32NextW(snapshot, &entry))
    out.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
  ::CloseHandle(snapshot);
  return out;
}

// A process started by the test itself with CreateProcessW; ended when the test is done with it.
class Process {
 public:
  Process(const std::filesystem::path& exe, const std::wstring& args) {
    // The executable is quoted as the first argument; args are appended as given, with their own
    // quoting.
    std::wstring command = L"\"" + exe.wstring() + L"\" " + args;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // On failure handle_ stays null and pid_ stays 0, and the destructor then does nothing.
    if (::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &info)) {
      ::CloseHandle(info.hThread);
      handle_ = info.hProcess;
      pid_ = info.dwProcessId;
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (!handle_) return;
    ::TerminateProcess(handle_, 0);
    ::WaitForSingleObject(handle_, 5000);
    ::CloseHandle(handle_);
  }
  DWORD pid() const { return pid_; }
  // The exit code once it ended within `limit`, else STILL_ACTIVE.
  DWORD exit_code(DWORD limit_ms) const {
    DWORD code = STILL_ACTIVE;
    // A wait that fails, as on a null handle, also leaves STILL_ACTIVE.
    if (::WaitForSingleObject(handle_, limit_ms) == WAIT_OBJECT_0) ::GetExitCodeProcess(handle_, &code);
    return code;
  }

 private:
  HANDLE handle_ = nullptr;
  DWORD pid_ = 0;
};

struct Window {
  HWND handle;
  std::wstring class_name;
};
// The top-level windows of `pid`, in EnumWindows order.
inline std::vector<Window> windows_of(DWORD pid) {
  struct Search {
    DWORD pid;
    std::vector<Window> found;
  } search{pid, {}};
  ::EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        // The capture-less lambda converts to the callback pointer, and Search reaches it through
        // LPARAM.
        auto& s = *reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[64];
        // Class names longer than 63 characters are cut; n is 0 when the name cannot be read, and
        // such windows are skipped.
        int n = ::GetClassNameW(window, name, 64);
        if (owner == s.pid && n > 0) s.found.push_back({window, std::wstring(name, n)});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// True once the two windows of "--windows" exist (the system may add an "IME" window of its own).
inline bool has_stub_windows(DWORD pid) {
  int found = 0;
  // Each comparison adds 0 or 1.
  for (const Window& w : windows_of(pid)) found += w.class_name != L"IME";
  return found >= 2;
}

inline bool visible(DWORD pid, const std::wstring& class_name) {
  for (const Window& w : windows_of(pid))
    if (w.class_name == class_name) return ::IsWindowVisible(w.handle);
  return false;
}

}  // namespace stub
