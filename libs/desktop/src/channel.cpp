#include "desktop/channel.h"

#include <charconv>
#include <mutex>

namespace desktop {

namespace {
constexpr std::string_view prefix = "__CHANNEL__:";
}

std::string to_string(const ChannelError& error) {
  return "invalid channel value `" + error.value + "`, expected a string in the `__CHANNEL__:ID` format";
}

std::expected<std::uint32_t, ChannelError> parse_channel_id(std::string_view text) {
  auto fail = [&] { return std::unexpected(ChannelError{std::string(text)}); };
  if (!text.starts_with(prefix)) return fail();
  std::string_view digits = text.substr(prefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // from_chars takes no sign, so "-1" and "++1" fail here as they should.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return fail();
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc{} || end != digits.data() + digits.size()) return fail();
  return id;
}

struct Channel::State {
  State(std::uint32_t id, std::shared_ptr<PageLink> page) : id(id), page(std::move(page)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (page) page->channel_end(id, next);
  }

  std::uint32_t id;
  std::shared_ptr<PageLink> page;
  std::mutex mutex;  // numbering and handing over happen together, so the page sees send order
  std::uint64_t next = 0;
};

Channel::Channel(std::uint32_t id, std::shared_ptr<PageLink> page)
    : state_(std::make_shared<State>(id, std::move(page))) {}

std::uint32_t Channel::id() const { return state_->id; }

void Channel::send(std::string json) const {
  std::scoped_lock lock(state_->mutex);
  if (!state_->page) return;  // a channel of an invocation that was moved away has no page
  state_->page->channel_message(state_->id, state_->next++, std::move(json));
}

}  // namespace desktop
