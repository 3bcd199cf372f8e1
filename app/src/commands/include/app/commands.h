#pragma once
// The command bridge's native side: the page's 21 commands.

#include "desktop/invocation.h"

namespace app {

// Serves `call` when its name is exactly one of the 21 command names and returns true at once:
// every command but `patch_install` moves `call` to the call's command thread, where the commands
// run one after another in arrival order, each reading its arguments (the first that cannot be
// read is the reply), running its body and replying; `patch_install` moves `call` into a task of
// its runtime and replies when the install ends. Any other name returns false and leaves `call`
// untouched, for the layer's "Command {} not found". Main thread; the configuration store is
// looked up in the call's state each time.
[[nodiscard]] bool handle_invoke(desktop::Invocation& call);

}  // namespace app
