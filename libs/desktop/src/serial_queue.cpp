#include "desktop/serial_queue.h"

#include <utility>

namespace desktop {

SerialQueue::SerialQueue(std::move_only_function<void()> prepare)
    : thread_([this](std::stop_token stop, std::move_only_function<void()> prepare) {
        serve(std::move(stop), std::move(prepare));
      }, std::move(prepare)) {}

SerialQueue::~SerialQueue() {
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::scoped_lock lock(mutex_);
    dropped.swap(work_);
  }
  thread_.request_stop();
  thread_.join();
  // Released only now: what never started may reply or post, and the thread is gone.
}

void SerialQueue::post(std::move_only_function<void()> work) {
  {
    std::scoped_lock lock(mutex_);
    work_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void SerialQueue::serve(std::stop_token stop, std::move_only_function<void()> prepare) {
  if (prepare) prepare();
  while (true) {
    std::move_only_function<void()> next;
    {
      std::unique_lock lock(mutex_);
      if (!ready_.wait(lock, stop, [&] { return !work_.empty(); })) return;
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
  }
}

}  // namespace desktop
