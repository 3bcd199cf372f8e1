/*
 * Turns named members of a call's JSON payload into typed values for the command readers, and
 * turns every failure into the full reply text. Each typed read goes through convert, which uses
 * member to find the key and then runs a json converter on it. Store takes its value from the
 * call's state, not the payload. ChannelArg also parses the text as a channel id and binds it to
 * the call. The readers share no state, so read_all can call any of them in any order.
 */
#include "args.h"

#include <variant>

#include "json/value.h"

namespace app::args {
namespace {

// Example: key "gameId", command "set_windowed" and reason "R" give "invalid args `gameId` for
// command `set_windowed`: R". The fuzz check requires this exact prefix with a non-empty reason,
// so changing the wording breaks it.
std::string invalid_args(const desktop::Invocation& call, std::string_view key,
                         std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command() + "`: " + std::string(reason);
}

// The member `key` of the payload: a bytes payload, or a payload that is no object or lacks the
// key, fails.
Read<const json::Value*> member(const desktop::Invocation& call, std::string_view key) {
  // get_if gives null when the payload holds the bytes alternative of the variant, so such calls
  // fail for every key.
  const auto* value = std::get_if<json::Value>(&call.payload());
  if (value == nullptr) {
    return std::unexpected(invalid_args(call, key,
                                        "command " + call.command() + " expected a value for key " +
                                            std::string(key) + " but the IPC call used a bytes payload"));
  }
  const json::Value* found = value->find(key);
  if (found == nullptr) {
    return std::unexpected(
        invalid_args(call, key, "command " + call.command() + " missing required key " + std::string(key)));
  }
  return found;
}

// The result type comes from the converter. json::Value{} appears only inside decltype and is
// never passed to it. json::as_u16, for example, yields Read<std::uint16_t>. Errors from member
// already carry the prefix and pass through unchanged. Converter errors are turned to text and get
// the prefix here.
template <class Convert>
auto convert(const desktop::Invocation& call, std::string_view key, Convert as)
    -> Read<typename decltype(as(json::Value{}))::value_type> {
  auto found = member(call, key);
  if (!found) return std::unexpected(std::move(found.error()));
  auto value = as(**found);
  if (!value) return std::unexpected(invalid_args(call, key, json::to_string(value.error())));
  return std::move(*value);
}

}  // namespace

Read<Store::Value> Store::read(const desktop::Invocation& call) const {
  // The store is looked up on every read, so a state without one fails per call. This text does
  // not use the invalid-args prefix.
  const auto* store = call.state().get<launcher_core::ConfigStore>();
  if (store == nullptr) {
    return std::unexpected("state not managed for field `manager` on command `" + call.command() +
                           "`. You must call `.manage()` before using this command");
  }
  // The result refers into the call's state, which must outlive the value.
  return std::cref(*store);
}

Read<std::string> Text::read(const desktop::Invocation& call) const {
  return convert(call, key, json::as_string);
}

Read<bool> Bool::read(const desktop::Invocation& call) const {
  return convert(call, key, json::as_bool);
}

Read<std::uint16_t> U16::read(const desktop::Invocation& call) const {
  return convert(call, key, json::as_u16);
}

Read<std::uint64_t> U64::read(const desktop::Invocation& call) const {
  return convert(call, key, json::as_u64);
}

Read<std::vector<std::string>> Texts::read(const desktop::Invocation& call) const {
  return convert(call, key, json::as_strings);
}

// A text that is no channel name is replied as the channel's own error, not as invalid args.
Read<desktop::Channel> ChannelArg::read(const desktop::Invocation& call) const {
  // A missing key or a non-string value keeps the invalid-args text. Only a string that fails to
  // parse takes the channel error's text, which the fuzz check accepts through its second prefix.
  Read<std::string> text = convert(call, key, json::as_string);
  if (!text) return std::unexpected(std::move(text.error()));
  auto id = desktop::parse_channel_id(*text);
  if (!id) return std::unexpected(desktop::to_string(id.error()));
  // The parsed id is bound through the call, so messages go to the page that made it.
  return call.channel(*id);
}

}  // namespace app::args
