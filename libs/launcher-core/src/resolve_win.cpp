/*
 * Resolves a host on Windows with GetAddrInfoW, after converting the UTF-8 host to UTF-16. Winsock
 * is started for the duration of each call. Failures become OS errors from the returned code.
 * Entries that from_sockaddr converts are collected in list order, and the list is freed when the
 * call returns.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>

#include "base/utf8.h"
#include "launcher_core/sockaddr.h"

namespace launcher_core {
namespace {

// Winsock must be started before any resolver call; the count is per call, so nothing leaks.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data;
    // When startup fails, started_ stays false and no cleanup is called, so WSAStartup and
    // WSACleanup calls stay paired. The lookup still runs and reports its own error.
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (started_) ::WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

 private:
  bool started_ = false;
};

}  // namespace

std::expected<std::vector<SocketAddress>, base::IoError> lookup_host(const std::string& host, bool numeric_v6) {
  WinsockSession session;
  ADDRINFOW hints{};
  hints.ai_family = numeric_v6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numeric_v6 ? AI_NUMERICHOST : 0;
  std::u16string wide = base::to_utf16(host);
  ADDRINFOW* list = nullptr;
  int rc = ::GetAddrInfoW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr, &hints, &list);
  if (rc != 0) return std::unexpected(base::IoError::from_os(rc));
  std::unique_ptr<ADDRINFOW, decltype(&::FreeAddrInfoW)> owner(list, ::FreeAddrInfoW);

  std::vector<SocketAddress> addresses;
  for (const ADDRINFOW* entry = list; entry != nullptr; entry = entry->ai_next)
    if (auto address = from_sockaddr(entry->ai_addr)) addresses.push_back(*address);
  return addresses;
}

}  // namespace launcher_core
