#pragma once
// The GTK window of a running application, for the Linux forms of the services.

#include <gtk/gtk.h>

#include "desktop/builder.h"

namespace desktop {

// The window while the event loop runs, else nullptr. Main thread.
[[nodiscard]] GtkWindow* gtk_main_window(App& app);

}  // namespace desktop
