/*
 * Builds each command call as an invocation with a fresh recording page, hands it to handle_invoke
 * and waits for the reply. channel() then reads the streamed messages that page collected.
 */
#include "support/harness.h"

#include <stdexcept>

#include "app/commands.h"
#include "json/value.h"
#include "json/write.h"

namespace app::testing {

Reply ok(std::string json) { return {true, std::move(json)}; }
// The text is JSON-encoded, so failure_text can parse it back to the plain string.
Reply error(std::string_view text) { return {false, json::write(std::string(text))}; }

std::string failure_text(const std::optional<Reply>& reply) {
  if (!reply || reply->ok) return "<no failure>";
  auto value = json::parse(reply->json);
  if (!value) return "<not json>";
  return json::as_string(*value).value_or("<not a string>");
}

std::optional<Reply> Harness::call(std::string name, desktop::Invocation::Payload payload,
                                   std::chrono::milliseconds limit) {
  // A new page per call, so replies and channel messages from earlier calls never mix in.
  page_ = std::make_shared<desktop::RecordingPage>();
  auto invocation = desktop::make_invocation(std::move(name), std::move(payload), page_, state, runtime, 1, &commands);
  if (!handle_invoke(invocation)) {
    // The layer answers "Command {} not found" itself; the dispatcher must not have replied.
    if (!page_->replies().empty()) throw std::logic_error("an unknown command was replied to");
    return std::nullopt;
  }
  auto reply = page_->wait_reply(limit);
  // A reply that doesn't arrive within limit is returned as nullopt.
  if (!reply) return std::nullopt;
  return Reply{reply->ok, reply->json};
}

std::optional<Reply> Harness::call_json(std::string name, std::string_view payload,
                                        std::chrono::milliseconds limit) {
  auto value = json::parse(payload);
  if (!value) throw std::invalid_argument("bad test payload: " + std::string(payload));
  return call(std::move(name), std::move(*value), limit);
}

ChannelLog Harness::channel(std::uint32_t id, std::chrono::milliseconds limit) {
  ChannelLog log;
  if (!page_) return log;
  (void)page_->wait_ends(1, limit);
  for (const auto& message : page_->messages()) {
    if (message.channel != id) continue;
    if (log.messages.size() <= message.index) log.messages.resize(message.index + 1);
    log.messages[message.index] = message.json;
  }
  for (const auto& end : page_->ends()) {
    if (end.channel == id) log.end = end.count;
  }
  return log;
}

}  // namespace app::testing
