#pragma once
// The one place where command results become replies: values as compact JSON, errors as their
// display text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "args.h"
#include "desktop/invocation.h"
#include "json/write.h"

namespace app {

template <class T>
[[nodiscard]] std::string reply_json(const T& value) {
  return json::write(value);
}

[[nodiscard]] inline std::string reply_json(const std::optional<std::uint64_t>& value) {
  return value ? json::write(*value) : "null";
}

[[nodiscard]] inline const std::string& error_text(const std::string& text) { return text; }

template <class E>
[[nodiscard]] std::string error_text(const E& error) {
  return to_string(error);
}

template <class T, class E>
void reply(desktop::Invocation& call, const std::expected<T, E>& result) {
  if (!result) return std::move(call).reject(error_text(result.error()));
  if constexpr (std::is_void_v<T>) {
    std::move(call).resolve("null");
  } else {
    std::move(call).resolve(reply_json(*result));
  }
}

// A body that never fails.
template <class T>
void reply(desktop::Invocation& call, const T& value) {
  std::move(call).resolve(reply_json(value));
}

// Reads the arguments in order, then runs `body` with them and replies its result.
template <class Body, class... Readers>
void serve(desktop::Invocation& call, const Body& body, const Readers&... readers) {
  auto values = args::read_all(call, readers...);
  if (!values) return std::move(call).reject(values.error());
  reply(call, std::apply(body, std::move(*values)));
}

}  // namespace app
