#include "desktop/serial_queue.h"

#include <utility>

namespace desktop {

SerialQueue::SerialQueue(std::move_only_function<void()> prepare)
    : thread_([this](std::move_only_function<void()> prepare) { serve(std::move(prepare)); }, std::move(prepare)) {}

SerialQueue::~SerialQueue() {
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
    dropped.swap(work_);
  }
  ready_.notify_one();
  thread_.join();
  // Released only now: what never started may reply or post, and the thread is gone.
}

void SerialQueue::post(std::move_only_function<void()> work) {
  {
    std::scoped_lock lock(mutex_);
    if (stopping_) return;
    work_.push_back(std::move(work));
  }
  ready_.notify_one();
}

bool SerialQueue::finish(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, bound, [&] { return work_.empty() && !running_; });
}

// The stop flag is read under the queue's own lock, so the wake-up that ends the thread cannot
// be missed (a stop_token wait on condition_variable_any hung the destructor under Wine).
void SerialQueue::serve(std::move_only_function<void()> prepare) {
  if (prepare) prepare();
  while (true) {
    std::move_only_function<void()> next;
    {
      std::unique_lock lock(mutex_);
      running_ = false;
      if (work_.empty()) idle_.notify_all();
      ready_.wait(lock, [&] { return stopping_ || !work_.empty(); });
      if (stopping_) return;
      next = std::move(work_.front());
      work_.pop_front();
      running_ = true;
    }
    try {
      next();
    } catch (...) {
      // The thread outlives a failed piece; releasing the piece answers what it held.
    }
    next = nullptr;  // released before the queue counts as idle
  }
}

}  // namespace desktop
