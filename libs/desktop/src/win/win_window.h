#pragma once
// The Win32 window of a running application, for the Windows forms of the services.

#include <windows.h>

#include "desktop/builder.h"

namespace desktop {

// The window while the event loop runs, else nullptr. Main thread.
[[nodiscard]] HWND win_main_window(App& app);

}  // namespace desktop
