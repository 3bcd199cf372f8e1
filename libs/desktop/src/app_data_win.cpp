#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "desktop/window_state.h"

namespace desktop {

std::filesystem::path window_state_file(std::string_view identifier) {
  // The system's own answer, not APPDATA's, which anyone can change.
  wchar_t* folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) {
    CoTaskMemFree(folder);
    return {};
  }
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path / std::filesystem::path(std::u8string(identifier.begin(), identifier.end())) / ".window-state.json";
}

}  // namespace desktop
