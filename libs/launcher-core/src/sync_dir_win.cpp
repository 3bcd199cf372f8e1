/*
 * The Windows form of sync_dir, which has nothing to flush.
 */
#include "sync_dir.h"

namespace launcher_core::detail {

void sync_dir(const std::filesystem::path&) {}

}  // namespace launcher_core::detail
