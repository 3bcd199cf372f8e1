#pragma once
// Work run one piece after another, in the order posted, on one thread of its own: the command
// thread, where the page's synchronous commands run so that the window's thread never waits.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace desktop {

// Thread-safe: `post` may be called from any thread, also from inside posted work. Destruction
// drops the work that has not started (and what is posted meanwhile) and waits for the piece that
// runs; a program that must not wait on a piece stuck on the network ends its process instead of
// destroying the queue. An exception escaping a piece ends that piece only: it is dropped, and
// what it held (a call it would have answered) is released.
class SerialQueue {
 public:
  // `prepare` runs first on the queue's thread (a platform's per-thread set-up).
  explicit SerialQueue(std::move_only_function<void()> prepare = {});
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;
  ~SerialQueue();

  void post(std::move_only_function<void()> work);

  // Waits until every piece posted so far, and what they post meanwhile, has run, or `bound` has
  // passed; true when nothing is left. Not from the queue's own thread.
  bool finish(std::chrono::milliseconds bound);

 private:
  void serve(std::move_only_function<void()> prepare);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;  // nothing queued and nothing running
  std::deque<std::move_only_function<void()>> work_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is in place
};

}  // namespace desktop
