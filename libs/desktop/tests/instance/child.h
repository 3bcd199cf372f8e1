#pragma once
// What the single-instance tests need of other processes: a second start (`Child`), the longest
// command line, something squatting the instance name, another user.

#include <memory>
#include <string>
#include <vector>

#include "test_support/process.h"

namespace test {

// Arguments that, after `taken` (the program and its first arguments), fill about all of the
// longest command line the system starts a program with (Linux: the kernel's argument space with
// this environment; Windows: 32,767 UTF-16 units, here in CJK characters).
std::vector<std::string> longest_arguments(const std::vector<std::string>& taken);

// Whether a program with these arguments (the program first) fits the system's command line.
bool fits_command_line(const std::vector<std::string>& all);

// Puts something under the instance name `name` that is no live holder (a pipe of its own on
// Windows, a plain file on POSIX), for as long as the result lives.
std::shared_ptr<void> squat(const std::string& name);

// Makes `path` another user's (POSIX root: chown to nobody); false where that cannot be done.
bool give_to_another_user(const std::string& path);

// True when this process may start processes as another user (POSIX root).
bool can_act_as_another_user();
// In a child process run as another user: `attempt`'s result, or -1 when that cannot be done here.
int as_another_user(int (*attempt)(const char* path), const char* path);

using Child = test_support::Process;

}  // namespace test
