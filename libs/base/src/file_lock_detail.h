#pragma once

#include "base/io_error.h"

namespace base::detail {

// Whether `testing::set_locks_unsupported` is set: the platform's lock then fails as unsupported.
[[nodiscard]] bool locks_unsupported();

// Whether `testing::set_passing_failures` has a failure left for this opening of a lock file, which
// then fails with the platform's passing error; takes it.
[[nodiscard]] bool passing_failure();

// Whether an error of `FileLock::try_lock` may pass within moments, such as another program's
// opening without sharing: `lock_within` tries again then.
[[nodiscard]] bool passes(const IoError& error);

}  // namespace base::detail
