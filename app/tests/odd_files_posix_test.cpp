// Configuration files that are no regular files: start-up neither waits on them nor reads them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <string>

#include "app/open_config_store.h"
#include "launcher_core/config.h"
#include "launcher_core/store.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a fresh temporary root holding an empty config folder and the legacy folder under
// appdata, which start-up reads for a take-over.
class OddFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir());
    fs::create_directories(root_ / "appdata" / "vexmoor-launcher");
  }
  fs::path dir() const { return root_ / "config"; }
  fs::path file() const { return dir() / "config.json"; }
  fs::path legacy() const { return root_ / "appdata" / "vexmoor-launcher" / "config.json"; }

  // Opens the store on a thread; a FIFO's writer is faked when it has not finished in time, so
  // that a hanging open fails the test instead of hanging it.
  std::expected<void, std::string> open_within(std::chrono::seconds limit) {
    // The open runs on its own thread so the test can time it.
    auto opened = std::async(std::launch::async, [this] {
      return app::open_config_store(state_, dir(), (root_ / "appdata").string());
    });
    if (opened.wait_for(limit) == std::future_status::ready) return opened.get();
    // Opening a FIFO write-only and non-blocking succeeds only while a reader has it open, and
    // that open releases the blocked reader. Other files are just opened and closed again.
    for (const auto& fifo : {file(), legacy()}) {
      int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) ::close(unblock);
    }
    // The thread is waited for so it never outlives the fixture members it uses.
    opened.wait();
    return std::unexpected("the store's opening waited on a FIFO");
  }

  // temp_ is declared before root_ because root_ is initialised from temp_.path(); reversing them
  // would read an unmade directory.
  test_support::TempDir temp_;
  const fs::path root_ = temp_.path();
  desktop::AppState state_;
};

TEST_F(OddFiles, AConfigFileThatIsNoRegularFileIsLeftAloneAndReportedByTheCommands) {
  // Both a FIFO and a symlink to /dev/zero. Reading either would block or never reach end of file.
  for (const bool fifo : {true, false}) {
    std::error_code ignored;
    fs::remove(file(), ignored);
    if (fifo) {
      ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", file());
    }
    auto opened = open_within(5s);
    ASSERT_TRUE(opened) << opened.error();
    // symlink_status does not follow the link, so the symlink case reports false and the FIFO case
    // true.
    EXPECT_EQ(fs::is_fifo(fs::symlink_status(file())), fifo) << "left as it was";
    // After the open has left the file alone, a direct load still has to name the path and reject
    // it.
    auto loaded = launcher_core::load_config(dir());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(launcher_core::to_string(loaded.error()), "io error at " + file().string() + ": not a regular file");
  }
}

TEST_F(OddFiles, ALegacyFileThatIsNoRegularFileIsNotCopied) {
  for (const bool fifo : {true, false}) {
    std::error_code ignored;
    fs::remove(legacy(), ignored);
    if (fifo) {
      ASSERT_EQ(::mkfifo(legacy().c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", legacy());
    }
    // A legacy file of either kind fails the start. The error names the target config.json, not
    // the legacy path, and no config.json is created.
    auto opened = open_within(5s);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "failed to open config store: config store error: io error at " + file().string() +
                                  ": not a regular file");
    EXPECT_FALSE(fs::exists(file()));
  }
}

}  // namespace
