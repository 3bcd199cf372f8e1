/*
 * Windows side of the single-instance test helpers. Command lines are measured in UTF-16 units
 * after quoting each argument. A name is squatted by creating the first instance of a named pipe.
 * The other-user helpers always report that they cannot be used here.
 */
#include <windows.h>

#include "base/utf8.h"
#include "child.h"
#include "test_support/command_line_win.h"

namespace test {

namespace {
std::wstring wide(const std::string& text) {
  std::u16string units = base::to_utf16(text);
  return {units.begin(), units.end()};
}
}  // namespace

std::vector<std::string> longest_arguments(const std::vector<std::string>& taken) {
  // The whole line: each argument quoted, one space between them, the NUL.
  std::size_t used = 1;
  for (const auto& arg : taken) used += test_support::quoted_argument(wide(arg)).size() + 1;
  std::string cjk;
  // Fills what is left below 32767 units, less four more, with one character of one UTF-16 unit
  // per step. The result is returned as a single argument.
  for (std::size_t i = used + 4; i < 32767; ++i) cjk += "\u6f22";  // one UTF-16 unit each
  return {cjk};
}

bool fits_command_line(const std::vector<std::string>& all) {
  std::size_t used = 1;
  for (const auto& arg : all) used += test_support::quoted_argument(wide(arg)).size() + 1;
  // Each argument counts its quoted length plus one separator; the line starts at 1 for the NUL.
  return used <= 32767;
}

std::shared_ptr<void> squat(const std::string& name) {
  HANDLE pipe = CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  return std::shared_ptr<void>(nullptr, [pipe](void*) {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  });
}

bool give_to_another_user(const std::string&) { return false; }

bool can_act_as_another_user() { return false; }

int as_another_user(int (*)(const char*), const char*) { return -1; }

}  // namespace test
