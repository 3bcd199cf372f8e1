#pragma once
// nginx (nginx-light) on a loopback port, serving a folder of the test's, for the real-server road
// (Linux only). Its configuration, logs and temporary files live in a folder of its own that is
// removed when it stops.
//
//   test_support::TempDir root;                       // files to serve
//   auto nginx = http_testing::Nginx::start({.root = root.path(),
//                                            .tls = &*certificates,     // optional: HTTPS
//                                            .locations = "location = /old { return 301 /new; }"});
//   ASSERT_TRUE(nginx) << nginx.error();
//   http::get(nginx->url("/new"), options);

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace http_testing {

struct Certificates;

struct NginxConfig {
  std::filesystem::path root = {};   // served as the document root
  const Certificates* tls = nullptr;  // HTTPS with these certificates when given
  std::string locations = {};         // more directives inside the server block
};

class Nginx {
 public:
  [[nodiscard]] static std::expected<Nginx, std::string> start(const NginxConfig& config);

  Nginx(Nginx&&) noexcept;
  Nginx& operator=(Nginx&&) noexcept;
  ~Nginx();

  [[nodiscard]] std::uint16_t port() const;
  // "{scheme}://127.0.0.1:{port}{path}"
  [[nodiscard]] std::string url(std::string_view path = "/") const;
  // Ends nginx and waits for it; safe to call twice.
  void stop();

  struct Impl;

 private:
  explicit Nginx(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace http_testing
