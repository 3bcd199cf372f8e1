#pragma once
// The realm configuration the page reads: the realm's address and port, one manifest address per
// patch channel, and the launcher version the realm publishes.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "json/record.h"
#include "launcher_core/error.h"

namespace app {

struct RealmConfig {
  std::string realm_ip;
  std::uint16_t realm_port = 0;
  std::map<std::string, std::string> manifests;  // channel name to manifest address
  std::optional<std::string> launcher_version;
  std::optional<std::string> launcher_download_url;

  static constexpr auto json_record() {
    return json::record("RealmConfig", json::required("realm_ip", &RealmConfig::realm_ip),
                        json::required("realm_port", &RealmConfig::realm_port),
                        json::required("manifests", &RealmConfig::manifests),
                        json::field("launcher_version", &RealmConfig::launcher_version),
                        json::field("launcher_download_url", &RealmConfig::launcher_download_url));
  }
};

// `VEXMOOR_REALM_CONFIG_URL` exactly as set (also when empty), else the built-in address.
[[nodiscard]] std::string realm_config_url();

// Fetches and reads the realm configuration anew. Blocks the calling thread.
[[nodiscard]] std::expected<RealmConfig, launcher_core::LauncherError> get_realm_config();

}  // namespace app
