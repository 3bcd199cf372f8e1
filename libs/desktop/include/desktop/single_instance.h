#pragma once
// The single-instance guard: the first start of the program per user and session keeps running;
// a later start hands its arguments and working directory to it and ends.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "desktop/builder.h"

namespace desktop {

// Called on the main thread of the running instance, once per later start.
using SecondInstanceCallback =
    std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;

// The service "single-instance"; register it first. Its start decides: in the first process it
// listens (on a thread of its own, serving each peer on its own thread within 2 s) under a name
// derived from `Identity::identifier` that no other user can take (Linux: a socket file in a
// folder only the user may enter, under $XDG_RUNTIME_DIR or the user's cache folder, keyed by the
// display; Windows: a session-local mutex and a pipe open to the user alone, keyed by the session
// and the user's SID), accepting hand-overs only from processes of the same user. In a later
// process it hands over (arguments past a 1 MiB message left out) and ends the process with exit
// code 0 before any other service starts. A running instance that does not take the hand-over
// within `patience` fails the build with a text saying so. Where the name cannot be had at all
// (Linux: the folder cannot be made or is not the user's alone, or holds no socket or lock) the
// start runs on without hand-overs and says why in one line on standard error. The name is
// released when the application exits (so that a restart is not handed back to the process that
// is ending).
[[nodiscard]] Service single_instance(SecondInstanceCallback callback,
                                      std::chrono::milliseconds patience = std::chrono::seconds(5));

}  // namespace desktop
