#pragma once
// How a window answers one call from its page; shared by every platform's window.

#include "desktop/builder.h"

namespace desktop {

// Main thread. "plugin:{service}|{call}" goes to that service's call handler once the page's
// permissions allow it, and is refused with a text naming it otherwise; any other name goes to the
// command handler, and one it does not know is answered "Command {name} not found".
void serve_call(App& app, Invocation call);

// Main thread. Page call `call`'s text (see call_text.h) served as above, its reply going to
// `page`; a text that names no command is answered "malformed command call".
void serve_page_call(App& app, std::shared_ptr<PageLink> page, std::uint64_t call, std::string_view text);

}  // namespace desktop
