#pragma once
// What goes to the page: replies and channel traffic, posted from any thread and handed to the
// window's thread in batches, so a flood of channel messages costs one wake-up per batch. Each
// window shell owns one and only says how to run work on its main loop and what to do with a
// batch.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "desktop/page_link.h"

namespace desktop {

class Outbox : public PageLink, public std::enable_shared_from_this<Outbox> {
 public:
  struct Reply {
    std::uint64_t call;
    bool ok;
    std::string json;
  };
  struct Message {
    std::uint32_t channel;
    std::uint64_t index;
    std::string json;
  };
  struct End {
    std::uint32_t channel;
    std::uint64_t count;
  };
  using Item = std::variant<Reply, Message, End>;
  // Runs the work once on the main loop, from any thread.
  using Schedule = std::function<void(std::move_only_function<void()>)>;
  // Main thread: the items posted since the last batch, in posting order.
  using Deliver = std::function<void(std::vector<Item>)>;

  // Made with std::make_shared: a scheduled drain holds the outbox.
  Outbox(Schedule schedule, Deliver deliver);

  // Thread-safe (PageLink).
  void reply(std::uint64_t call, bool ok, std::string json) override;
  void channel_message(std::uint32_t channel, std::uint64_t index, std::string json) override;
  void channel_end(std::uint32_t channel, std::uint64_t count) override;

  // Main thread: the page is going; what is queued and what comes later is dropped.
  void close();

 private:
  void post(Item item);
  void drain();

  Schedule schedule_;
  Deliver deliver_;
  std::mutex mutex_;
  std::vector<Item> items_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace desktop
