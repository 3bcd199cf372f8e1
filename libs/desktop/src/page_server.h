#pragma once
// Answers the web view's requests for the app's own origin from the embedded page files.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/context.h"

namespace desktop {

class PageServer {
 public:
  // Our pages live at "vexmoor://localhost/…": a host gives the scheme a proper origin.
  static constexpr char scheme[] = "vexmoor";

  explicit PageServer(const Context& context) : context_(context) {}

  struct Response {
    int status = 200;
    std::string mime;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };

  [[nodiscard]] static std::string origin() { return std::string(scheme) + "://localhost"; }
  // True for an address of our origin ("vexmoor://localhost" followed by nothing, "/", "?" or "#").
  [[nodiscard]] static bool owns(std::string_view uri);
  // The embedded file for `uri`, decompressed, with the content security policy; "/" serves the
  // window's page. Unknown paths get 404, other origins 403.
  [[nodiscard]] Response respond(std::string_view uri) const;

 private:
  const Context& context_;
};

}  // namespace desktop
