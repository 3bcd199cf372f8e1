/*
 * Maps addresses under the app's own origin to embedded, Brotli-compressed files and answers each
 * one with its decompressed body, its type and the content security policy. respond checks the
 * origin with owns, strips any query and fragment, looks the path up in the context and then
 * decompresses the file.
 */
#include "page_server.h"

#include <brotli/decode.h>

#include <cstdint>
#include <optional>

namespace desktop {

namespace {

std::optional<std::string> decompress(std::span<const std::uint8_t> packed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = packed.data();
  std::size_t available_in = packed.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Decodes in rounds: each round grows the output by the larger of four times the input size and
  // 64 KiB, and the decoder writes into that tail. A 100 KiB input grows it by 400 KiB each time;
  // a 1 KiB input grows it by 64 KiB.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t done = out.size();
    out.resize(done + std::max<std::size_t>(packed.size() * 4, 64 * 1024));
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + done);
    std::size_t available_out = out.size() - done;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // Trims off the part of the tail that the decoder left unwritten, so `out` holds only decoded
    // bytes.
    out.resize(out.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // The whole input is passed in at once, so "needs more input" means the data is truncated and
  // fails the same way a decode error does.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace

bool PageServer::owns(std::string_view uri) {
  std::string base = origin();
  if (!uri.starts_with(base)) return false;
  std::string_view rest = uri.substr(base.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

PageServer::Response PageServer::respond(std::string_view uri) const {
  Response response;
  response.mime = "text/plain";
  // Set before any check, so the 403, 404 and 500 replies also carry the policy, as text/plain
  // with an empty body.
  response.headers.emplace_back("Content-Security-Policy", context_.content_security_policy);
  if (!owns(uri)) {
    response.status = 403;
    return response;
  }
  std::string_view path = uri.substr(origin().size());
  path = path.substr(0, path.find_first_of("?#"));
  std::string wanted = path.empty() || path == "/" ? "/" + context_.window.page : std::string(path);
  const EmbeddedFile* file = context_.find_file(wanted);
  if (!file) {
    response.status = 404;
    return response;
  }
  auto body = decompress(file->brotli);
  if (!body) {
    response.status = 500;
    return response;
  }
  response.mime = file->mime;
  response.body = std::move(*body);
  return response;
}

}  // namespace desktop
