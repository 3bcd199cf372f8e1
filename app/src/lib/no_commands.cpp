// Until the command dispatcher exists no name is a command, and the layer answers
// "Command {} not found".
#include "handle_invoke.h"

namespace app {

bool handle_invoke(desktop::Invocation&) { return false; }

}  // namespace app
