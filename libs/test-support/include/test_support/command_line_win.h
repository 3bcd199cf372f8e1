#pragma once
// Windows only: the command line of a process a test starts.

#include <string>

namespace test_support {

// One argument quoted the way CommandLineToArgvW reads it back.
[[nodiscard]] std::wstring quoted_argument(const std::wstring& arg);

}  // namespace test_support
