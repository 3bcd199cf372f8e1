/*
 * Locates the window-state file under GLib's user configuration folder; no folder gives an empty
 * path.
 */
#include <glib.h>

#include "desktop/window_state.h"

namespace desktop {

std::filesystem::path window_state_file(std::string_view identifier) {
  const char* config = g_get_user_config_dir();  // XDG_CONFIG_HOME, or ~/.config
  if (!config || !*config) return {};
  return std::filesystem::path(config) / std::string(identifier) / ".window-state.json";
}

}  // namespace desktop
