#pragma once
// The executable's start: assemble the desktop application and run it.

namespace app {

// Registers the services, the setup hook and the command handler, builds the context on a thread
// with an 8 MiB stack, builds the application and runs its event loop. Ends the process: with the
// event loop's code when the window closes, with 101 after writing the reason to standard error
// when start-up fails.
[[noreturn]] void run();

}  // namespace app
