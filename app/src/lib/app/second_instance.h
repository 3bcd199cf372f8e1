#pragma once
// What the running launcher does when the program is started again.

#include <string>
#include <vector>

#include "desktop/builder.h"

namespace app {

// Main thread, called by the single-instance guard with the later start's arguments and working
// directory, which the launcher does not use. Un-minimises the window "main" and brings it to the
// front; without that window it does nothing. Never fails.
void on_second_instance(desktop::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace app
