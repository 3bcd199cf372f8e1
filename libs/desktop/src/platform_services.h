#pragma once
// What each platform provides under the portable services (services.cpp): starting handlers,
// native dialogs, the clipboard and starting the program again. All run on the main thread;
// callbacks (`done`) run there too, exactly once.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/builder.h"

namespace desktop {
// Whether the opener hands `address` to the system: http, https, mailto or tel, nothing else.
[[nodiscard]] bool openable_address(std::string_view address);
}  // namespace desktop

namespace desktop::platform {

using Done = std::move_only_function<void(std::expected<void, std::string>)>;

// Opens an address (already checked: http, https, mailto or tel) in the system's handler.
void open_address(const std::string& address, Done done);
// Shows an existing file or folder selected in the file manager.
void reveal(const std::filesystem::path& path, Done done);

enum class MessageKind { Info, Warning, Error };
struct MessageRequest {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::Info;
};
// Shows a modal message box over the window; `done` when it is dismissed.
void show_message(App& app, MessageRequest box, Done done);

struct PathDialog {
  enum class Mode { OpenFile, OpenFolder, Save } mode = Mode::OpenFile;
  std::string title;
  std::filesystem::path start;  // a folder or a file; may be empty or missing
};
using PathDone = std::move_only_function<void(std::expected<std::optional<std::string>, std::string>)>;
// The chosen path, or nullopt when cancelled.
void choose_path(App& app, PathDialog dialog, PathDone done);

[[nodiscard]] std::expected<void, std::string> write_clipboard(App& app, const std::string& text);

// Starts this program again with `args` (the program first) in the current working directory.
[[nodiscard]] std::expected<void, std::string> relaunch(const std::vector<std::string>& args);

}  // namespace desktop::platform
