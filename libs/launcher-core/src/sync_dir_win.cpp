#include "sync_dir.h"

namespace launcher_core::detail {

std::expected<void, base::IoError> sync_dir(const std::filesystem::path&) { return {}; }

}  // namespace launcher_core::detail
