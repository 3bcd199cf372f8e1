/*
 * Queues page-bound items under a lock and asks the main loop for one drain per batch. The drain
 * takes the whole queue and delivers it, while close discards the queue and turns away later
 * posts.
 */
#include "outbox.h"

#include <utility>

namespace desktop {

Outbox::Outbox(Schedule schedule, Deliver deliver) : schedule_(std::move(schedule)), deliver_(std::move(deliver)) {}

void Outbox::reply(std::uint64_t call, bool ok, std::string json) { post(Reply{call, ok, std::move(json)}); }

void Outbox::channel_message(std::uint32_t channel, std::uint64_t index, std::string json) {
  post(Message{channel, index, std::move(json)});
}

void Outbox::channel_end(std::uint32_t channel, std::uint64_t count) { post(End{channel, count}); }

void Outbox::close() {
  std::scoped_lock lock(mutex_);
  closed_ = true;
  items_.clear();
}

void Outbox::post(Item item) {
  {
    std::scoped_lock lock(mutex_);
    if (closed_) return;
    items_.push_back(std::move(item));
    // Only the post that finds no drain pending schedules one, and later posts join that batch.
    if (std::exchange(scheduled_, true)) return;
  }
  schedule_([self = shared_from_this()] { self->drain(); });
}

void Outbox::drain() {
  std::vector<Item> items;
  {
    std::scoped_lock lock(mutex_);
    scheduled_ = false;
    if (closed_) return;
    items.swap(items_);
  }
  deliver_(std::move(items));
}

}  // namespace desktop
