// Stands in for Game.exe: leaves a mark named by its process ID in its working folder, so a test can
// tell that it started and where, then stays up long enough to be found in the process list.
#include <windows.h>

#include <string>

int main() {
  std::wstring mark = L"started-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE file =
      ::CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  ::Sleep(1500);
  return 0;
}
