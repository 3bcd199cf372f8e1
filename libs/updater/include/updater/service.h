#pragma once
// The self-updater as the page reaches it: "plugin:updater|check", "download", "install" and
// "download_and_install".
//
//   check                 {}              → null, or {version, date, body, rid}
//   download              {rid, onEvent}  → null; events on the channel
//   install               {rid}           → null
//   download_and_install  {rid, onEvent}  → null; events on the channel
//
// Events: {"event":"Started","data":{"contentLength":N}} (no contentLength when the server sent
// none), {"event":"Progress","data":{"chunkLength":N}}, {"event":"Finished"}. Failures reject with
// the error's text. Work runs on the blocking pool; the reply comes from there.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "desktop/builder.h"
#include "desktop/context.h"
#include "desktop/invocation.h"
#include "updater/download.h"
#include "updater/updater.h"

namespace updater {

inline constexpr std::array<std::string_view, 4> call_names = {"check", "download", "install",
                                                               "download_and_install"};

// Called when an install needs the launcher gone (the Windows installer runs); from the thread
// that installed.
using EndLauncher = std::move_only_function<void()>;

// Serves the page call `name` against `updater`. Returns false, leaving `call` untouched, for a
// name that is not one of `call_names`.
bool serve(Updater& updater, std::string_view name, desktop::Invocation& call, EndLauncher end_launcher);

// The JSON text of one channel message.
[[nodiscard]] std::string event_message(const DownloadEvent& event);

// The updater's settings for this build, from the context's updater settings and version.
[[nodiscard]] Settings settings_from(const desktop::UpdaterSettings& updater, std::string current_version);

// The platform service "updater": when started it keeps an `Updater` for the context's settings
// in the application state; its calls (`call_names`) serve the page through it, and an install
// that needs the launcher gone ends the application.
[[nodiscard]] desktop::Service service();

}  // namespace updater
