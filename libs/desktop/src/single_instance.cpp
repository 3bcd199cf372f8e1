#include "desktop/single_instance.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <thread>

#include "app_impl.h"
#include "base/utf8.h"
#include "json/value.h"
#include "json/write.h"
#include "single_instance.h"

namespace desktop {

namespace instance {

namespace {

void put_u32(std::string& out, std::uint32_t n) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((n >> shift) & 0xff));
}

// Reads exactly `buffer.size()` bytes, or fails.
std::expected<void, std::string> read_exactly(Connection& peer, std::span<char> buffer, Clock::time_point deadline) {
  while (!buffer.empty()) {
    auto got = peer.read(buffer, deadline);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return std::unexpected("the peer closed the connection early");
    buffer = buffer.subspan(*got);
  }
  return {};
}

// `size` bytes, the memory growing only with what the peer really sends.
std::optional<std::string> read_payload(Connection& peer, std::size_t size, Clock::time_point deadline) {
  std::string payload;
  while (payload.size() < size) {
    std::size_t had = payload.size();
    payload.resize(std::min(size, had + 64 * 1024));
    if (!read_exactly(peer, std::span(payload).subspan(had), deadline)) return std::nullopt;
  }
  return payload;
}

std::string json_text(std::string_view text) {
  json::Writer writer;
  writer.value(base::to_utf8_lossy(text));
  return std::move(writer).take();
}

std::string seconds_text(std::chrono::milliseconds patience) {
  auto ms = patience.count();
  if (ms == 1000) return "1 second";
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

}  // namespace

std::string encode(const HandOver& hand_over) {
  const std::string cwd = json_text(hand_over.cwd);
  std::string body = "{\"args\":[";
  const std::size_t tail = std::string_view("],\"cwd\":}").size() + cwd.size();
  for (const auto& arg : hand_over.args) {
    std::string item = json_text(arg);
    bool first = body.back() == '[';
    if (body.size() + !first + item.size() + tail > max_payload) break;
    if (!first) body += ',';
    body += item;
  }
  body += "],\"cwd\":" + cwd + "}";
  std::string message(magic);
  put_u32(message, static_cast<std::uint32_t>(body.size()));
  return message + body;
}

std::expected<std::size_t, std::string> payload_size(std::string_view header) {
  if (header.size() != header_size || header.substr(0, magic.size()) != magic) {
    return std::unexpected("not a hand-over message");
  }
  std::uint32_t size = 0;
  for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(header[magic.size() + i]);
  if (size > max_payload) return std::unexpected("hand-over message of " + std::to_string(size) + " bytes is too large");
  return size;
}

std::expected<HandOver, std::string> decode_payload(std::string_view payload) {
  auto value = json::parse(payload);
  if (!value) return std::unexpected("malformed hand-over message");
  const json::Value* args = value->find("args");
  const json::Value* cwd = value->find("cwd");
  auto arg_texts = args ? json::as_strings(*args) : std::unexpected(json::ValueError{});
  auto cwd_text = cwd ? json::as_string(*cwd) : std::unexpected(json::ValueError{});
  if (!arg_texts || !cwd_text) return std::unexpected("malformed hand-over message");
  return HandOver{std::move(*arg_texts), std::move(*cwd_text)};
}

std::expected<std::unique_ptr<Listener>, ClaimError> claim(const std::string& name, const HandOver& hand_over,
                                                           std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  const std::string message = encode(hand_over);
  const std::string late = "another instance is running but did not answer within " + seconds_text(patience);
  for (;;) {
    auto listener = listen(name);
    if (!listener) return std::unexpected(listener.error());
    if (*listener) return std::move(*listener);

    auto peer = connect(name, deadline);
    if (!peer) return std::unexpected(ClaimError{peer.error()});
    if (*peer) {
      if (!(*peer)->same_user())
        return std::unexpected(ClaimError{"the instance name " + name + " is held by another user"});
      if ((*peer)->write(message, deadline)) {
        char answer = 0;
        auto got = (*peer)->read({&answer, 1}, deadline);
        if (got && *got == 1 && answer == ack) return nullptr;
      }
      // The running instance went away while we talked to it, or turned us away while busy.
    }
    // Nobody listens yet (the holder is between taking the name and listening) or any more.
    if (Clock::now() >= deadline) return std::unexpected(ClaimError{late});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<HandOver> receive(Connection& peer, Clock::time_point deadline) {
  if (!peer.same_user()) return std::nullopt;
  char header[header_size];
  if (!read_exactly(peer, header, deadline)) return std::nullopt;
  auto size = payload_size({header, header_size});
  if (!size) return std::nullopt;
  auto payload = read_payload(peer, *size, deadline);
  if (!payload) return std::nullopt;
  auto hand_over = decode_payload(*payload);
  if (!hand_over) return std::nullopt;
  if (!peer.write({&ack, 1}, deadline)) return std::nullopt;
  return std::move(*hand_over);
}

void serve(Listener& listener, std::chrono::milliseconds patience, const std::function<void(HandOver)>& deliver) {
  struct Peer {
    std::thread thread;
    std::atomic<bool> done = false;
  };
  std::list<Peer> peers;
  auto reap = [&] {
    std::erase_if(peers, [](Peer& peer) {
      if (!peer.done) return false;
      peer.thread.join();
      return true;
    });
  };
  for (;;) {
    auto accepted = listener.accept();
    reap();
    if (!accepted) {  // a failed accept leaves the endpoint as it was
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (!*accepted) break;
    if (peers.size() >= max_peers) continue;  // closed at once: a real start tries again
    Peer& peer = peers.emplace_back();
    peer.thread = std::thread([&peer, &deliver, patience, connection = std::move(*accepted)] {
      const auto deadline = Clock::now() + patience;
      if (auto hand_over = receive(*connection, deadline)) {
        deliver(std::move(*hand_over));
        // Until the peer has closed, within its time: a named pipe that is disconnected earlier
        // drops the unread answer, and the peer would try again.
        char rest[256];
        while (connection->read(rest, deadline).value_or(0) > 0) {
        }
      }
      peer.done = true;
    });
  }
  for (auto& peer : peers) peer.thread.join();
}

}  // namespace instance

namespace {

// How long the running instance waits for a connected peer's whole message.
constexpr std::chrono::seconds peer_patience{2};

// A start without the guard: one line on standard error, the only place a player's report shows it.
void say_alone(const std::string& reason) {
  std::fprintf(stderr,
               "single-instance: running without hand-overs (a later start opens a window of its own): %s\n",
               reason.c_str());
  std::fflush(stderr);
}

// The running instance's listener thread and where it delivers hand-overs.
class Guard {
 public:
  Guard(std::unique_ptr<instance::Listener> listener, App::Impl* impl, SecondInstanceCallback callback)
      : listener_(std::move(listener)), impl_(impl), callback_(std::move(callback)) {
    thread_ = std::thread([this] { serve(); });
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() { release(); }

  // Stops listening and frees the name. Main thread.
  void release() {
    if (!thread_.joinable()) return;
    listener_->stop();
    thread_.join();
    listener_.reset();  // frees the name
    delivering_->store(nullptr);
  }

 private:
  void serve() {
    instance::serve(*listener_, peer_patience, [this](instance::HandOver hand_over) {
      impl_->owner.load()->post([target = delivering_, callback = callback_, hand_over = std::move(hand_over)]() {
        if (App::Impl* impl = target->load()) callback(*impl->owner.load(), hand_over.args, hand_over.cwd);
      });
    });
  }

  std::unique_ptr<instance::Listener> listener_;
  App::Impl* impl_;
  SecondInstanceCallback callback_;
  // Cleared when the guard goes, so that a posted hand-over finds no application any more.
  std::shared_ptr<std::atomic<App::Impl*>> delivering_ = std::make_shared<std::atomic<App::Impl*>>(impl_);
  std::thread thread_;
};

}  // namespace

Service single_instance(SecondInstanceCallback callback, std::chrono::milliseconds patience) {
  auto guard = std::make_shared<std::unique_ptr<Guard>>();
  Service service;
  service.name = "single-instance";
  service.start = [guard, callback = std::move(callback),
                   patience](App& app) -> std::expected<void, std::string> {
    // Where the name cannot be had the launcher still starts: a guard must never be why it does not.
    auto name = instance::endpoint_name(app.context().identity.identifier);
    if (!name) {
      say_alone(name.error());
      return {};
    }
    auto listener = instance::claim(*name, instance::this_start(), patience);
    if (!listener && listener.error().run_alone) {
      say_alone(listener.error().text);
      return {};
    }
    if (!listener) return std::unexpected(listener.error().text);
    if (!*listener) {
      // Handed over: this start ends here, before any window, hook or file is touched.
      std::fflush(nullptr);
      std::_Exit(0);
    }
    *guard = std::make_unique<Guard>(std::move(*listener), &App::impl_of(app), callback);
    return {};
  };
  service.exiting = [guard](App&) {
    if (*guard) (*guard)->release();
  };
  return service;
}

}  // namespace desktop
