#pragma once
// Calls commands the way the page does, without a window: each call gets an invocation built
// directly and a recording page of its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/invocation.h"
#include "desktop/serial_queue.h"
#include "desktop/task_runtime.h"
#include "desktop/testing.h"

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

class Harness {
 public:
  // Calls `name` with `payload`; the reply once it came, nullopt when the command was not known
  // (the dispatcher then sent nothing).
  std::optional<Reply> call(std::string name, desktop::Invocation::Payload payload,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The payload as JSON text.
  std::optional<Reply> call_json(std::string name, std::string_view payload = "{}",
                                 std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Channel `id` of the last call's page, once its end notice came (or as it is after `limit`).
  [[nodiscard]] ChannelLog channel(std::uint32_t id, std::chrono::milliseconds limit = std::chrono::seconds(30));

  desktop::AppState state;
  desktop::TaskRuntime runtime{2};
  desktop::SerialQueue commands;

 private:
  std::shared_ptr<desktop::RecordingPage> page_;
};

}  // namespace app::testing
