#pragma once
// Calls commands the way the page does, without a window: invocations built directly, replies and
// channel traffic recorded by a page stand-in.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/invocation.h"
#include "desktop/page_link.h"
#include "desktop/task_runtime.h"

namespace app::testing {

struct Reply {
  bool ok = false;
  std::string json;
  friend bool operator==(const Reply&, const Reply&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Reply& r) {
    return out << (r.ok ? "ok " : "error ") << r.json;
  }
};

// Success with this JSON text.
[[nodiscard]] Reply ok(std::string json);
// Failure with this error text (sent as a JSON string).
[[nodiscard]] Reply error(std::string_view text);

// The error text of a failure reply; "<no failure>" for anything else.
[[nodiscard]] std::string failure_text(const std::optional<Reply>& reply);

struct ChannelLog {
  std::vector<std::string> messages;  // in index order
  std::optional<std::uint64_t> end;   // the count the end notice carried
};

class RecordingPage : public desktop::PageLink {
 public:
  void reply(std::uint64_t call, bool ok, std::string json) override;
  void channel_message(std::uint32_t channel, std::uint64_t index, std::string json) override;
  void channel_end(std::uint32_t channel, std::uint64_t count) override;

  // The reply of `call` once it came, or nullopt after `limit`.
  [[nodiscard]] std::optional<Reply> wait_reply(std::uint64_t call, std::chrono::milliseconds limit);
  [[nodiscard]] bool has_reply(std::uint64_t call) const;
  // The channel's traffic once its end notice came (or as it is after `limit`).
  [[nodiscard]] ChannelLog wait_end(std::uint32_t channel, std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, Reply> replies_;
  std::map<std::uint32_t, ChannelLog> channels_;
};

class Harness {
 public:
  Harness();
  // Calls `name` with `payload`; the reply once it came, nullopt when the command was not known
  // (the page then got nothing from us).
  std::optional<Reply> call(std::string name, desktop::Invocation::Payload payload,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The payload as JSON text (parsed first).
  std::optional<Reply> call_json(std::string name, std::string_view payload = "{}",
                                 std::chrono::milliseconds limit = std::chrono::seconds(30));

  std::shared_ptr<RecordingPage> page;
  desktop::AppState state;
  desktop::TaskRuntime runtime{2};

 private:
  std::uint64_t next_call_ = 1;
};

}  // namespace app::testing
