/*
 * Carries one page call to a single answer: resolve, reject_json and reject all go through send,
 * which clears the page link before replying. An invocation that is destroyed or overwritten while
 * still pending answers with a rejection that names the command.
 */
#include "desktop/invocation.h"

#include <utility>

#include "json/write.h"

namespace desktop {

namespace {
std::string unanswered(const std::string& command) {
  return json::write(std::string_view("command " + command + " ended without a reply"));
}
}  // namespace

Invocation::Invocation(std::string command, Payload payload, Source source)
    : command_(std::move(command)), payload_(std::move(payload)), source_(std::move(source)) {}

Invocation::Invocation(Invocation&& other) noexcept
    : command_(std::move(other.command_)),
      payload_(std::move(other.payload_)),
      source_(std::exchange(other.source_, {})) {}

Invocation& Invocation::operator=(Invocation&& other) noexcept {
  if (this != &other) {
    // The call held so far is answered before its source is replaced, or it would get no reply at
    // all.
    if (pending()) send(false, unanswered(command_));
    command_ = std::move(other.command_);
    payload_ = std::move(other.payload_);
    source_ = std::exchange(other.source_, {});
  }
  return *this;
}

Invocation::~Invocation() {
  if (pending()) send(false, unanswered(command_));
}

void Invocation::resolve(std::string json) && { send(true, std::move(json)); }

void Invocation::reject_json(std::string json) && { send(false, std::move(json)); }

void Invocation::reject(std::string_view text) && { send(false, json::write(text)); }

void Invocation::send(bool ok, std::string json) {
  if (!pending()) return;
  // Taking the link out first means no later send on this invocation reaches the page again.
  auto page = std::exchange(source_.page, nullptr);
  page->reply(source_.call, ok, std::move(json));
}

}  // namespace desktop
