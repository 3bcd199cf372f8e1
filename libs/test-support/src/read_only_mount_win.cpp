/*
 * Without mount namespaces on Windows, make and prepare always fail, so unwritable falls back to
 * permissions.
 */
#include "test_support/read_only_mount.h"

namespace test_support {

std::expected<ReadOnlyMount, std::string> ReadOnlyMount::make(const std::filesystem::path&) {
  return std::unexpected("no mount namespaces on Windows");
}

std::expected<void, std::string> ReadOnlyMount::prepare() { return std::unexpected("no mount namespaces on Windows"); }

ReadOnlyMount::~ReadOnlyMount() = default;

}  // namespace test_support
