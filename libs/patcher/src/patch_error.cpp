/*
 * Turns a PatchError into one line of text by visiting whichever alternative it holds. File-system
 * errors name the path, HTTP errors the address, JSON errors the manifest, and hash mismatches
 * both digests as given.
 */
#include "patcher/patch_error.h"

#include "base/path_text.h"

namespace patcher {
namespace {

struct Display {
  std::string operator()(const PatchError::Io& e) const {
    return "io error at " + base::path_text(e.path) + ": " + base::to_string(e.source);
  }
  std::string operator()(const PatchError::Http& e) const {
    return "http error fetching " + e.url + ": " + fmt_http_error_source(e.source);
  }
  std::string operator()(const PatchError::Json& e) const { return "manifest json error: " + json::to_string(e.error); }
  std::string operator()(const PatchError::HashMismatch& e) const {
    return "hash mismatch for " + e.path + ": manifest says " + e.expected + ", downloaded file hashes to " + e.actual;
  }
};

}  // namespace

std::string fmt_patch_error(const PatchError& error) { return std::visit(Display{}, error.value); }

// The same text follows the address in an Http error's message.
std::string fmt_http_error_source(const http::Error& error) { return http::to_string(error); }

}  // namespace patcher
