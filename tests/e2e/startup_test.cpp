// Starts vexmoor-launcher with a private APPDATA and watches what it does.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "http_testing/free_port.h"
#include "test_support/temp_dir.h"
#include "x11_windows.h"

// The parent's environment, copied by each Launcher with APPDATA swapped out.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The launcher as a child process with APPDATA replaced; killed if still running at the end.
class Launcher {
 public:
  // Builds the child's environment from the parent's minus any APPDATA entry, then the given
  // APPDATA, then extra_env in order. The args follow LAUNCHER_PATH, which is argv[0]. A failed
  // spawn leaves pid_ at -1, so started() reports false.
  Launcher(const fs::path& appdata, const fs::path& stderr_file, std::vector<std::string> extra_env = {},
           std::vector<std::string> args = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (!std::string_view(*e).starts_with("APPDATA=")) env.emplace_back(*e);
    }
    env.push_back("APPDATA=" + appdata.string());
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    // envp and argv point into env and args, which stay alive until posix_spawn returns.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's fd 2 goes to stderr_file, truncated, so each launch starts that file afresh even
    // when tests reuse one name.
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), LAUNCHER_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Launcher(const Launcher&) = delete;
  // Unless wait_exit has already reaped it, the child is killed and reaped so none outlives the
  // test.
  ~Launcher() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] long pid() const { return pid_; }
  // Stops (true) or resumes (false) the process.
  void pause(bool stop) { kill(pid_, stop ? SIGSTOP : SIGCONT); }
  // The exit code once the process ended within `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      int status = 0;
      // WNOHANG keeps the poll from blocking; a reaped child sets exited_ so the destructor skips
      // it.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A death by signal gives -1, not an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
  }
  std::string read(const fs::path& path) const { return test_support::read_file(path); }

  test_support::TempDir temp_;
  // Declared after temp_, so temp_ is built first and its path is ready here.
  const fs::path root_ = temp_.path();
};

// Closes the failure box of a start that fails once it is there (the box alone: a main window,
// were one shown, would not end the process), and gives the exit code that follows.
std::optional<int> close_failure_box(Launcher& launcher, std::chrono::seconds limit) {
  // Every 50 ms, an exit ends the wait. Otherwise a dialog that is found and sent WM_DELETE_WINDOW
  // gets up to 10 s to let the process end.
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (auto code = launcher.wait_exit(0ms)) return code;
    if (x11::close_windows_titled("Vexmoor Launcher", launcher.pid(), x11::Kind::Dialog)) return launcher.wait_exit(10s);
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

TEST_F(Startup, SaysSoInABoxAndEndsWith101WhenTheConfigurationFolderCannotBeCreated) {
  fs::path appdata = root_ / "appdata";
  // A regular file sits at the APPDATA path, so the configuration folder beneath it cannot be
  // made.
  std::ofstream(appdata) << "a file where the folder would go";
  Launcher launcher(appdata, root_ / "stderr.txt");
  ASSERT_TRUE(launcher.started());
  // Still running after 1 s shows the start waits on its failure box instead of exiting.
  EXPECT_EQ(launcher.wait_exit(1s), std::nullopt) << "the box waits for the player";
  EXPECT_EQ(close_failure_box(launcher, 30s), 101);
  // Matched as a prefix: whatever the launcher writes after the folder path is not checked.
  std::string expected = "failed to open config store: config store error: io error at " +
                         (appdata / "com.brightwell.vexmoorlauncher").string() + ": ";
  EXPECT_NE(read(root_ / "stderr.txt").find(expected), std::string::npos) << read(root_ / "stderr.txt");
}

TEST_F(Startup, TakesOverTheLegacyConfigurationAndKeepsRunning) {
  fs::path appdata = root_ / "appdata";
  fs::create_directories(appdata / "vexmoor-launcher");
  const std::string legacy = "{\"games\":[],\"launch_delay\":300,\"auto_patch\":true}";
  std::ofstream(appdata / "vexmoor-launcher" / "config.json") << legacy;
  fs::path config = appdata / "com.brightwell.vexmoorlauncher" / "config.json";

  Launcher launcher(appdata, root_ / "stderr.txt");
  ASSERT_TRUE(launcher.started());
  // Polls every 20 ms, for at most 30 s, until the new configuration file appears.
  for (auto end = std::chrono::steady_clock::now() + 30s; !fs::exists(config) && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
  }
  // The legacy file's bytes are expected unchanged at the new location.
  EXPECT_EQ(read(config), legacy);
  EXPECT_EQ(launcher.wait_exit(1s), std::nullopt) << "the window stays up: " << read(root_ / "stderr.txt");
}

// A loopback port nothing else is handed meanwhile.
int free_port() { return http_testing::free_loopback_port().value(); }

bool listening(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool open = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return open;
}

// WebKit opens an inspector port for each WEBKIT_INSPECTOR_* address it is given (the remote
// inspector's and the HTTP one); a build without the automation mode opens none, with
// --automation or without.
TEST_F(Startup, OpensNoInspectorPortWhateverTheEnvironmentSays) {
  // AUTOMATION_BUILT is a compile-time switch; the check below only applies to builds without it.
  if (AUTOMATION_BUILT) GTEST_SKIP() << "a build with the automation mode: the road drives it";
  // Runs once without and once with --automation, each in its own APPDATA folder, so the
  // configuration file's appearance marks this start.
  for (const bool flag : {false, true}) {
    fs::path appdata = root_ / (flag ? "flagged" : "plain");
    fs::path config = appdata / "com.brightwell.vexmoorlauncher" / "config.json";
    // One port per WEBKIT_INSPECTOR_* variable, each free when picked, so one found listening
    // points at the launcher.
    const int ports[] = {free_port(), free_port(), free_port()};
    Launcher launcher(appdata, root_ / "stderr.txt",
                      {"WEBKIT_INSPECTOR_SERVER=127.0.0.1:" + std::to_string(ports[0]),
                       "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:" + std::to_string(ports[1]),
                       "WEBKIT_INSPECTOR_PIPE=127.0.0.1:" + std::to_string(ports[2])},
                      flag ? std::vector<std::string>{"--automation"} : std::vector<std::string>{});
    ASSERT_TRUE(launcher.started());
    for (auto end = std::chrono::steady_clock::now() + 30s; !fs::exists(config) && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(fs::exists(config)) << read(root_ / "stderr.txt");
    // For 3 s after startup, checked every 100 ms, no port may accept a connection.
    for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
      for (int port : ports) ASSERT_FALSE(listening(port)) << "an inspector port is open: " << port << (flag ? " with --automation" : "");
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(launcher.wait_exit(0ms), std::nullopt) << read(root_ / "stderr.txt");
  }
}

}  // namespace

namespace {

// A second start with its own APPDATA must exit 0 within 15 s, leave its APPDATA empty and leave
// the first's configuration file unmodified, while the first keeps running.
TEST_F(Startup, ASecondStartHandsOverWithoutTouchingAnyConfiguration) {
  fs::path first_appdata = root_ / "first";
  fs::path second_appdata = root_ / "second";
  // Created up front so fs::is_empty has a folder to check.
  fs::create_directories(second_appdata);
  fs::path config = first_appdata / "com.brightwell.vexmoorlauncher" / "config.json";
  Launcher first(first_appdata, root_ / "first-stderr.txt");
  ASSERT_TRUE(first.started());
  for (auto end = std::chrono::steady_clock::now() + 30s; !fs::exists(config) && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(config));
  // Compared after the second start to show it did not rewrite the first's file.
  auto written = fs::last_write_time(config);

  Launcher second(second_appdata, root_ / "second-stderr.txt");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait_exit(15s), 0) << read(root_ / "second-stderr.txt");
  EXPECT_TRUE(fs::is_empty(second_appdata)) << "the second start made no configuration folder";
  EXPECT_EQ(fs::last_write_time(config), written);
  EXPECT_EQ(first.wait_exit(200ms), std::nullopt) << "the first keeps running";
}

}  // namespace

namespace {

TEST_F(Startup, ALaterStartThatCannotHandOverSaysSoInABox) {
  fs::path config = root_ / "first" / "com.brightwell.vexmoorlauncher" / "config.json";
  Launcher first(root_ / "first", root_ / "first-stderr.txt");
  for (auto end = std::chrono::steady_clock::now() + 30s; !fs::exists(config) && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(config));
  // SIGSTOP keeps the process alive while it stops answering.
  first.pause(true);  // hung: it holds the name but answers nobody
  Launcher later(root_ / "later", root_ / "later-stderr.txt");
  // The later start is expected to end with 101, with its failure box closed if one is shown.
  EXPECT_EQ(close_failure_box(later, 30s), 101);
  EXPECT_NE(read(root_ / "later-stderr.txt").find("another instance is running but did not answer within 5 seconds"),
            std::string::npos)
      << read(root_ / "later-stderr.txt");
  first.pause(false);
}

}  // namespace
