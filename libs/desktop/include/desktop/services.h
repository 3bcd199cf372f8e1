#pragma once
// The platform services the page reaches through "plugin:{service}|{call}" (see README.md for the
// calls, their arguments and replies). Each is a `Service` to register with the builder; the
// page needs the matching permissions in `Context::permissions`.

#include "desktop/builder.h"

namespace desktop {

// "opener": open_url (http, https, mailto and tel addresses only, in the system's handler,
// started without a shell) and reveal_item_in_dir. Its page script hands link clicks that
// would open a new window (target "_blank", or Ctrl or Shift held) to open_url.
[[nodiscard]] Service opener();

// "dialog": message, open (file or folder) and save, as native dialogs over the window.
[[nodiscard]] Service dialogs();

// "process": exit with a code, and restart: the application exits as when its window closes
// (the other services' `exiting` hooks run, so the single-instance guard lets go and the window
// state is saved), and then the program is started again with the same arguments.
[[nodiscard]] Service process_control();

// "clipboard-manager": write_text. Nothing reads the clipboard.
[[nodiscard]] Service clipboard();

}  // namespace desktop
