#include "app/context.h"

#include "build_settings.h"

namespace embedded {
std::span<const desktop::EmbeddedFile> page_files();
extern const char icon_rgba[];
}  // namespace embedded

namespace app {

desktop::Context make_context() {
  desktop::Context context;
  context.identity = {"Vexmoor Launcher", build::version, "com.brightwell.vexmoorlauncher", "vexmoor-launcher"};

  desktop::WindowSettings& window = context.window;
  window.label = "main";
  window.page = "index.html";
  window.title = context.identity.product_name;
  window.width = 980;
  window.height = 700;
  window.min_width = 820;
  window.min_height = 580;
  window.centered = true;
  window.resizable = true;
  window.decorated = true;
  window.visible = true;

  context.content_security_policy = content_security_policy;
  context.updater = {{build::updater_endpoint}, build::updater_pubkey, "quiet"};
  // The page of window "main" may read its window and use these services, nothing else.
  context.permissions = {
      "core:default",
      "dialog:allow-message", "dialog:allow-open", "dialog:allow-save",
      "opener:allow-open-url", "opener:allow-reveal-item-in-dir",
      "process:allow-exit", "process:allow-restart",
      "updater:allow-check", "updater:allow-download", "updater:allow-install", "updater:allow-download-and-install",
      "clipboard-manager:allow-write-text",
  };
  context.icon = {32, 32, {reinterpret_cast<const std::uint8_t*>(embedded::icon_rgba), 32 * 32 * 4}};
  context.files = embedded::page_files();
  return context;
}

}  // namespace app
