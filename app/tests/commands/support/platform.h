#pragma once

namespace app::testing {

// True in the Windows build, where the Windows-only operations work.
[[nodiscard]] bool on_windows();

}  // namespace app::testing
