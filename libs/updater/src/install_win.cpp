#include <windows.h>

#include <string>

#include "update_error.h"
#include "updater/install.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

struct Handle {
  HANDLE value = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value != nullptr) CloseHandle(value);
  }
};

}  // namespace

std::string_view platform_key() { return "windows-x86_64"; }

std::expected<fs::path, UpdateError> current_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(detail::io_error("current executable", base::last_os_error()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

fs::path download_prefix(const fs::path& target) {
  return target.parent_path() / (target.stem().wstring() + L"-update-");
}

std::string_view download_suffix() { return ".exe"; }

fs::path install_lock_path(const fs::path& target) {
  return target.parent_path() / (target.stem().wstring() + L"-update.lock");
}

std::expected<Installed, UpdateError> install_file(base::TempFile& downloaded, const fs::path&, const Verify& verify) {
  // Windows starts no program from a file open for writing: the download's handle is closed, and
  // the file opened again, read only and shared for reading only, before it is checked. Until the
  // installer runs from it, no one can write, rename or delete it.
  const fs::path path = downloaded.path();
  if (auto closed = downloaded.file().close(); !closed) return std::unexpected(detail::io_error(path, closed.error()));
  auto pinned = base::File::open(path, base::OpenMode::ReadPinned);
  if (!pinned) return std::unexpected(detail::io_error(path, pinned.error()));
  if (auto verified = verify(*pinned, path); !verified) return std::unexpected(verified.error());
  // The installer's quiet mode; it waits for the launcher to end before it replaces it.
  std::wstring command_line = L"\"" + path.wstring() + L"\" /S";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return std::unexpected(detail::io_error(path, base::last_os_error()));
  }
  downloaded.release();  // the installer runs from it
  Handle thread, child;
  thread.value = process.hThread;
  child.value = process.hProcess;
  return Installed{.end_launcher = true};
}

}  // namespace updater
