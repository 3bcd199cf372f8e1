/*
 * Resolves a host with getaddrinfo, asking only for stream results. With numeric_v6 set, it
 * accepts only a numeric IPv6 literal. An EAI_SYSTEM failure is reported through
 * base::last_os_error, and other codes through their gai_strerror text. Once the call succeeds, a
 * unique_ptr frees the list, and entries that from_sockaddr does not convert are skipped.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include "launcher_core/sockaddr.h"

namespace launcher_core {

std::expected<std::vector<SocketAddress>, base::IoError> lookup_host(const std::string& host, bool numeric_v6) {
  addrinfo hints{};
  hints.ai_family = numeric_v6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numeric_v6 ? AI_NUMERICHOST : 0;
  addrinfo* list = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc == EAI_SYSTEM) return std::unexpected(base::last_os_error());
  if (rc != 0) return std::unexpected(base::IoError::custom(base::ErrorKind::Other, ::gai_strerror(rc)));
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, ::freeaddrinfo);

  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next)
    if (auto address = from_sockaddr(entry->ai_addr)) addresses.push_back(*address);
  return addresses;
}

}  // namespace launcher_core
