#include <windows.h>

#include "base/utf8.h"
#include "child.h"
#include "test_support/command_line_win.h"

namespace test {

namespace {
std::wstring wide(const std::string& text) {
  std::u16string units = base::to_utf16(text);
  return {units.begin(), units.end()};
}
}  // namespace

std::vector<std::string> longest_arguments(const std::vector<std::string>& taken) {
  // The whole line: each argument quoted, one space between them, the NUL.
  std::size_t used = 1;
  for (const auto& arg : taken) used += test_support::quoted_argument(wide(arg)).size() + 1;
  std::string cjk;
  for (std::size_t i = used + 4; i < 32767; ++i) cjk += "\u6f22";  // one UTF-16 unit each
  return {cjk};
}

bool fits_command_line(const std::vector<std::string>& all) {
  std::size_t used = 1;
  for (const auto& arg : all) used += test_support::quoted_argument(wide(arg)).size() + 1;
  return used <= 32767;
}

std::shared_ptr<void> squat(const std::string& name) {
  HANDLE pipe = CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  return std::shared_ptr<void>(nullptr, [pipe](void*) {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  });
}

bool can_act_as_another_user() { return false; }

int as_another_user(int (*)(const char*), const char*) { return -1; }

struct Child::Impl {
  PROCESS_INFORMATION info{};
  bool exited = false;
};

Child::Child(const std::filesystem::path& exe, const std::vector<std::string>& args, const std::filesystem::path& cwd,
             const std::filesystem::path& stderr_file)
    : impl_(std::make_unique<Impl>()) {
  std::wstring line = test_support::quoted_argument(exe.wstring());
  for (const auto& a : args) line += L" " + test_support::quoted_argument(wide(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  HANDLE err = nullptr;
  if (!stderr_file.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    err = CreateFileW(stderr_file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                      nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err;
  }
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, err != nullptr, 0, nullptr, cwd.wstring().c_str(),
                      &startup, &impl_->info)) {
    impl_->info = {};
  }
  if (err) CloseHandle(err);
}

Child::~Child() {
  if (!impl_->info.hProcess) return;
  if (!impl_->exited) {
    TerminateProcess(impl_->info.hProcess, 1);
    WaitForSingleObject(impl_->info.hProcess, 5000);
  }
  CloseHandle(impl_->info.hThread);
  CloseHandle(impl_->info.hProcess);
}

bool Child::started() const { return impl_->info.hProcess != nullptr; }

std::optional<int> Child::wait(std::chrono::milliseconds limit) {
  if (impl_->exited) return std::nullopt;
  if (WaitForSingleObject(impl_->info.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
  impl_->exited = true;
  DWORD code = 0;
  GetExitCodeProcess(impl_->info.hProcess, &code);
  return static_cast<int>(code);
}

bool Child::pause(bool) { return false; }

}  // namespace test
