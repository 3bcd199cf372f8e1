// The native dialogs on Windows: message boxes and the shell's file dialogs (IFileOpenDialog,
// with FOS_PICKFOLDERS for folders, and IFileSaveDialog), modal to the window.
#include "dialogs.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "base/io_error.h"
#include "com.h"
#include "platform_services.h"
#include "win_window.h"

namespace desktop {

namespace {

// Win32-based HRESULTs carry their Win32 code in the low 16 bits and go through IoError. For
// example, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) becomes the text for code 5. Any other facility
// is printed as eight hex digits.
std::string hresult_error(HRESULT result) {
  // HRESULTs made from Win32 errors carry the code; the rest are shown as they are.
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) {
    return base::to_string(base::IoError::from_os(static_cast<int>(HRESULT_CODE(result))));
  }
  char text[48];
  // "system error 0x" plus eight hex digits is 23 characters, which fits in 48 with the
  // terminator.
  std::snprintf(text, sizeof text, "system error 0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// Releases a classic COM interface pointer.
template <class T>
struct Held {
  T* raw = nullptr;
  Held() = default;
  // Copying is deleted so two holders can never release the same pointer.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (raw) raw->Release();
  }
};

// The result is nullopt when the player cancels, a path when they choose, and an error text
// otherwise. Save mode uses the save dialog class; OpenFolder uses the open dialog with
// FOS_PICKFOLDERS.
std::expected<std::optional<std::string>, std::string> run_file_dialog(HWND owner,
                                                                       const platform::PathDialog& dialog) {
  bool save = dialog.mode == platform::PathDialog::Mode::Save;
  Held<IFileDialog> picker;
  HRESULT made =
      CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IFileDialog, reinterpret_cast<void**>(&picker.raw));
  if (FAILED(made)) return std::unexpected("failed to open the dialog: " + hresult_error(made));
  FILEOPENDIALOGOPTIONS options = 0;
  picker.raw->GetOptions(&options);
  // FOS_FORCEFILESYSTEM limits the choice to file-system items, so SIGDN_FILESYSPATH below can
  // yield a path. FOS_NOCHANGEDIR leaves the process's current directory alone.
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (dialog.mode == platform::PathDialog::Mode::OpenFolder) options |= FOS_PICKFOLDERS;
  picker.raw->SetOptions(options);
  if (!dialog.title.empty()) picker.raw->SetTitle(win::widen(dialog.title).c_str());
  if (!dialog.start.empty()) {
    // A folder is where the dialog starts; anything else proposes its name in its folder.
    std::error_code ignored;
    // The error_code overload keeps a missing or unreadable start from throwing; such a start
    // counts as not a folder.
    bool is_folder = std::filesystem::is_directory(dialog.start, ignored);
    // For example, a start of C:\games\save.dat that is not a directory opens in C:\games and
    // proposes the name save.dat.
    std::filesystem::path folder = is_folder ? dialog.start : dialog.start.parent_path();
    Held<IShellItem> start;
    // The folder is set only if it exists and parses to a shell item; otherwise the dialog keeps
    // its own default.
    if (!folder.empty() && std::filesystem::is_directory(folder, ignored) &&
        SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&start.raw)))) {
      picker.raw->SetFolder(start.raw);
    }
    if (!is_folder && dialog.start.has_filename()) picker.raw->SetFileName(dialog.start.filename().c_str());
  }
  HRESULT shown = picker.raw->Show(owner);
  // This is checked before FAILED because the cancel code is itself a failure HRESULT, and
  // cancelling must not count as an error.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
  if (FAILED(shown)) return std::unexpected("failed to show the dialog: " + hresult_error(shown));
  Held<IShellItem> chosen;
  HRESULT got = picker.raw->GetResult(&chosen.raw);
  if (FAILED(got)) return std::unexpected("failed to read the choice: " + hresult_error(got));
  LPWSTR path = nullptr;
  // The path is allocated with CoTaskMem and is freed once it has been converted to UTF-8.
  HRESULT named = chosen.raw->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(named) || !path) return std::unexpected("the choice is no file-system path");
  std::string result = win::narrow(path);
  CoTaskMemFree(path);
  return result;
}

// Info, and any kind not listed, gets the information icon.
UINT icon_of(win::BoxKind kind) {
  switch (kind) {
    case win::BoxKind::Warning: return MB_ICONWARNING;
    case win::BoxKind::Error: return MB_ICONERROR;
    default: return MB_ICONINFORMATION;
  }
}

}  // namespace

void win::message_box(HWND owner, const std::string& title, const std::string& text, BoxKind kind) {
  MessageBoxW(owner, widen(text).c_str(), widen(title).c_str(), MB_OK | icon_of(kind));
}

bool win::confirm_box(HWND owner, const std::string& title, const std::string& text) {
  return MessageBoxW(owner, widen(text).c_str(), widen(title).c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// MessageBoxW blocks until the box is closed, so done runs after the player dismisses it. Kinds
// other than Warning and Error show as Info.
void platform::show_message(App& app, MessageRequest box, Done done) {
  auto kind = box.kind == MessageKind::Warning ? win::BoxKind::Warning
              : box.kind == MessageKind::Error ? win::BoxKind::Error
                                               : win::BoxKind::Info;
  win::message_box(win_main_window(app), box.title, box.message, kind);
  done({});
}

void platform::choose_path(App& app, PathDialog dialog, PathDone done) {
  // The dialog runs synchronously, so done is called before choose_path returns.
  done(run_file_dialog(win_main_window(app), dialog));
}

}  // namespace desktop
