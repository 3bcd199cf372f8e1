// The Windows test server: no cpp-httplib build exists for mingw here, so a small HTTP/1.1 server
// of our own on the raw server answers one request per connection. Plain HTTP only.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "http_testing/raw_server.h"
#include "server_impl.h"

namespace http_testing {
namespace {

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Decodes percent escapes for the path. In "/a%20b" the % is followed by two hex digits, so %20
// becomes a space, giving "/a b". A % not followed by two hex digits is copied unchanged.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Reads the method and target from the first line and takes the path as the decoded target up to
// any '?'. Each later line that has a colon is stored as a header, with a lowercased name and
// leading blanks trimmed from the value. Lines without a colon are skipped.
Request parse_head(std::string_view head) {
  Request request;
  std::istringstream lines{std::string(head)};
  std::string line;
  std::getline(lines, line);
  std::istringstream request_line(line);
  std::string method;
  request_line >> method >> request.target;
  request.path = percent_decode(request.target.substr(0, request.target.find('?')));
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    request.headers.emplace(lower(line.substr(0, colon)), value);
  }
  return request;
}

// Always declares Content-Length and Connection: close. The client thus reads a body of known size
// and is told not to keep the connection, which matches RawServer serving one request per
// connection.
std::string serialize(const Reply& reply) {
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n";
  out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  return out + "\r\n" + reply.body;
}

class RawListener final : public Listener {
 public:
  explicit RawListener(RawServer server) : server_(std::move(server)) {}
  std::uint16_t port() const override { return server_.port(); }
  void stop() override { server_.stop(); }

 private:
  RawServer server_;
};

}  // namespace

std::expected<std::unique_ptr<Listener>, std::string> listen(Router& router, const Certificates* tls) {
  if (tls) return std::unexpected("the Windows test server speaks plain HTTP only");
  auto server = RawServer::start([&router](std::string_view head) {
    // Capturing the router by reference relies on it outliving the listener, which Server::Impl's
    // member order provides.
    return RawReply{.bytes = serialize(router.serve(parse_head(head)))};
  });
  if (!server) return std::unexpected(server.error());
  return std::make_unique<RawListener>(std::move(*server));
}

}  // namespace http_testing
