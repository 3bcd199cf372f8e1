#pragma once
// Native message and confirmation boxes, modal to `owner`; the script dialogs of the page use
// them, and so does the dialog service (with the file dialogs, in dialogs_win.cpp).

#include <windows.h>

#include <string>

namespace desktop::win {

enum class BoxKind { Info, Warning, Error };
void message_box(HWND owner, const std::string& title, const std::string& text, BoxKind kind);
// True when the player chose OK.
[[nodiscard]] bool confirm_box(HWND owner, const std::string& title, const std::string& text);

}  // namespace desktop::win
