// The guard's endpoint on Windows: a named pipe whose name carries the session and the user's
// SID. FILE_FLAG_FIRST_PIPE_INSTANCE makes taking the name atomic; both ends check that the other
// runs as the same user, so a pipe squatted by someone else is neither trusted nor fed.
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "base/io_error.h"
#include "base/utf8.h"
#include "single_instance.h"

namespace desktop::instance {

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (h_) CloseHandle(h_);
  }
  [[nodiscard]] HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

std::wstring wide(std::string_view text) {
  std::u16string units = base::to_utf16(text);
  return {units.begin(), units.end()};
}

std::string narrow(std::wstring_view text) {
  return base::from_utf16_lossy({reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

std::string os_error(const char* what) { return std::string(what) + ": " + base::to_string(base::last_os_error()); }

DWORD remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, 60'000));
}

// The SID of a process's user as text ("S-1-5-21-…"), or empty.
std::wstring user_sid(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

bool same_user_as(ULONG pid) {
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.get()) return false;
  std::wstring mine = user_sid(GetCurrentProcess());
  return !mine.empty() && user_sid(process.get()) == mine;
}

// Overlapped I/O with a deadline: the operation is cancelled when the deadline passes.
std::expected<DWORD, std::string> finish(HANDLE pipe, OVERLAPPED& op, BOOL started, Clock::time_point deadline,
                                         const char* what) {
  if (!started && GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the peer has gone
  if (!started && GetLastError() != ERROR_IO_PENDING) return std::unexpected(os_error(what));
  if (WaitForSingleObject(op.hEvent, remaining_ms(deadline)) != WAIT_OBJECT_0) {
    CancelIo(pipe);
    DWORD ignored = 0;
    GetOverlappedResult(pipe, &op, &ignored, TRUE);
    return std::unexpected("timed out");
  }
  DWORD done = 0;
  if (!GetOverlappedResult(pipe, &op, &done, FALSE)) {
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return std::unexpected(os_error(what));
  }
  return done;
}

class PipeConnection : public Connection {
 public:
  // `server`: this end is the running instance's (the peer is a client), else the client's.
  PipeConnection(HANDLE pipe, bool server, Handle owned = Handle())
      : pipe_(pipe), server_(server), owned_(std::move(owned)) {}

  std::expected<std::size_t, std::string> read(std::span<char> buffer, Clock::time_point deadline) override {
    OVERLAPPED op{};
    op.hEvent = event_.get();
    BOOL started = ReadFile(pipe_, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &op);
    return finish(pipe_, op, started, deadline, "ReadFile");
  }

  std::expected<void, std::string> write(std::string_view data, Clock::time_point deadline) override {
    while (!data.empty()) {
      OVERLAPPED op{};
      op.hEvent = event_.get();
      BOOL started = WriteFile(pipe_, data.data(), static_cast<DWORD>(data.size()), nullptr, &op);
      auto done = finish(pipe_, op, started, deadline, "WriteFile");
      if (!done) return std::unexpected(done.error());
      if (*done == 0) return std::unexpected("the peer closed the pipe");
      data.remove_prefix(*done);
    }
    return {};
  }

  bool same_user() override {
    ULONG pid = 0;
    BOOL known = server_ ? GetNamedPipeClientProcessId(pipe_, &pid) : GetNamedPipeServerProcessId(pipe_, &pid);
    return known && same_user_as(pid);
  }

 private:
  HANDLE pipe_;
  bool server_;
  Handle owned_;
  Handle event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// One pipe instance, served one client at a time: after a client it is disconnected and waits
// for the next.
class PipeListener : public Listener {
 public:
  explicit PipeListener(Handle pipe) : pipe_(std::move(pipe)) {}

  std::expected<std::unique_ptr<Connection>, std::string> accept() override {
    if (connected_) DisconnectNamedPipe(pipe_.get());
    connected_ = false;
    OVERLAPPED op{};
    op.hEvent = connect_event_.get();
    if (!ConnectNamedPipe(pipe_.get(), &op)) {
      DWORD error = GetLastError();
      if (error == ERROR_PIPE_CONNECTED) {
        SetEvent(op.hEvent);
      } else if (error != ERROR_IO_PENDING) {
        return std::unexpected(os_error("ConnectNamedPipe"));
      }
    }
    HANDLE waits[] = {connect_event_.get(), stop_event_.get()};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
      CancelIo(pipe_.get());
      DWORD ignored = 0;
      GetOverlappedResult(pipe_.get(), &op, &ignored, TRUE);
      return nullptr;
    }
    connected_ = true;
    return std::make_unique<PipeConnection>(pipe_.get(), true);
  }

  void stop() override { SetEvent(stop_event_.get()); }

 private:
  Handle pipe_;
  Handle connect_event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Handle stop_event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  bool connected_ = false;
};

}  // namespace

std::string endpoint_name(std::string_view identifier) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return "\\\\.\\pipe\\" + std::string(identifier) + ".instance-" + std::to_string(session) + "-" +
         narrow(user_sid(GetCurrentProcess()));
}

std::expected<std::unique_ptr<Listener>, std::string> listen(const std::string& name) {
  HANDLE pipe = CreateNamedPipeW(wide(name).c_str(),
                                 PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) return nullptr;  // another holds it
    return std::unexpected(os_error("CreateNamedPipeW"));
  }
  return std::make_unique<PipeListener>(Handle(pipe));
}

std::expected<std::unique_ptr<Connection>, std::string> connect(const std::string& name, Clock::time_point deadline) {
  std::wstring path = wide(name);
  HANDLE pipe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Busy: the holder serves another start; wait for its instance a little, then try again.
    if (error == ERROR_PIPE_BUSY) WaitNamedPipeW(path.c_str(), std::min<DWORD>(remaining_ms(deadline), 200));
    if (error == ERROR_PIPE_BUSY || error == ERROR_FILE_NOT_FOUND) return nullptr;
    return std::unexpected(os_error("CreateFileW"));
  }
  Handle owned(pipe);
  // This start is the one the player just made: let the running instance bring its window to the
  // front (Windows refuses that to a background process otherwise).
  ULONG holder = 0;
  if (GetNamedPipeServerProcessId(pipe, &holder)) AllowSetForegroundWindow(holder);
  return std::make_unique<PipeConnection>(pipe, false, std::move(owned));
}

HandOver this_start() {
  HandOver start;
  int count = 0;
  if (wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) start.args.push_back(narrow(args[i]));
    LocalFree(args);
  }
  std::error_code ignored;
  std::wstring cwd = std::filesystem::current_path(ignored).wstring();
  start.cwd = narrow(cwd);
  return start;
}

}  // namespace desktop::instance
