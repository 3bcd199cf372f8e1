// Stands in for the game in tests (built as Game.exe, and as starter.exe for a foreign parent):
//   --sleep MS               stay alive for MS milliseconds
//   --windows MS CLASS       show two top-level windows, of the classes CLASS and
//                            "VexmoorGameWindow"; end when both are closed or after MS milliseconds
//                            (one process cannot hold two classes whose names differ only in case)
//   --record FILE ARG...     write each ARG on its own line to FILE (UTF-8), then stay 10 s
//   --start EXE MS           start "EXE --sleep MS" as our own child and wait for it; once it is
//                            started, an event "vexmoor-starter-PID" (our process id) exists
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

int open_windows = 0;

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY && --open_windows == 0) ::PostQuitMessage(0);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

int show_windows(DWORD ms, const wchar_t* class_name) {
  for (const wchar_t* name : {class_name, L"VexmoorGameWindow"}) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = name;
    ::RegisterClassW(&window_class);
    HWND window = ::CreateWindowExW(0, name, name, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                    window_class.hInstance, nullptr);
    if (!window) return 2;
    ++open_windows;
    ::ShowWindow(window, SW_SHOWNORMAL);
  }
  ::SetTimer(nullptr, 0, ms, nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) break;
    ::DispatchMessageW(&message);
  }
  return 0;
}

int record(const wchar_t* file, int count, wchar_t** args) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char buffer[1024];
    int n = ::WideCharToMultiByte(CP_UTF8, 0, args[i], -1, buffer, sizeof buffer, nullptr, nullptr);
    text.append(buffer, n > 0 ? n - 1 : 0).append("\n");
  }
  HANDLE out = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  ::WriteFile(out, text.data(), DWORD(text.size()), &written, nullptr);
  ::CloseHandle(out);
  ::Sleep(10000);
  return 0;
}

int start(const wchar_t* exe, const wchar_t* ms) {
  std::wstring command = std::wstring(L"\"") + exe + L"\" --sleep " + ms;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return 2;
  const std::wstring name = L"vexmoor-starter-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE started = ::CreateEventW(nullptr, TRUE, TRUE, name.c_str());
  ::WaitForSingleObject(info.hProcess, INFINITE);
  if (started) ::CloseHandle(started);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc < 3) return 1;
  std::wstring mode = argv[1];
  if (mode == L"--sleep") ::Sleep(std::stoul(argv[2]));
  else if (mode == L"--windows" && argc >= 4) return show_windows(std::stoul(argv[2]), argv[3]);
  else if (mode == L"--record") return record(argv[2], argc - 3, argv + 3);
  else if (mode == L"--start" && argc >= 4) return start(argv[2], argv[3]);
  else return 1;
  return 0;
}
