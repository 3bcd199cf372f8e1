#pragma once
// The Windows forms of what the platform services need from the system: the roaming application
// data folder, the shell's opener, the native dialogs, the clipboard and a restart. Main thread
// (the dialogs are modal to `owner`); texts are UTF-8; failures are texts.

#include <windows.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace desktop::win {

// The user's roaming application-data folder as the system reports it (not as APPDATA says).
[[nodiscard]] std::expected<std::filesystem::path, std::string> roaming_app_data();

// Opens `target` (an address or a file) with the program the user chose for it.
[[nodiscard]] std::expected<void, std::string> shell_open(const std::string& target);
// Opens the folder holding `path` with the item selected.
[[nodiscard]] std::expected<void, std::string> reveal_in_folder(const std::filesystem::path& path);

enum class MessageKind { Info, Warning, Error };
void message_box(HWND owner, const std::string& title, const std::string& text, MessageKind kind);
// True when the player chose OK.
[[nodiscard]] bool confirm_box(HWND owner, const std::string& title, const std::string& text);

struct FileDialog {
  bool folder = false;  // pick a folder instead of a file (open dialogs only)
  std::string title;
  std::filesystem::path default_path;  // a folder to start in, or a file name to propose
};
// The chosen path, or nullopt when the player cancelled.
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> open_dialog(
    HWND owner, const FileDialog& dialog);
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> save_dialog(
    HWND owner, const FileDialog& dialog);

[[nodiscard]] std::expected<void, std::string> write_clipboard_text(HWND owner, const std::string& text);
// The clipboard's text (for tests); empty when it holds none.
[[nodiscard]] std::string read_clipboard_text(HWND owner);

// Starts this program again with the same command line; the caller then ends this process.
[[nodiscard]] std::expected<void, std::string> start_again();

}  // namespace desktop::win
