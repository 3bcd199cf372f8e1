#pragma once
// For tests of code built on the portable layer: a page that records what it receives, and a
// way to make an Invocation without a window.
//
//   auto page = std::make_shared<desktop::RecordingPage>();
//   desktop::AppState state;
//   desktop::TaskRuntime runtime(2);
//   auto call = desktop::make_invocation("get_state", json::parse("{}").value(), page, state, runtime);
//   handle_invoke(call);
//   auto reply = page->wait_reply();   // {ok, json}

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/invocation.h"
#include "desktop/page_link.h"

namespace desktop {

class RecordingPage : public PageLink {
 public:
  struct Reply {
    std::uint64_t call = 0;
    bool ok = false;
    std::string json;
  };
  struct Message {
    std::uint32_t channel = 0;
    std::uint64_t index = 0;
    std::string json;
  };
  struct End {
    std::uint32_t channel = 0;
    std::uint64_t count = 0;
  };

  void reply(std::uint64_t call, bool ok, std::string json) override {
    push([&] { replies_.push_back({call, ok, std::move(json)}); });
  }
  void channel_message(std::uint32_t channel, std::uint64_t index, std::string json) override {
    push([&] { messages_.push_back({channel, index, std::move(json)}); });
  }
  void channel_end(std::uint32_t channel, std::uint64_t count) override {
    push([&] { ends_.push_back({channel, count}); });
  }

  [[nodiscard]] std::vector<Reply> replies() const { return locked(replies_); }
  [[nodiscard]] std::vector<Message> messages() const { return locked(messages_); }
  [[nodiscard]] std::vector<End> ends() const { return locked(ends_); }

  // The first reply, waiting for it up to `timeout`.
  [[nodiscard]] std::optional<Reply> wait_reply(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !replies_.empty(); })) return std::nullopt;
    return replies_.front();
  }
  // Waits until `count` replies have arrived.
  bool wait_replies(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return replies_.size() >= count; });
  }
  // Waits until `count` channel ends have arrived.
  bool wait_ends(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ends_.size() >= count; });
  }

 private:
  template <class F>
  void push(F&& f) {
    {
      std::scoped_lock lock(mutex_);
      f();
    }
    changed_.notify_all();
  }
  template <class T>
  std::vector<T> locked(const std::vector<T>& v) const {
    std::scoped_lock lock(mutex_);
    return v;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reply> replies_;
  std::vector<Message> messages_;
  std::vector<End> ends_;
};

inline Invocation make_invocation(std::string command, Invocation::Payload payload,
                                  std::shared_ptr<PageLink> page, AppState& state, TaskRuntime& runtime,
                                  std::uint64_t call = 1, SerialQueue* commands = nullptr) {
  return Invocation(std::move(command), std::move(payload), {std::move(page), call, &state, &runtime, commands});
}

}  // namespace desktop
