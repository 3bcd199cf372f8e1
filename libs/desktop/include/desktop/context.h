#pragma once
// The build-time settings of an application: identity, its one window, the page's security
// policy and permissions, the self-updater's settings, the icon and the embedded page files.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Whether this is a debug build (no NDEBUG): what a window's dev tools follow by default.
#ifdef NDEBUG
inline constexpr bool debug_build = false;
#else
inline constexpr bool debug_build = true;
#endif

struct Identity {
  std::string product_name;  // also the window title
  std::string version;       // "major.minor.patch"
  std::string identifier;    // reverse-domain name; names the configuration folder
  std::string package_name;
};

struct WindowSettings {
  std::string label = "main";
  std::string page = "index.html";  // path within the embedded files
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;   // 0: no minimum
  int min_height = 0;
  bool centered = true;
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
  // The web view's developer tools and its default context menu; a release build has neither, so
  // a player cannot reach the commands from there.
  bool dev_tools = debug_build;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // update-metadata addresses
  std::string public_key;              // Base64 of the minisign public-key file
  std::string windows_install_mode;    // "quiet", "passive" or "basic-ui"
};

// One page file as stored in the program: Brotli-compressed (RFC 7932).
struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/…"
  std::string_view mime;  // the Content-Type served with it
  std::span<const std::uint8_t> brotli;
};

// The 32 x 32 RGBA window icon, row by row.
struct Icon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct Context {
  Identity identity;
  WindowSettings window;
  std::string content_security_policy;  // sent verbatim with every page file
  UpdaterSettings updater;
  std::vector<std::string> permissions;  // what the page of window "main" may call
  Icon icon;
  std::span<const EmbeddedFile> files;  // sorted by path

  // The file at `path`, or nullptr.
  [[nodiscard]] const EmbeddedFile* find_file(std::string_view path) const;
};

}  // namespace desktop
