#pragma once
// The command handler `run` registers: app/src/commands when it is built, else no_commands.cpp.

#include "desktop/invocation.h"

namespace app {

bool handle_invoke(desktop::Invocation& call);

}  // namespace app
