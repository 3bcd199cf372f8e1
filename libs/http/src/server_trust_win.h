#pragma once
// The server's certificate checked by our own code, since WinHTTP would check it against the
// system's store: the chain is built by an exclusive-root chain engine over the built-in roots
// (and the caller's extra authority), then the SSL policy checks it for the host name.

#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>
#include <string_view>

namespace http::detail {

// Null when the certificate of `request`'s connection, whose handshake is done, is trusted for
// `host` (a name or an IP address without brackets); else why not, for the error's cause.
[[nodiscard]] std::optional<std::string> check_server_certificate(HINTERNET request, std::string_view host,
                                                                  std::string_view extra_ca_pem);

}  // namespace http::detail
