#pragma once
// A channel streams JSON messages from native code to a handler on the page.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/page_link.h"

namespace desktop {

// The text the page passed was not "__CHANNEL__:" followed by a u32 in decimal.
struct ChannelError {
  std::string value;  // the text as received
};

// "invalid channel value `{value}`, expected a string in the `__CHANNEL__:ID` format"
[[nodiscard]] std::string to_string(const ChannelError& error);

// Reads "__CHANNEL__:{id}": exactly that prefix, then decimal digits with an optional leading
// '+', fitting in 32 unsigned bits; nothing before or after.
[[nodiscard]] std::expected<std::uint32_t, ChannelError> parse_channel_id(std::string_view text);

// A handle on one page-side channel. Copies share the channel: `send` is thread-safe, messages
// are numbered from 0 in the order the sends happen, and when the last copy is destroyed the
// page gets the end notice with the count of messages sent.
class Channel {
 public:
  Channel(std::uint32_t id, std::shared_ptr<PageLink> page);

  [[nodiscard]] std::uint32_t id() const;
  // Queues one JSON text for the page and returns at once; never waits for the page.
  void send(std::string json) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace desktop
