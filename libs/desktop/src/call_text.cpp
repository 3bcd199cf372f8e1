/*
 * Turns the page's call text into a command name and payload: the text is parsed as JSON, a text
 * "cmd" is required, then "raw" is read as a byte list or else "args" is taken as it stands.
 */
#include "call_text.h"

#include <variant>

namespace desktop {

namespace {

Invocation::Bytes read_bytes(const json::Value& raw) {
  Invocation::Bytes bytes;
  const auto* list = std::get_if<json::Value::Array>(&raw.data);
  if (!list) return bytes;
  for (const auto& item : *list) {
    // Only unsigned whole numbers count, and the cast keeps the low byte, so 300 becomes 44.
    if (const auto* byte = std::get_if<std::uint64_t>(&item.data)) bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

}  // namespace

std::optional<CallText> read_call_text(std::string_view text) {
  auto parsed = json::parse(text);
  const json::Value* name = parsed ? parsed->find("cmd") : nullptr;
  auto command = name ? json::as_string(*name) : std::unexpected(json::ValueError{});
  if (!command) return std::nullopt;
  CallText call{std::move(*command), json::Value{}};
  if (const json::Value* raw = parsed->find("raw")) {
    call.payload = read_bytes(*raw);
  } else if (const json::Value* args = parsed->find("args")) {
    call.payload = *args;
  }
  return call;
}

}  // namespace desktop
