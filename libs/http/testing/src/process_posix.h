#pragma once
// Starting the helper programs of the fixtures (openssl, nginx) without a shell.

#include <sys/types.h>

#include <string>
#include <vector>

namespace http_testing::detail {

// The program's process id, or -1; its standard streams go to /dev/null.
[[nodiscard]] pid_t spawn(const std::vector<std::string>& args);
// Runs the program to its end; true when it exited with 0.
[[nodiscard]] bool run(const std::vector<std::string>& args);

}  // namespace http_testing::detail
