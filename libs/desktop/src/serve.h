#pragma once
// How a window answers one call from its page; shared by every platform's window.

#include "desktop/builder.h"

namespace desktop {

// Main thread. "plugin:{service}|{call}" goes to that service's call handler once the page's
// permissions allow it, and is refused with a text naming it otherwise; any other name goes to the
// command handler, and one it does not know is answered "Command {name} not found".
void serve_call(App& app, Invocation call);

}  // namespace desktop
