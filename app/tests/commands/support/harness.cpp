#include "support/harness.h"

#include <stdexcept>

#include "app/commands.h"
#include "json/value.h"
#include "json/write.h"

namespace app::testing {

Reply ok(std::string json) { return {true, std::move(json)}; }
Reply error(std::string_view text) { return {false, json::write(std::string(text))}; }

std::string failure_text(const std::optional<Reply>& reply) {
  if (!reply || reply->ok) return "<no failure>";
  auto value = json::parse(reply->json);
  if (!value) return "<not json>";
  return json::as_string(*value).value_or("<not a string>");
}

void RecordingPage::reply(std::uint64_t call, bool ok, std::string json) {
  std::scoped_lock lock(mutex_);
  replies_.emplace(call, Reply{ok, std::move(json)});
  changed_.notify_all();
}

void RecordingPage::channel_message(std::uint32_t channel, std::uint64_t index, std::string json) {
  std::scoped_lock lock(mutex_);
  auto& messages = channels_[channel].messages;
  if (messages.size() <= index) messages.resize(index + 1);
  messages[index] = std::move(json);
  changed_.notify_all();
}

void RecordingPage::channel_end(std::uint32_t channel, std::uint64_t count) {
  std::scoped_lock lock(mutex_);
  channels_[channel].end = count;
  changed_.notify_all();
}

std::optional<Reply> RecordingPage::wait_reply(std::uint64_t call, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return replies_.contains(call); });
  auto found = replies_.find(call);
  if (found == replies_.end()) return std::nullopt;
  return found->second;
}

bool RecordingPage::has_reply(std::uint64_t call) const {
  std::scoped_lock lock(mutex_);
  return replies_.contains(call);
}

ChannelLog RecordingPage::wait_end(std::uint32_t channel, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return channels_[channel].end.has_value(); });
  return channels_[channel];
}

Harness::Harness() : page(std::make_shared<RecordingPage>()) {}

std::optional<Reply> Harness::call(std::string name, desktop::Invocation::Payload payload,
                                   std::chrono::milliseconds limit) {
  std::uint64_t id = next_call_++;
  desktop::Invocation invocation(std::move(name), std::move(payload), {page, id, &state, &runtime});
  if (!handle_invoke(invocation)) {
    // The layer would answer "Command {} not found"; the dispatcher must not have replied.
    if (page->has_reply(id)) throw std::logic_error("an unknown command was replied to");
    return std::nullopt;
  }
  return page->wait_reply(id, limit);
}

std::optional<Reply> Harness::call_json(std::string name, std::string_view payload,
                                        std::chrono::milliseconds limit) {
  auto value = json::parse(payload);
  if (!value) throw std::invalid_argument("bad test payload: " + std::string(payload));
  return call(std::move(name), std::move(*value), limit);
}

}  // namespace app::testing
