#pragma once
// One call of a native command from the page: its name, its payload, its one reply, and access to
// the application's state, its task runtime and the calling page's channels.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/channel.h"
#include "desktop/page_link.h"
#include "desktop/serial_queue.h"
#include "desktop/task_runtime.h"
#include "json/value.h"

namespace desktop {

// Move-only. The layer creates it on the main thread and hands it to the command handler, which
// may move it into a task and reply from any thread. Replying consumes the reply: `resolve` and
// `reject` are called on an rvalue (`std::move(call).resolve(...)`), and once one has run (or the
// invocation was moved from) the others do nothing. An invocation destroyed without a reply
// answers the failure "command {name} ended without a reply", so no call stays open forever.
class Invocation {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // The named arguments as one JSON value (normally an object), or raw bytes.
  using Payload = std::variant<json::Value, Bytes>;

  // Where the call came from and where its reply goes. `state`, `runtime` and `commands` outlive
  // the call.
  struct Source {
    std::shared_ptr<PageLink> page;
    std::uint64_t call = 0;  // the page's number of this call, echoed in the reply
    AppState* state = nullptr;
    TaskRuntime* runtime = nullptr;
    SerialQueue* commands = nullptr;
  };

  Invocation(std::string command, Payload payload, Source source);
  Invocation(Invocation&& other) noexcept;
  Invocation& operator=(Invocation&& other) noexcept;
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
  ~Invocation();

  [[nodiscard]] const std::string& command() const { return command_; }
  [[nodiscard]] const Payload& payload() const { return payload_; }
  [[nodiscard]] AppState& state() const { return *source_.state; }
  [[nodiscard]] TaskRuntime& runtime() const { return *source_.runtime; }
  // The application's command thread: work that may wait runs there, never on the main thread.
  [[nodiscard]] SerialQueue& commands() const { return *source_.commands; }
  // The page-side channel `id` of the page this call came from (see parse_channel_id).
  [[nodiscard]] Channel channel(std::uint32_t id) const { return Channel(id, source_.page); }
  // True while the reply has not been sent and the invocation was not moved from.
  [[nodiscard]] bool pending() const { return source_.page != nullptr; }

  // Success with a JSON text, sent as given.
  void resolve(std::string json) &&;
  // Failure with an error text, sent as a JSON string: the form of every failure of this system.
  void reject(std::string_view text) &&;
  // Failure with any JSON text, sent as given.
  void reject_json(std::string json) &&;

 private:
  void send(bool ok, std::string json);

  std::string command_;
  Payload payload_;
  Source source_;
};

}  // namespace desktop
