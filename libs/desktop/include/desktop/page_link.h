#pragma once
// What the portable layer needs of one web view: a way to send replies and channel traffic to the
// page it shows. The GTK window implements it; tests implement it to record what the page gets.

#include <cstdint>
#include <string>

namespace desktop {

// Thread-safe: every member may be called from any thread. Implementations hand the data to the
// main thread and never block on the page. Calls after the page has gone are dropped.
class PageLink {
 public:
  virtual ~PageLink() = default;

  // The one reply to page call `call`: success with a JSON text, or failure with a JSON text.
  virtual void reply(std::uint64_t call, bool ok, std::string json) = 0;
  // Message number `index` (from 0, in send order) of channel `channel`, a JSON text.
  virtual void channel_message(std::uint32_t channel, std::uint64_t index, std::string json) = 0;
  // Channel `channel` has ended after `count` messages.
  virtual void channel_end(std::uint32_t channel, std::uint64_t count) = 0;
};

}  // namespace desktop
