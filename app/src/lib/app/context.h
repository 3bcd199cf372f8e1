#pragma once
// The application's build-time settings.

#include "desktop/context.h"

namespace app {

// Exactly what every page file is served under.
inline constexpr char content_security_policy[] =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self' http: https:";

// Identity, the window "main", the policy, the self-updater's settings, the page's permissions,
// the icon and the embedded page files. Thread-safe; it only reads data compiled in.
[[nodiscard]] desktop::Context make_context();

}  // namespace app
