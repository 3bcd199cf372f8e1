#pragma once
// The argument readers of the commands. Each reads one argument of a call and gives either its
// value or the whole failure reply text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "desktop/channel.h"
#include "desktop/invocation.h"
#include "launcher_core/store.h"

namespace app::args {

template <class T>
using Read = std::expected<T, std::string>;

// The `ConfigStore` of the application state, under the key `manager`.
struct Store {
  using Value = std::reference_wrapper<const launcher_core::ConfigStore>;
  [[nodiscard]] Read<Value> read(const desktop::Invocation& call) const;
};

struct Text {
  using Value = std::string;
  std::string_view key;
  [[nodiscard]] Read<Value> read(const desktop::Invocation& call) const;
};

struct Bool {
  using Value = bool;
  std::string_view key;
  [[nodiscard]] Read<Value> read(const desktop::Invocation& call) const;
};

struct U16 {
  using Value = std::uint16_t;
  std::string_view key;
  [[nodiscard]] Read<Value> read(const desktop::Invocation& call) const;
};

struct U64 {
  using Value = std::uint64_t;
  std::string_view key;
  [[nodiscard]] Read<Value> read(const desktop::Invocation& call) const;
};

struct Texts {
  using Value = std::vector<std::string>;
  std::string_view key;
  [[nodiscard]] Read<Value> read(const desktop::Invocation& call) const;
};

// A page-side channel named "__CHANNEL__:{id}", bound to the calling page.
struct ChannelArg {
  using Value = desktop::Channel;
  std::string_view key;
  [[nodiscard]] Read<Value> read(const desktop::Invocation& call) const;
};

// Reads the arguments one at a time in the given order; the first failure ends the reading.
template <class... Readers>
[[nodiscard]] Read<std::tuple<typename Readers::Value...>> read_all(const desktop::Invocation& call,
                                                                   const Readers&... readers) {
  std::tuple<std::optional<typename Readers::Value>...> slots;
  std::string failure;
  auto read_one = [&](const auto& reader, auto& slot) {
    auto value = reader.read(call);
    if (!value) {
      failure = std::move(value.error());
      return false;
    }
    slot.emplace(std::move(*value));
    return true;
  };
  auto all = std::forward_as_tuple(readers...);
  bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (read_one(std::get<I>(all), std::get<I>(slots)) && ...);
  }(std::index_sequence_for<Readers...>{});
  if (!complete) return std::unexpected(std::move(failure));
  return std::apply([](auto&... slot) { return std::tuple(std::move(*slot)...); }, slots);
}

}  // namespace app::args
