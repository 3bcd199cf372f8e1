#pragma once
// The parts of the single-instance guard: the hand-over message, the platform's endpoint (a Unix
// socket or a named pipe) behind two small interfaces, and the portable steps on top.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desktop::instance {

using Clock = std::chrono::steady_clock;

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
  bool operator==(const HandOver&) const = default;
};

// Wire form: "VXH1", the payload's length (4 bytes, little-endian), then the payload, a JSON
// object {"args": [texts], "cwd": text}. The answer is the one byte `ack`. The bound holds any
// Windows command line (32,767 UTF-16 units, escaped); a longer Linux one is trimmed to it.
inline constexpr std::string_view magic = "VXH1";
inline constexpr std::size_t header_size = 8;
inline constexpr std::size_t max_payload = 1024 * 1024;
inline constexpr char ack = '\x06';

// The message for `hand_over`; arguments that would take the payload past `max_payload` are left
// out, from the last one back (the running instance does not use them).
[[nodiscard]] std::string encode(const HandOver& hand_over);
// The payload's length from a header, or an error for a foreign or oversized message.
[[nodiscard]] std::expected<std::size_t, std::string> payload_size(std::string_view header);
[[nodiscard]] std::expected<HandOver, std::string> decode_payload(std::string_view payload);

// One connected peer. Reads and writes give up at `deadline`, or at once when the listener it
// came from is stopped.
class Connection {
 public:
  virtual ~Connection() = default;
  // Bytes read into `buffer`; 0 when the peer closed.
  virtual std::expected<std::size_t, std::string> read(std::span<char> buffer, Clock::time_point deadline) = 0;
  virtual std::expected<void, std::string> write(std::string_view data, Clock::time_point deadline) = 0;
  // The process at the other end runs as the same user as this one.
  [[nodiscard]] virtual bool same_user() = 0;
};

// The running instance's endpoint. Destroying it frees the name; its connections must be gone
// first.
class Listener {
 public:
  virtual ~Listener() = default;
  // Waits for the next peer; nullptr once `stop` was called.
  virtual std::expected<std::unique_ptr<Connection>, std::string> accept() = 0;
  // Any thread: `accept` returns nullptr from now on, and every connection's wait ends.
  virtual void stop() = 0;
};

// Why a start neither took the name nor handed over. With `run_alone` the name cannot be had here
// at all (Linux: the folder holds no socket or has no locks; Windows: the mutex or the pipe cannot
// be made), and the start runs on without hand-overs rather than not at all; otherwise the start
// fails with `text`.
struct ClaimError {
  std::string text;
  bool run_alone = false;
};

// Platform: the endpoint's name for `identifier` and this user and session, one that no other
// user can take (Linux: a socket file in a folder only this user may enter, under
// `XDG_RUNTIME_DIR` or else the user's cache folder, created as needed; Windows: a pipe guarded
// by a session-local mutex, both open to this user only). An error where no such name can be had
// (Linux: the folder cannot be made, or is not this user's alone): the start runs on alone.
[[nodiscard]] std::expected<std::string, std::string> endpoint_name(std::string_view identifier);
// Platform: takes the name, atomically; nullptr when another process holds it.
[[nodiscard]] std::expected<std::unique_ptr<Listener>, ClaimError> listen(const std::string& name);
// Platform: connects to the holder of the name; nullptr when nobody listens under it (yet, or any
// more) or it is too busy to take a connection before `deadline`.
[[nodiscard]] std::expected<std::unique_ptr<Connection>, std::string> connect(const std::string& name,
                                                                              Clock::time_point deadline);
// Platform: this process's command-line arguments (the program first) and working directory.
[[nodiscard]] HandOver this_start();

// Becomes the first instance (the listener) or hands `hand_over` to the running one (nullptr).
// Gives up with a text when no hand-over succeeded within `patience`; passes on `listen`'s errors.
[[nodiscard]] std::expected<std::unique_ptr<Listener>, ClaimError> claim(const std::string& name,
                                                                         const HandOver& hand_over,
                                                                         std::chrono::milliseconds patience);

// The running instance's side of one peer: its message by `deadline`, answered; nullopt for a
// peer of another user or a malformed, oversized, partial or late message, which is dropped.
[[nodiscard]] std::optional<HandOver> receive(Connection& peer, Clock::time_point deadline);

// How many peers are served at once; one more is turned away until a place is free.
inline constexpr std::size_t max_peers = 64;

// The running instance's loop: accepts peers until the listener is stopped and serves each on a
// thread of its own with `patience` for the whole exchange, so that no slow, silent or chatty peer
// holds up another. `deliver` runs on those threads, once per hand-over, as soon as it is
// answered. Returns when stopped, once every peer's thread has ended.
void serve(Listener& listener, std::chrono::milliseconds patience, const std::function<void(HandOver)>& deliver);

}  // namespace desktop::instance
