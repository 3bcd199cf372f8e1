#pragma once

namespace base::detail {

// Whether `testing::set_locks_unsupported` is set: the platform's lock then fails as unsupported.
[[nodiscard]] bool locks_unsupported();

}  // namespace base::detail
