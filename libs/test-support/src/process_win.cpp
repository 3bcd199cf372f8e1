/*
 * Starts a child with CreateProcessW from a command line that CommandLineToArgvW in the child
 * splits back into exactly the given arguments. The process and thread handles stay open until the
 * destructor, which kills the process first. `ended` marks that the process was seen ending, so
 * later calls to wait and kill do nothing; pause is not supported.
 */
#include <windows.h>

#include "base/utf8.h"
#include "test_support/command_line_win.h"
#include "test_support/process.h"

namespace test_support {

std::wstring quoted_argument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Before a literal quote the run is doubled and one more backslash escapes the quote;
    // elsewhere the run is kept as it is.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out.push_back(c);
  }
  // A trailing run precedes the closing quote, so it is doubled.
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

namespace {

// Copies the UTF-16 units into wchar_t, which is 16 bits on Windows.
std::wstring wide(const std::string& text) {
  std::u16string units = base::to_utf16(text);
  return {units.begin(), units.end()};
}

}  // namespace

struct Process::Impl {
  PROCESS_INFORMATION info{};
  bool ended = false;
};

Process::Process(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd, const std::filesystem::path& stderr_file)
    : impl_(std::make_unique<Impl>()) {
  // The executable is quoted too, as the child's first argument.
  std::wstring line = quoted_argument(exe.wstring());
  for (const auto& arg : args) line += L" " + quoted_argument(wide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE err = nullptr;
  if (!stderr_file.empty()) {
    // The handle must be inheritable for the child to use it; handles are inherited only when a
    // file was opened.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    err = CreateFileW(stderr_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err;
  }
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, err != nullptr, 0, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &startup, &impl_->info))
    impl_->info = {};
  // This closes the parent's copy; the child keeps its inherited one.
  if (err) CloseHandle(err);
}

Process::~Process() {
  kill();
  if (!started()) return;
  CloseHandle(impl_->info.hThread);
  CloseHandle(impl_->info.hProcess);
}

bool Process::started() const { return impl_->info.hProcess != nullptr; }

long Process::id() const { return started() ? static_cast<long>(impl_->info.dwProcessId) : 0; }

std::optional<int> Process::wait(std::chrono::milliseconds limit) {
  if (!started() || impl_->ended) return std::nullopt;
  // A timeout or a failed wait leaves `ended` false, so the caller may wait again.
  if (WaitForSingleObject(impl_->info.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  impl_->ended = true;
  DWORD code = 0;
  GetExitCodeProcess(impl_->info.hProcess, &code);
  return static_cast<int>(code);
}

void Process::kill() {
  if (!started() || impl_->ended) return;
  TerminateProcess(impl_->info.hProcess, 1);
  // Waiting makes sure the process is gone before returning, as the header promises.
  WaitForSingleObject(impl_->info.hProcess, INFINITE);
  impl_->ended = true;
}

bool Process::pause(bool) { return false; }

}  // namespace test_support
