#include "realm_commands.h"

#include "base/env.h"
#include "patcher/fetch.h"

namespace app {

std::string realm_config_url() {
  // The macro supplies the built-in address, used only when the variable is absent.
  return base::env_var("VEXMOOR_REALM_CONFIG_URL").value_or(VEXMOOR_REALM_CONFIG_DEFAULT_URL);
}

std::expected<RealmConfig, launcher_core::LauncherError> get_realm_config() {
  auto config = patcher::fetch_json<RealmConfig>(realm_config_url());
  if (!config) {
    // A fetch failure is wrapped as the Patch kind, like needs_patch's manifest failures.
    return std::unexpected(launcher_core::LauncherError{launcher_core::LauncherError::Patch{std::move(config.error())}});
  }
  return std::move(*config);
}

}  // namespace app
