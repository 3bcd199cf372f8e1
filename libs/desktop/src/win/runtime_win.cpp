/*
 * Locates a WebView2 runtime and starts creating its environment. find_runtime first tries a
 * WebView2Loader.dll beside the executable. Otherwise it walks the channels and hives in order,
 * reads each runtime folder from the registry, parses the version from the folder's last
 * component, and loads the architecture's EmbeddedBrowserWebView.dll from the first runtime that
 * is new enough. The Runtime it returns holds only an entry point and a flag, and
 * create_environment uses that flag to choose which of the two signatures to call. to_string turns
 * each RuntimeError kind into the player's message.
 */
#include "runtime.h"

#include <cstdio>
#include <cwchar>

namespace desktop::win {

namespace {

// The channels' EdgeUpdate identifiers, stable first.
constexpr const wchar_t* channels[] = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // stable
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};

// The trailing backslash lets a channel's identifier be appended directly to form the key.
constexpr wchar_t client_state[] = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";

// Picks the runtime subfolder that matches this build's target, because a process can only load a
// DLL of its own architecture.
constexpr const wchar_t* architecture() {
#if defined(__aarch64__) || defined(_M_ARM64)
  return L"arm64";
#elif defined(__x86_64__) || defined(_M_X64)
  return L"x64";
#else
  return L"x86";
#endif
}

using CreateWithOptions = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data,
                                                      IUnknown* options,
                                                      wv2::EnvironmentCompletedHandler* done);
// The runtime's own entry, as the SDK's loader calls it: (true, 0 = installed runtime, ...).
using CreateInternal = HRESULT(STDMETHODCALLTYPE*)(bool, int runtime_kind, PCWSTR user_data,
                                                   IUnknown* options, wv2::EnvironmentCompletedHandler* done);

// Reads through the 32-bit registry view. It returns empty for a missing key or value and for
// non-string types.
std::wstring registry_text(HKEY hive, const std::wstring& key, const wchar_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(hive, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS) return {};
  wchar_t buffer[MAX_PATH * 2] = {};
  DWORD type = 0;
  // One wchar_t is held back so the zeroed buffer stays terminated even when the stored string has
  // no terminator. wcsnlen then stops at the bytes actually read and drops a stored terminator.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  LSTATUS read = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(opened);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  return std::wstring(buffer, wcsnlen(buffer, size / sizeof(wchar_t)));
}

bool at_least(const std::array<unsigned, 4>& version, const std::array<unsigned, 4>& minimum) {
  return version >= minimum;
}

std::string version_text(const std::array<unsigned, 4>& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
  return text;
}

std::filesystem::path executable_dir() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // GetModuleFileNameW returns the full buffer size when it truncates, so the buffer doubles
    // (260, then 520, and so on) until the length fits.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

// The SDK's loader, when the program ships one.
std::optional<Runtime> find_loader_dll() {
  std::filesystem::path dll = executable_dir() / L"WebView2Loader.dll";
  if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  HMODULE module = LoadLibraryW(dll.c_str());
  if (!module) return std::nullopt;
  FARPROC entry = GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions");
  if (!entry) return std::nullopt;
  return Runtime{entry, true};
}

}  // namespace

// The codes are printed as eight hex digits: "0x" plus eight digits plus the terminator is 11
// bytes, which fits in 16.
std::string to_string(const RuntimeError& error) {
  switch (error.kind) {
    case RuntimeError::Kind::Missing:
      return "Vexmoor Launcher necesita Microsoft Edge WebView2 Runtime para mostrar su ventana, y no está "
             "instalado en esta computadora. Instalalo desde el sitio de Microsoft (\"Evergreen Runtime\") y "
             "volvé "
             "a abrir el launcher.";
    case RuntimeError::Kind::TooOld:
      return "La versión de Microsoft Edge WebView2 Runtime instalada (" + error.version +
             ") es demasiado vieja para Vexmoor Launcher, que necesita la " + version_text(minimum_runtime) +
             " o una más nueva. Actualizala desde el sitio de Microsoft y volvé a abrir el launcher.";
    case RuntimeError::Kind::Failed: {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(error.code));
      return std::string(
                 "Microsoft Edge WebView2 Runtime no pudo abrir la ventana de Vexmoor Launcher (error ") +
             code + "). Reinstalalo desde el sitio de Microsoft y volvé a abrir el launcher.";
    }
  }
  // Reached only if kind holds a value outside the three listed.
  return {};
}

std::optional<std::array<unsigned, 4>> parse_runtime_version(std::wstring_view text) {
  std::array<unsigned, 4> version{};
  std::size_t at = 0;
  for (std::size_t field = 0; field < 4; ++field) {
    if (field > 0) {
      if (at >= text.size() || text[at] != L'.') return std::nullopt;
      ++at;
    }
    std::size_t start = at;
    unsigned long value = 0;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9' && at - start < 9) {
      value = value * 10 + static_cast<unsigned>(text[at] - L'0');
      ++at;
    }
    if (at == start) return std::nullopt;
    version[field] = static_cast<unsigned>(value);
  }
  if (at != text.size()) return std::nullopt;
  return version;
}

std::expected<Runtime, RuntimeError> find_runtime() {
  // A loader beside the executable wins outright, and its version is not checked.
  if (auto loader = find_loader_dll()) return *loader;

  std::optional<std::array<unsigned, 4>> newest_too_old;
  for (const wchar_t* channel : channels) {
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      std::wstring folder = registry_text(hive, std::wstring(client_state) + channel, L"EBWebView");
      if (folder.empty()) continue;
      while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
      auto version = parse_runtime_version(std::filesystem::path(folder).filename().wstring());
      if (!version) continue;
      if (!at_least(*version, minimum_runtime)) {
        // The newest rejected version is kept so the TooOld message can name it.
        if (!newest_too_old || *version > *newest_too_old) newest_too_old = version;
        continue;
      }
      std::filesystem::path dll =
          std::filesystem::path(folder) / L"EBWebView" / architecture() / L"EmbeddedBrowserWebView.dll";
      if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
      HMODULE module = LoadLibraryW(dll.c_str());
      if (!module) continue;
      FARPROC entry = GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal");
      // A DLL without the entry is unloaded and the search moves on.
      if (!entry) {
        FreeLibrary(module);
        continue;
      }
      return Runtime{entry, false};  // stays loaded for the life of the process
    }
  }
  // Missing is reported when no parsable old version turned up, even if a new-enough runtime was
  // found but its DLL could not be loaded.
  if (newest_too_old) return std::unexpected(RuntimeError::too_old(version_text(*newest_too_old)));
  return std::unexpected(RuntimeError::missing());
}

std::expected<void, RuntimeError> create_environment(const Runtime& runtime, const std::filesystem::path& user_data,
                                                     wv2::EnvironmentCompletedHandler* done) {
  // The loader's entry takes a null browser folder; the runtime's own entry takes (true, 0) first.
  // FARPROC is cast through void* to the chosen signature.
  HRESULT started = runtime.loader
                        ? reinterpret_cast<CreateWithOptions>(reinterpret_cast<void*>(runtime.entry))(
                              nullptr, user_data.c_str(), nullptr, done)
                        : reinterpret_cast<CreateInternal>(reinterpret_cast<void*>(runtime.entry))(
                              true, 0, user_data.c_str(), nullptr, done);
  // Only the start is checked here; later failures reach `done`.
  if (FAILED(started)) return std::unexpected(RuntimeError::failed(started));
  return {};
}

}  // namespace desktop::win
