/*
 * POSIX versions of the test helpers. The file lock works through permission bits, the test server
 * is HTTPS with a certificate authority made for the test, and symbolic links are made and
 * inspected without following them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "http_testing/certificates.h"
#include "support.h"

namespace patcher::testing {

// Mode 0 takes away every permission, so later opens by non-root users fail.
FileLock::FileLock(const std::filesystem::path& path) : path_(path) { ::chmod(path.c_str(), 0); }

std::expected<TestServer, std::string> start_server(const std::filesystem::path& certificate_dir) {
  auto certificates = http_testing::make_certificates(certificate_dir);
  if (!certificates) return std::unexpected(certificates.error());
  auto server = http_testing::Server::start_tls(*certificates);
  if (!server) return std::unexpected(server.error());
  // The client options trust exactly the authority whose certificates the server presents.
  return TestServer{std::move(*server), http::Options{.extra_ca_pem = certificates->ca_pem}};
}

// Restores 0644 rather than the file's earlier mode.
FileLock::~FileLock() { ::chmod(path_.c_str(), 0644); }

// Unlike on Windows, a POSIX symlink needs no folder flag, so `folder` is ignored.
bool make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat info{};
  // lstat describes the entry itself, so a dangling link still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_link(const std::filesystem::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace patcher::testing
