// The libcurl transport. One easy handle driven through a multi handle, so the body can be pulled
// by the caller's reads instead of pushed by curl: the write callback fills the caller's buffer,
// keeps at most one surplus piece, and pauses the transfer after that.

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "root_certificates.h"
#include "transport.h"

namespace http::detail {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init runs once, at the first call, through the static's initialization; a failure is
// kept, so every later start fails the same way without a retry.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Only text is lowered, so prefix must be given in lower case, as "location:" is; a text shorter
// than the prefix never matches.
bool iequals_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Spaces and tabs go from both ends, CR and LF only from the end, so a header line loses its
// terminator and a blank "\r\n" line becomes empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Holds the transfer and all state the two callbacks share with read and start; copying is deleted
// because curl keeps this object's address as the callbacks' data.
class CurlBody final : public Body {
 public:
  CurlBody(const Url& url, const Options& options) : url_(url), stall_(options.stall_timeout) {}
  CurlBody(const CurlBody&) = delete;
  CurlBody& operator=(const CurlBody&) = delete;
  // The easy handle leaves the multi first; the members then go in reverse order of declaration,
  // headers_, multi_ and last easy_.
  ~CurlBody() override {
    if (multi_ && easy_) curl_multi_remove_handle(multi_.get(), easy_.get());
  }

  std::expected<void, Error> start(const Options& options);

  [[nodiscard]] int status() const { return status_; }
  std::optional<std::string>& location() { return location_; }

  std::expected<std::size_t, base::IoError> read(std::span<char> buffer) override;
  std::optional<std::uint64_t> content_length() const override {
    // curl reports -1 while no length is known, which becomes nullopt.
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
  }

 private:
  static std::size_t on_header(char* data, std::size_t, std::size_t size, void* self);
  static std::size_t on_data(char* data, std::size_t, std::size_t size, void* self);
  std::size_t take_pending(std::span<char> buffer);
  // Runs the transfer until `ready()` holds, the transfer ends, or the stall bound passes.
  template <typename Ready>
  void pump(Ready ready);
  Error head_error() const;
  base::IoError body_error() const;

  Url url_;
  std::chrono::milliseconds stall_;
  std::string ca_bundle_;
  std::unique_ptr<CURL, EasyDeleter> easy_;
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  std::unique_ptr<curl_slist, ListDeleter> headers_;
  // curl writes its failure text here; an empty first character means it wrote none, and then no
  // cause is given.
  char error_buffer_[CURL_ERROR_SIZE] = {};

  // Set again after the blank line that ends an interim 1xx head, so the next line is parsed as a
  // status line.
  bool expect_status_line_ = true;
  bool status_seen_ = false;
  bool head_done_ = false;
  int status_ = 0;
  std::optional<std::string> location_;

  // During a read, target_ is the caller's buffer and filled_ counts what on_data copied into it;
  // bytes that did not fit wait in pending_ from pending_at_ on, served before curl resumes.
  std::span<char> target_;
  std::size_t filled_ = 0;
  std::string pending_;
  std::size_t pending_at_ = 0;
  bool paused_ = false;

  bool finished_ = false;
  bool stalled_ = false;
  CURLcode result_ = CURLE_OK;
  // Both callbacks stamp it and pump resets it on entry; the stall bound is measured from it.
  Clock::time_point last_byte_ = Clock::now();
};

std::expected<void, Error> CurlBody::start(const Options& options) {
  if (!curl_ready()) return std::unexpected(transport_failure(ErrorKind::NetworkError, "curl_global_init failed"));
  easy_.reset(curl_easy_init());
  multi_.reset(curl_multi_init());
  if (!easy_ || !multi_) return std::unexpected(transport_failure(ErrorKind::NetworkError, "out of memory"));
  CURL* easy = easy_.get();
  const std::string address = url_.text();

  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer_);
  headers_.reset(curl_slist_append(nullptr, "Accept: */*"));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());

  // Only the roots built into the program (and the caller's extra authority) are trusted.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_blob blob{};
  // With no extra authority the built-in roots go to curl uncopied; otherwise roots and extra PEM
  // are joined into ca_bundle_, a member, so the bytes outlive the transfer as CURL_BLOB_NOCOPY
  // requires.
  if (options.extra_ca_pem.empty()) {
    blob = {const_cast<char*>(root_certificates().data()), root_certificates().size(), CURL_BLOB_NOCOPY};
  } else {
    ca_bundle_ = std::string(root_certificates()) + "\n" + options.extra_ca_pem;
    blob = {ca_bundle_.data(), ca_bundle_.size(), CURL_BLOB_NOCOPY};
  }
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);

  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlBody::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlBody::on_data);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_multi_add_handle(multi_.get(), easy);

  // Body bytes arriving with the head land whole in pending_, since target_ is still empty; if the
  // transfer ends or stalls before the blank line, head_error explains why.
  pump([this] { return head_done_; });
  if (!head_done_) return std::unexpected(head_error());
  return {};
}

std::size_t CurlBody::on_header(char* data, std::size_t, std::size_t size, void* self_ptr) {
  auto& self = *static_cast<CurlBody*>(self_ptr);
  self.last_byte_ = Clock::now();
  std::string_view line(data, size);
  // For "HTTP/1.1 100 Continue", blank, "HTTP/1.1 200 OK", blank, the first blank line re-arms the
  // status parse and the second ends the head with status 200.
  if (self.expect_status_line_) {
    auto status = parse_status_line(line);
    if (!status) return 0;  // curl then fails the transfer; no status line was seen
    self.status_ = *status;
    self.status_seen_ = true;
    self.expect_status_line_ = false;
    self.location_.reset();
  } else if (trim(line).empty()) {
    // An interim 1xx answer is followed by the real one.
    if (self.status_ >= 100 && self.status_ < 200) {
      self.expect_status_line_ = true;
    } else {
      self.head_done_ = true;
    }
  } else if (iequals_prefix(line, "location:")) {
    // "location:" is nine characters, so "Location: /next\r\n" yields "/next".
    self.location_ = std::string(trim(line.substr(9)));
  }
  return size;
}

std::size_t CurlBody::on_data(char* data, std::size_t, std::size_t size, void* self_ptr) {
  auto& self = *static_cast<CurlBody*>(self_ptr);
  self.last_byte_ = Clock::now();
  std::size_t room = self.target_.size() - self.filled_;
  // Buffer full with surplus still waiting: pausing makes curl hold this piece and deliver it
  // again after the resume, so at most one surplus piece is kept.
  if (room == 0 && self.pending_at_ < self.pending_.size()) {
    self.paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Example: room 10 and a piece of 25 copy 10 bytes and keep 15 in pending_; returning the whole
  // size tells curl the piece was consumed.
  std::size_t taken = std::min(room, size);
  if (taken > 0) std::memcpy(self.target_.data() + self.filled_, data, taken);
  self.filled_ += taken;
  if (taken < size) {
    // The served prefix is dropped before appending, so pending_ holds only unread bytes.
    self.pending_.erase(0, self.pending_at_);
    self.pending_at_ = 0;
    self.pending_.append(data + taken, size - taken);
  }
  return size;
}

template <typename Ready>
void CurlBody::pump(Ready ready) {
  last_byte_ = Clock::now();
  while (!ready() && !finished_) {
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg == CURLMSG_DONE) {
        finished_ = true;
        result_ = message->data.result;
      }
    }
    // Checked again right after perform, since the callbacks it ran may already have met the
    // condition.
    if (ready() || finished_) return;
    auto quiet = Clock::now() - last_byte_;
    if (quiet >= stall_) {
      stalled_ = true;
      return;
    }
    // Waits the rest of the stall bound plus 1 ms, at most one second: with stall 5000 ms and 4200
    // ms quiet, 801 ms.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(stall_ - quiet).count() + 1;
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(std::min<long long>(wait, 1000)), nullptr);
  }
}

std::size_t CurlBody::take_pending(std::span<char> buffer) {
  std::size_t n = std::min(buffer.size(), pending_.size() - pending_at_);
  std::memcpy(buffer.data(), pending_.data() + pending_at_, n);
  pending_at_ += n;
  return n;
}

std::expected<std::size_t, base::IoError> CurlBody::read(std::span<char> buffer) {
  if (buffer.empty()) return 0;
  // Surplus is served before any error, so bytes received before a failure still reach the caller.
  if (pending_at_ < pending_.size()) return take_pending(buffer);
  if (stalled_ || (finished_ && result_ != CURLE_OK)) return std::unexpected(body_error());
  // A transfer that finished with CURLE_OK is the body's end.
  if (finished_) return 0;

  target_ = buffer;
  filled_ = 0;
  if (paused_) {
    paused_ = false;
    curl_easy_pause(easy_.get(), CURLPAUSE_CONT);  // may deliver data at once
  }
  pump([this] { return filled_ > 0; });
  // Cleared so any delivery outside a read goes to pending_ instead of a stale buffer.
  target_ = {};
  if (filled_ > 0) return filled_;
  // No bytes: a stall or failure becomes an error, a clean end returns 0.
  if (stalled_ || result_ != CURLE_OK) return std::unexpected(body_error());
  return 0;
}

Error CurlBody::head_error() const {
  // Adds curl's error text, when it wrote one, as the cause.
  auto error = [&](ErrorKind kind, std::string detail) {
    std::optional<std::string> cause;
    if (error_buffer_[0] != '\0') cause = error_buffer_;
    return transport_failure(kind, std::move(detail), std::move(cause));
  };
  if (stalled_) return transport_failure(ErrorKind::NetworkError, std::string(stalled_text));
  const std::string host_port = std::string(url_.host_name()) + ":" + std::to_string(url_.effective_port());
  switch (result_) {
    // The transfer ended cleanly but no blank line closed the head.
    case CURLE_OK: return error(ErrorKind::NetworkError, std::string(head_cut_text));
    case CURLE_COULDNT_RESOLVE_HOST: return error(ErrorKind::DnsFailed, "resolve dns name '" + host_port + "'");
    case CURLE_COULDNT_CONNECT: return error(ErrorKind::ConnectionFailed, "Connect error");
    case CURLE_OPERATION_TIMEDOUT:
      // Before any status line the time-out is taken as the connection's; after one, as a stall in
      // the head.
      if (!status_seen_) return error(ErrorKind::ConnectionFailed, "connect timed out");
      return error(ErrorKind::NetworkError, std::string(stalled_text));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
      return error(ErrorKind::ConnectionFailed, "tls connection init failed");
    case CURLE_URL_MALFORMAT: return error(ErrorKind::BadUrl, "failed to parse URL");
    case CURLE_UNSUPPORTED_PROTOCOL:
      // curl refuses a status line like "HTTP/1.1 abc" before showing it to on_header, and
      // calls that an unsupported HTTP version.
      if (std::string_view text(error_buffer_); !status_seen_ && (text == "Unsupported HTTP version in response" ||
                                                                 text.starts_with("Unsupported response code"))) {
        return transport_failure(ErrorKind::BadStatus, "invalid status line", std::string(no_status_code_text));
      }
      [[fallthrough]];
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_WRITE_ERROR:  // our header callback refused a malformed status line
      if (status_seen_) return error(ErrorKind::BadHeader, "invalid response header");
      return error(ErrorKind::BadStatus, "invalid status line");
    default: return error(ErrorKind::NetworkError, curl_easy_strerror(result_));
  }
}

base::IoError CurlBody::body_error() const {
  using base::ErrorKind;
  // A stall or curl time-out is TimedOut, a body shorter than declared UnexpectedEof, a bad
  // content encoding InvalidData, the rest Other with curl's text.
  if (stalled_ || result_ == CURLE_OPERATION_TIMEDOUT) return base::IoError::custom(ErrorKind::TimedOut, std::string(stalled_text));
  if (result_ == CURLE_PARTIAL_FILE) return base::IoError::custom(ErrorKind::UnexpectedEof, std::string(closed_early_text));
  std::string text = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(result_);
  return base::IoError::custom(result_ == CURLE_BAD_CONTENT_ENCODING ? ErrorKind::InvalidData : ErrorKind::Other, text);
}

}  // namespace

std::expected<Answer, Error> send_get(const Url& url, const Options& options) {
  auto body = std::make_unique<CurlBody>(url, options);
  if (auto started = body->start(options); !started) return std::unexpected(std::move(started.error()));
  Answer answer;
  answer.status = body->status();
  // Status and location are read before the body is moved into the answer, which empties the
  // pointer.
  answer.location = std::move(body->location());
  answer.body = std::move(body);
  return answer;
}

}  // namespace http::detail
