// The WinHTTP transport: asynchronous WinHTTP calls, each waited for; our own redirect following;
// keep-alive and connection pooling off; the server's certificate checked by our code against the
// built-in roots (server_trust_win.cpp) instead of WinHTTP's check against the system's store.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "server_trust_win.h"
#include "transport.h"

namespace http::detail {
namespace {

std::wstring wide(std::string_view text) {
  auto utf16 = base::to_utf16(text);
  return {utf16.begin(), utf16.end()};
}

std::string narrow(std::wstring_view text) {
  return base::from_utf16_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// WinHTTP's codes have their texts in winhttp.dll, not in the system's message table.
std::string winhttp_message(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
  HMODULE module = GetModuleHandleW(L"winhttp.dll");
  if (module) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  DWORD size = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = size ? narrow(std::wstring_view(buffer, size)) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "WinHTTP error";
  return text;
}

std::string cause_text(DWORD code) { return winhttp_message(code) + " (os error " + std::to_string(code) + ")"; }

// Wine reports a receive time-out as the socket's WSAETIMEDOUT where Windows gives its own code.
bool is_timeout(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT; }

struct Handle {
  HINTERNET value = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET handle) : value(handle) {}
  Handle(Handle&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (!value) return;
    WinHttpSetStatusCallback(value, nullptr, 0, 0);  // no notification may outlive the exchange
    WinHttpCloseHandle(value);
  }
  explicit operator bool() const { return value != nullptr; }
};

enum class Stage { Setup, Send, Receive };

// One request's side of WinHTTP's notifications. Calls run asynchronously and are waited for, since
// only then does WinHTTP notify each receive: a receive of 0 bytes is the server's close, which
// inside a chunked body means it was cut short (WinHTTP itself reports that as the body's end).
// The bytes received also tell a server that closed without a word from one that spoke garbage,
// which WinHTTP fails alike (ERROR_WINHTTP_INVALID_SERVER_RESPONSE).
class Exchange {
 public:
  Exchange() : done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange() {
    if (done_) CloseHandle(done_);
  }

  // Runs `start` (a WinHTTP call) and waits for its completion; 0 or the error code.
  template <class Start>
  DWORD run(Start start) {
    if (!done_) return ERROR_NOT_ENOUGH_MEMORY;
    ResetEvent(done_);
    if (!start()) return GetLastError();
    WaitForSingleObject(done_, INFINITE);  // WinHTTP's own time-outs bound the wait
    return error_;
  }

  [[nodiscard]] unsigned long long received() const { return received_; }
  [[nodiscard]] bool closed_by_server() const { return closed_by_server_; }
  [[nodiscard]] DWORD bytes_read() const { return bytes_read_; }

  static void CALLBACK notify(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    if (context) reinterpret_cast<Exchange*>(context)->on(status, info, length);
  }

 private:
  void on(DWORD status, void* info, DWORD length) {
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED: {
        int got = info && length >= sizeof(int) ? *static_cast<const int*>(info) : -1;  // -1: failed
        if (got > 0) received_ += static_cast<unsigned>(got);
        if (got == 0) closed_by_server_ = true;
        return;
      }
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: error_ = 0; break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        error_ = 0;
        bytes_read_ = length;
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        error_ = info ? static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
        break;
      default: return;
    }
    SetEvent(done_);  // the last touch: the waiter may end the exchange at once
  }

  HANDLE done_;
  std::atomic<unsigned long long> received_ = 0;
  std::atomic<bool> closed_by_server_ = false;
  DWORD error_ = 0;
  DWORD bytes_read_ = 0;
};

constexpr DWORD notifications = WINHTTP_CALLBACK_FLAG_RECEIVE_RESPONSE | WINHTTP_CALLBACK_FLAG_SENDREQUEST_COMPLETE |
                                WINHTTP_CALLBACK_FLAG_HEADERS_AVAILABLE | WINHTTP_CALLBACK_FLAG_READ_COMPLETE |
                                WINHTTP_CALLBACK_FLAG_REQUEST_ERROR;

Error head_error(DWORD code, Stage stage, const Url& url) {
  auto fail = [code](ErrorKind kind, std::string detail) {
    return transport_failure(kind, std::move(detail), cause_text(code));
  };
  if (is_timeout(code)) {
    if (stage == Stage::Send) return fail(ErrorKind::ConnectionFailed, "connect timed out");
    return transport_failure(ErrorKind::NetworkError, std::string(stalled_text));
  }
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return fail(ErrorKind::DnsFailed,
                  "resolve dns name '" + std::string(url.host_name()) + ":" + std::to_string(url.effective_port()) + "'");
    case ERROR_WINHTTP_CANNOT_CONNECT: return fail(ErrorKind::ConnectionFailed, "Connect error");
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return fail(ErrorKind::ConnectionFailed, "tls connection init failed");
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return fail(ErrorKind::BadUrl, "failed to parse URL");
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return fail(ErrorKind::BadStatus, "invalid status line");
    case ERROR_WINHTTP_INVALID_HEADER: return fail(ErrorKind::BadHeader, "invalid response header");
    default: return fail(ErrorKind::NetworkError, stage == Stage::Receive ? "reading the response" : "sending the request");
  }
}

class WinHttpBody final : public Body {
 public:
  WinHttpBody(std::unique_ptr<Exchange> exchange, Handle session, Handle connection, Handle request,
              std::optional<unsigned long long> length, bool chunked)
      : exchange_(std::move(exchange)),
        session_(std::move(session)),
        connection_(std::move(connection)),
        request_(std::move(request)),
        length_(length),
        chunked_(chunked) {}

  std::expected<std::size_t, base::IoError> read(std::span<char> buffer) override {
    if (buffer.empty()) return 0;
    DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    DWORD code = exchange_->run([&] { return WinHttpReadData(request_.value, buffer.data(), size, nullptr); });
    DWORD got = code ? 0 : exchange_->bytes_read();
    if (code) {
      if (is_timeout(code)) {
        return std::unexpected(base::IoError::custom(base::ErrorKind::TimedOut, std::string(stalled_text)));
      }
      if (code == ERROR_WINHTTP_CONNECTION_ERROR && length_ && delivered_ < *length_) return closed_early();
      return std::unexpected(base::IoError{static_cast<int>(code), base::ErrorKind::Other, winhttp_message(code)});
    }
    // WinHTTP may report a body cut short by the server as its end: the declared length tells.
    if (got == 0 && length_ && delivered_ < *length_) return closed_early();
    if (got == 0 && chunked_ && exchange_->closed_by_server()) return closed_early();
    delivered_ += got;
    return got;
  }
  std::optional<std::uint64_t> content_length() const override { return length_; }

 private:
  static std::unexpected<base::IoError> closed_early() {
    return std::unexpected(base::IoError::custom(base::ErrorKind::UnexpectedEof, std::string(closed_early_text)));
  }

  // Closed in reverse order of opening: request, connection, session, and then the exchange that
  // the request's notifications write to.
  std::unique_ptr<Exchange> exchange_;
  Handle session_;
  Handle connection_;
  Handle request_;
  std::optional<unsigned long long> length_;
  bool chunked_;
  unsigned long long delivered_ = 0;
};

std::optional<std::wstring> query_text(HINTERNET request, DWORD info) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

std::optional<unsigned long long> content_length(HINTERNET request) {
  auto text = query_text(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (!text) return std::nullopt;
  auto digits = narrow(*text);
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The request's headers, as the other platform's transport sends them: Host (with the port when
// it is not the scheme's default), User-Agent, Accept.
std::string request_headers(const Url& url, const Options& options) {
  std::string host = url.host;
  if (url.port) host += ":" + std::to_string(*url.port);
  return "Host: " + host + "\r\nUser-Agent: " + options.user_agent + "\r\nAccept: */*";
}

// WinHTTP takes some heads that are not HTTP; the raw head is checked line by line instead.
std::optional<Error> check_head(HINTERNET request) {
  auto raw = query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
  if (!raw) return transport_failure(ErrorKind::BadStatus, "invalid status line");
  std::string head = narrow(*raw);
  std::string_view rest = head;
  bool first = true;
  while (!rest.empty()) {
    auto end = rest.find("\r\n");
    auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    if (first) {
      if (auto status = parse_status_line(line); !status) {
        return transport_failure(ErrorKind::BadStatus, "invalid status line", status.error());
      }
      first = false;
    } else if (!line.empty() && line.find(':') == std::string_view::npos) {
      return transport_failure(ErrorKind::BadHeader, "invalid response header");
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<Answer, Error> send_get(const Url& url, const Options& options) {
  auto last_error = [&url](Stage stage) { return std::unexpected(head_error(GetLastError(), stage, url)); };
  auto exchange = std::make_unique<Exchange>();

  // No agent here: the user agent goes with the other headers, so the head is the one the other
  // platform sends, in the same order.
  Handle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                             WINHTTP_FLAG_ASYNC));
  if (!session) return last_error(Stage::Setup);
  const int connect_ms = static_cast<int>(options.connect_timeout.count());
  const int stall_ms = static_cast<int>(options.stall_timeout.count());
  WinHttpSetTimeouts(session.value, 0, connect_ms, stall_ms, stall_ms);

  Handle connection(WinHttpConnect(session.value, wide(url.host_name()).c_str(), url.effective_port(), 0));
  if (!connection) return last_error(Stage::Setup);

  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;  // the target is already encoded
  if (url.scheme == "https") flags |= WINHTTP_FLAG_SECURE;
  Handle request(WinHttpOpenRequest(connection.value, L"GET", wide(url.target()).c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!request) return last_error(Stage::Setup);
  auto context = reinterpret_cast<DWORD_PTR>(exchange.get());
  WinHttpSetOption(request.value, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
  WinHttpSetStatusCallback(request.value, &Exchange::notify, notifications, 0);
  // The wait for the response head has a time-out of its own besides the receive time-out.
  DWORD head_ms = static_cast<DWORD>(stall_ms);
  WinHttpSetOption(request.value, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_ms, sizeof head_ms);
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.value, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  // Without keep-alive every connection ends with its answer, so none is pooled for the next call.
  DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(request.value, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  const bool secure = url.scheme == "https";
  if (secure) {
    // WinHTTP's own check would use the system's store; ours follows the handshake.
    DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                   SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    WinHttpSetOption(request.value, WINHTTP_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore);
  }

  const std::wstring headers = wide(request_headers(url, options));
  if (DWORD code = exchange->run([&] {
        return WinHttpSendRequest(request.value, headers.c_str(), static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0,
                                  0, context);
      })) {
    return std::unexpected(head_error(code, Stage::Send, url));
  }
  if (secure) {
    if (auto untrusted = check_server_certificate(request.value, url.host_name(), options.extra_ca_pem)) {
      return std::unexpected(transport_failure(ErrorKind::ConnectionFailed, "tls connection init failed", *untrusted));
    }
  }
  if (DWORD code = exchange->run([&] { return WinHttpReceiveResponse(request.value, nullptr); })) {
    if (code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE && exchange->received() == 0) {
      return std::unexpected(transport_failure(ErrorKind::NetworkError, std::string(head_cut_text)));
    }
    return std::unexpected(head_error(code, Stage::Receive, url));
  }
  if (auto bad = check_head(request.value)) return std::unexpected(std::move(*bad));

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request.value, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return last_error(Stage::Receive);
  }
  Answer answer;
  answer.status = static_cast<int>(status);
  if (auto location = query_text(request.value, WINHTTP_QUERY_LOCATION)) answer.location = narrow(*location);
  auto length = content_length(request.value);
  auto encoding = query_text(request.value, WINHTTP_QUERY_TRANSFER_ENCODING);
  bool chunked = encoding && _wcsicmp(encoding->c_str(), L"chunked") == 0;
  answer.body = std::make_unique<WinHttpBody>(std::move(exchange), std::move(session), std::move(connection),
                                              std::move(request), length, chunked);
  return answer;
}

}  // namespace http::detail
