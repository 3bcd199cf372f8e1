/*
 * Implements the Windows system services on top of the shell, COM and Win32 calls, and turns each
 * failure into a text. Both file dialogs go through one helper that creates the open or the save
 * dialog through COM. The calling thread therefore needs COM initialised, or CoCreateInstance
 * fails and its error comes back as text. Each string the system allocates for a result is copied
 * into a std::filesystem::path and then freed with CoTaskMemFree. COM interfaces are released by a
 * small holder when each function returns.
 */
#include "system.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "base/io_error.h"
#include "com.h"

namespace desktop::win {

namespace {

std::string os_error(DWORD code) { return base::to_string(base::IoError::from_os(static_cast<int>(code))); }

std::string hresult_error(HRESULT result) {
  // HRESULTs from Win32 errors carry the code; the rest are shown as they are.
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return os_error(HRESULT_CODE(result));
  // The fixed prefix, eight hex digits and the terminator take 24 bytes, so 48 leaves room; for
  // example 0x80004005 prints as "system error 0x80004005".
  char text[48];
  std::snprintf(text, sizeof text, "system error 0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// Releases a classic COM interface pointer.
template <class T>
struct Releaser {
  // Handed by address to the call that creates the interface, so it starts null and a failed
  // creation leaves nothing to release.
  T* raw = nullptr;
  // Runs on scope exit, so every early return in run_dialog drops the interfaces already obtained.
  ~Releaser() {
    if (raw) raw->Release();
  }
};

// Shows the dialog of class `type` and gives one of three outcomes: the chosen file-system path,
// nullopt on cancel, or the error text of the first step that failed.
std::expected<std::optional<std::filesystem::path>, std::string> run_dialog(HWND owner,
                                                                            const FileDialog& dialog,
                                                                            REFCLSID type) {
  Releaser<IFileDialog> picker;
  HRESULT made = CoCreateInstance(type, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                  reinterpret_cast<void**>(&picker.raw));
  if (FAILED(made)) return std::unexpected(hresult_error(made));
  // Starts from the dialog's own default options and adds to them rather than replacing them.
  FILEOPENDIALOGOPTIONS options = 0;
  picker.raw->GetOptions(&options);
  // FOS_FORCEFILESYSTEM limits the choice to items with a file-system path, which
  // GetDisplayName(SIGDN_FILESYSPATH) below needs; FOS_NOCHANGEDIR leaves the process's current
  // directory as it was.
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (dialog.folder) options |= FOS_PICKFOLDERS;
  picker.raw->SetOptions(options);
  if (!dialog.title.empty()) picker.raw->SetTitle(widen(dialog.title).c_str());
  if (!dialog.default_path.empty()) {
    // A folder is where the dialog starts; anything else is a proposed name in its folder.
    std::error_code ignored;
    // A failed check counts as not a folder, so a path that does not exist yet is taken as a
    // proposed name: for C:\Saves\game.sav the dialog opens in C:\Saves with game.sav filled in.
    bool is_folder = std::filesystem::is_directory(dialog.default_path, ignored);
    std::filesystem::path folder = is_folder ? dialog.default_path : dialog.default_path.parent_path();
    Releaser<IShellItem> start;
    // A folder that cannot be parsed is skipped and the dialog picks its own start; a bare name
    // such as game.sav has an empty parent and only sets the name.
    if (!folder.empty() && SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                                                 reinterpret_cast<void**>(&start.raw)))) {
      picker.raw->SetFolder(start.raw);
    }
    if (!is_folder && dialog.default_path.has_filename()) {
      picker.raw->SetFileName(dialog.default_path.filename().c_str());
    }
  }
  // Blocks in a modal loop until the player closes the dialog.
  HRESULT shown = picker.raw->Show(owner);
  // Cancelling comes back as this HRESULT, which FAILED would also match, so it has to be checked
  // first.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
  if (FAILED(shown)) return std::unexpected(hresult_error(shown));
  Releaser<IShellItem> chosen;
  HRESULT got = picker.raw->GetResult(&chosen.raw);
  if (FAILED(got)) return std::unexpected(hresult_error(got));
  LPWSTR path = nullptr;
  HRESULT named = chosen.raw->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(named) || !path) return std::unexpected(hresult_error(named));
  std::filesystem::path result(path);
  // The string belongs to the caller, so it is freed once it has been copied into the path.
  CoTaskMemFree(path);
  return result;
}

// Info, and any value outside the enum, get the information icon.
UINT icon_of(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return MB_ICONWARNING;
    case MessageKind::Error: return MB_ICONERROR;
    default: return MB_ICONINFORMATION;
  }
}

}  // namespace

std::expected<std::filesystem::path, std::string> roaming_app_data() {
  PWSTR path = nullptr;
  HRESULT found = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path);
  // The output buffer is freed on failure too, in case the call set it.
  if (FAILED(found) || !path) {
    if (path) CoTaskMemFree(path);
    return std::unexpected(hresult_error(found));
  }
  std::filesystem::path folder(path);
  CoTaskMemFree(path);
  return folder;
}

std::expected<void, std::string> shell_open(const std::string& target) {
  auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW answers a number above 32 on success, else an error code.
  if (started <= 32)
    return std::unexpected(os_error(started == 0 ? ERROR_OUTOFMEMORY : static_cast<DWORD>(started)));
  return {};
}

std::expected<void, std::string> reveal_in_folder(const std::filesystem::path& path) {
  // A null list means the path could not be resolved, and that is reported as a missing file.
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
  if (!item) return std::unexpected(os_error(ERROR_FILE_NOT_FOUND));
  HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  // Freed before the result is checked, so both outcomes release it.
  ILFree(item);
  if (FAILED(shown)) return std::unexpected(hresult_error(shown));
  return {};
}

void message_box(HWND owner, const std::string& title, const std::string& text, MessageKind kind) {
  // The body comes before the caption in the call, the reverse of this function's parameter order.
  MessageBoxW(owner, widen(text).c_str(), widen(title).c_str(), MB_OK | icon_of(kind));
}

bool confirm_box(HWND owner, const std::string& title, const std::string& text) {
  // Any answer other than OK counts as no, including closing the box.
  return MessageBoxW(owner, widen(text).c_str(), widen(title).c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

std::expected<std::optional<std::filesystem::path>, std::string> open_dialog(HWND owner,
                                                                             const FileDialog& dialog) {
  return run_dialog(owner, dialog, CLSID_FileOpenDialog);
}

std::expected<std::optional<std::filesystem::path>, std::string> save_dialog(HWND owner,
                                                                             const FileDialog& dialog) {
  // Works on a copy with folder cleared, since FOS_PICKFOLDERS applies to open dialogs only; the
  // caller's settings stay untouched.
  FileDialog file = dialog;
  file.folder = false;
  return run_dialog(owner, file, CLSID_FileSaveDialog);
}

std::expected<void, std::string> write_clipboard_text(HWND owner, const std::string& text) {
  std::wstring wide = widen(text);
  // Counts the terminating null: three characters need (3 + 1) * 2 = 8 bytes with a two-byte
  // wchar_t.
  std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return std::unexpected(os_error(GetLastError()));
  std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
  GlobalUnlock(memory);
  // Another program may hold the clipboard for a moment.
  bool opened = false;
  // At most ten tries 20 ms apart, about 200 ms in all; opened keeps the result of the last try.
  for (int attempt = 0; attempt < 10 && !(opened = OpenClipboard(owner)); ++attempt) Sleep(20);
  if (!opened) {
    // Read before GlobalFree, which could change the last error.
    DWORD error = GetLastError();
    GlobalFree(memory);
    return std::unexpected(os_error(error));
  }
  // Makes owner the clipboard owner and drops every earlier format, so only this text remains.
  EmptyClipboard();
  bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;  // the clipboard owns it now
  // Taken before CloseClipboard can overwrite it.
  DWORD error = GetLastError();
  CloseClipboard();
  if (!set) {
    GlobalFree(memory);
    return std::unexpected(os_error(error));
  }
  return {};
}

std::string read_clipboard_text(HWND owner) {
  // An empty result is the same whether the clipboard could not be opened, held no Unicode text,
  // or could not be locked.
  if (!OpenClipboard(owner)) return {};
  std::string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = narrow(wide);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

std::expected<void, std::string> start_again() {
  // Starts with MAX_PATH characters and doubles the buffer until the name fits.
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) return std::unexpected(os_error(GetLastError()));
    // A length equal to the buffer size means the name was cut short, so only a shorter length
    // counts as complete: a 300-character path in 260 characters returns 260, and the buffer grows
    // to 520.
    if (length < program.size()) {
      program.resize(length);
      break;
    }
    program.resize(program.size() * 2);
  }
  // The command line still begins with the program's own name, so the new process gets the same
  // first argument and the same arguments after it.
  std::wstring command_line = GetCommandLineW();  // CreateProcessW may write to it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No handles are inherited, and the null environment and directory make the new process take
  // this one's.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return std::unexpected(os_error(GetLastError()));
  }
  // Nothing here waits for the new process, so both of its handles are closed at once.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace desktop::win
