// The guard's endpoint on Windows. The instance is taken with a mutex in the session's own
// namespace ("Local\\"), which another user cannot create there first; the holder then serves
// a named pipe, one instance per peer, that only this user may open. Pipe names are global, so a
// pipe squatted by someone else can still exist: both ends check that the other runs as the same
// user, so it is neither trusted nor fed, and a holder that cannot create its pipe runs on
// without hand-overs.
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
  Handle& operator=(Handle&& other) noexcept {  // the old handle goes with `other`
    std::swap(h_, other.h_);
    return *this;
  }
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

// Overlapped I/O with a deadline: the operation is cancelled when the deadline passes or
// `stopped` (an event, or null) is set.
std::expected<DWORD, std::string> finish(HANDLE pipe, OVERLAPPED& op, BOOL started, Clock::time_point deadline,
                                         HANDLE stopped, const char* what) {
  if (!started && GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the peer has gone
  if (!started && GetLastError() != ERROR_IO_PENDING) return std::unexpected(os_error(what));
  HANDLE waits[] = {op.hEvent, stopped};
  if (WaitForMultipleObjects(stopped ? 2 : 1, waits, FALSE, remaining_ms(deadline)) != WAIT_OBJECT_0) {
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
  // `server`: this end is the running instance's (the peer is a client, and `stopped` is the
  // listener's stop event), else the client's.
  PipeConnection(Handle pipe, bool server, HANDLE stopped = nullptr)
      : pipe_(std::move(pipe)), server_(server), stopped_(stopped) {}

  std::expected<std::size_t, std::string> read(std::span<char> buffer, Clock::time_point deadline) override {
    OVERLAPPED op{};
    op.hEvent = event_.get();
    BOOL started = ReadFile(pipe_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &op);
    return finish(pipe_.get(), op, started, deadline, stopped_, "ReadFile");
  }

  std::expected<void, std::string> write(std::string_view data, Clock::time_point deadline) override {
    while (!data.empty()) {
      OVERLAPPED op{};
      op.hEvent = event_.get();
      BOOL started = WriteFile(pipe_.get(), data.data(), static_cast<DWORD>(data.size()), nullptr, &op);
      auto done = finish(pipe_.get(), op, started, deadline, stopped_, "WriteFile");
      if (!done) return std::unexpected(done.error());
      if (*done == 0) return std::unexpected("the peer closed the pipe");
      data.remove_prefix(*done);
    }
    return {};
  }

  bool same_user() override {
    ULONG pid = 0;
    HANDLE pipe = pipe_.get();
    BOOL known = server_ ? GetNamedPipeClientProcessId(pipe, &pid) : GetNamedPipeServerProcessId(pipe, &pid);
    return known && same_user_as(pid);
  }

 private:
  Handle pipe_;
  bool server_;
  HANDLE stopped_;
  Handle event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Security attributes that grant this user alone full access.
class OwnerOnly {
 public:
  OwnerOnly() {
    std::wstring sddl = L"D:P(A;;GA;;;" + user_sid(GetCurrentProcess()) + L")";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor_;
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;
  ~OwnerOnly() {
    if (descriptor_) LocalFree(descriptor_);
  }
  [[nodiscard]] bool valid() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* get() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

HANDLE create_pipe(const std::wstring& path, OwnerOnly& security, bool first) {
  return CreateNamedPipeW(path.c_str(),
                          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, security.get());
}

// How long a holder whose pipe cannot be made waits before it tries again.
constexpr DWORD retry_pause_ms = 500;

// The holder of the mutex. One pipe instance waits for the next client at a time; a connected
// one goes with its connection and a new one takes its place.
class PipeListener : public Listener {
 public:
  // `pipe`: the first instance, or null when the name could not be had (see above).
  PipeListener(Handle mutex, std::wstring path, std::unique_ptr<OwnerOnly> security, Handle pipe)
      : mutex_(std::move(mutex)), path_(std::move(path)), security_(std::move(security)), pending_(std::move(pipe)),
        serving_(pending_.get() != nullptr) {}
  PipeListener(const PipeListener&) = delete;
  PipeListener& operator=(const PipeListener&) = delete;
  // The waiting pipe goes before the mutex, so the next holder finds the name free.
  ~PipeListener() override {
    { Handle closed(std::move(pending_)); }
    ReleaseMutex(mutex_.get());
  }

  std::expected<std::unique_ptr<Connection>, std::string> accept() override {
    // First, so that a stop ends the loop whatever becomes of the pipes below.
    if (WaitForSingleObject(stop_event_.get(), 0) == WAIT_OBJECT_0) return nullptr;
    if (!serving_) {
      WaitForSingleObject(stop_event_.get(), INFINITE);
      return nullptr;
    }
    if (!pending_.get()) {
      pending_ = Handle(create_pipe(path_, *security_, false));
      if (!pending_.get()) {
        // The name can be taken while none of our instances exists; rather than try again at
        // once and for ever, pause (a stop ends the pause).
        auto failed = os_error("CreateNamedPipeW");
        if (WaitForSingleObject(stop_event_.get(), retry_pause_ms) == WAIT_OBJECT_0) return nullptr;
        return std::unexpected(failed);
      }
    }
    OVERLAPPED op{};
    op.hEvent = connect_event_.get();
    ResetEvent(op.hEvent);
    if (!ConnectNamedPipe(pending_.get(), &op)) {
      DWORD error = GetLastError();
      if (error == ERROR_PIPE_CONNECTED) {
        SetEvent(op.hEvent);
      } else if (error != ERROR_IO_PENDING) {
        auto failed = os_error("ConnectNamedPipe");
        pending_ = Handle();
        return std::unexpected(failed);
      }
    }
    HANDLE waits[] = {connect_event_.get(), stop_event_.get()};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
      CancelIo(pending_.get());
      DWORD ignored = 0;
      GetOverlappedResult(pending_.get(), &op, &ignored, TRUE);
      return nullptr;
    }
    return std::make_unique<PipeConnection>(std::exchange(pending_, Handle()), true, stop_event_.get());
  }

  void stop() override { SetEvent(stop_event_.get()); }

 private:
  Handle mutex_;
  std::wstring path_;
  std::unique_ptr<OwnerOnly> security_;
  Handle pending_;
  bool serving_;
  Handle connect_event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Handle stop_event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// "\\.\pipe\{rest}" guarded by "Local\{rest}".
std::wstring mutex_name(const std::string& pipe_name) {
  constexpr std::string_view prefix = "\\\\.\\pipe\\";
  return L"Local\\" + wide(std::string_view(pipe_name).substr(prefix.size()));
}

}  // namespace

std::expected<std::string, std::string> endpoint_name(std::string_view identifier) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return "\\\\.\\pipe\\" + std::string(identifier) + ".instance-" + std::to_string(session) + "-" +
         narrow(user_sid(GetCurrentProcess()));
}

// A name that cannot be had here fails no start: it runs on without hand-overs.
std::expected<std::unique_ptr<Listener>, ClaimError> listen(const std::string& name) {
  auto security = std::make_unique<OwnerOnly>();
  if (!security->valid()) {
    return std::unexpected(ClaimError{os_error("ConvertStringSecurityDescriptorToSecurityDescriptorW"), true});
  }
  Handle mutex(CreateMutexW(security->get(), FALSE, mutex_name(name).c_str()));
  if (!mutex.get()) return std::unexpected(ClaimError{os_error("CreateMutexW"), true});
  // Ownership is the instance; an abandoned mutex was left by a holder that ended.
  DWORD waited = WaitForSingleObject(mutex.get(), 0);
  if (waited == WAIT_TIMEOUT) return nullptr;
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
    return std::unexpected(ClaimError{os_error("WaitForSingleObject"), true});
  std::wstring path = wide(name);
  Handle pipe(create_pipe(path, *security, true));
  if (!pipe.get()) {
    if (GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_PIPE_BUSY) {
      ReleaseMutex(mutex.get());
      return std::unexpected(ClaimError{os_error("CreateNamedPipeW"), true});
    }
    // Someone else's pipe of that name, or the ending holder's last instance: this instance runs
    // on all the same, without hand-overs, rather than not at all.
  }
  return std::make_unique<PipeListener>(std::move(mutex), std::move(path), std::move(security), std::move(pipe));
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
  // This start is the one the player just made: let the running instance bring its window to the
  // front (Windows refuses that to a background process otherwise).
  ULONG holder = 0;
  if (GetNamedPipeServerProcessId(pipe, &holder)) AllowSetForegroundWindow(holder);
  return std::make_unique<PipeConnection>(Handle(pipe), false);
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
