// The window-state persistence without a window: its file, and what a saved state becomes.
#include "desktop/window_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/file_lock.h"
#include "base/temp_file.h"
#include "test_support/read_only_mount.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FakeWindow : public desktop::Window {
 public:
  std::string label() const override { return "main"; }
  std::string title() const override { return ""; }
  std::pair<int, int> inner_size() const override { return {now.width, now.height}; }
  std::pair<int, int> min_size() const override { return {820, 580}; }
  bool visible() const override { return now.visible; }
  void unminimize() override {}
  void focus() override {}
  desktop::WindowState state() const override { return now; }
  void restore(const desktop::WindowState& state) override { restored = state; }
  // Two monitors side by side, the second starting at x 1280; the settle test below uses the same
  // layout.
  std::vector<desktop::Rect> monitors() const override { return {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}}; }

  desktop::WindowState now;
  std::optional<desktop::WindowState> restored;
};

// The default size and the minimum size of the launcher window; settle is expected to raise saved
// sizes below this minimum.
desktop::WindowSettings launcher_window() {
  desktop::WindowSettings settings;
  settings.width = 980;
  settings.height = 700;
  settings.min_width = 820;
  settings.min_height = 580;
  return settings;
}

struct WindowStateFile : ::testing::Test {
  test_support::TempDir temp;
  fs::path dir = temp.path();
  // The state file sits in its own subfolder of the temporary directory, which only exists once a
  // save or the test creates it.
  fs::path file = dir / "com.brightwell.vexmoorlauncher" / ".window-state.json";
};

// The state passes between the two windows only through the file: the test writes it between the
// two window_created calls.
TEST_F(WindowStateFile, WhatIsSavedAtExitIsWhatTheNextWindowGets) {
  desktop::Context context;
  context.window = launcher_window();
  desktop::Builder builder;
  builder.service(desktop::window_state(file));
  auto app = std::move(builder).build(context);
  ASSERT_TRUE(app.has_value());

  // An x of -40 leaves most of the 1100-wide window on the first monitor, so the second window is
  // expected to get this state back unchanged.
  const desktop::WindowState left{std::pair{-40, 300}, 1100, 760, true, true, false, false};
  FakeWindow first;
  first.now = left;
  // This service is separate from the one given to the builder and is used for both windows, so
  // each restore has to come from reading the file.
  desktop::Service service = desktop::window_state(file);
  service.window_created(*app, first);
  EXPECT_FALSE(first.restored) << "no file yet: the window keeps its defaults";
  ASSERT_TRUE(desktop::write_window_states(file, {{"main", first.state()}}));
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  // The directory should hold exactly two entries: the state file and its lock file.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 2) << "no temporary file stays, the lock does";
  EXPECT_TRUE(fs::exists(file.string() + ".lock"));

  FakeWindow second;
  service.window_created(*app, second);
  ASSERT_TRUE(second.restored);
  EXPECT_EQ(*second.restored, left);
}

// A save removes what killed saves left, but never the file of a save under way elsewhere.
TEST_F(WindowStateFile, ASaveDeletesStaleTemporaryFilesAndLeavesALiveSaveAlone) {
  fs::create_directories(file.parent_path());
  // An orphan that only carries the name pattern of a temporary file saved beside the state file.
  const fs::path stale = file.string() + ".0123456789abcdef.tmp";
  { ASSERT_TRUE(base::File::open(stale, base::OpenMode::CreateNew)); }
  const desktop::WindowState state{std::nullopt, 1000, 700, false, true, true, false};

  {
    // This lock stays held until the closing brace of the block, which makes the save inside the
    // block compete with a writer that holds it.
    auto other = base::FileLock::try_lock(file.string() + ".lock");  // another launcher's save
    ASSERT_TRUE(other && *other);
    auto live = base::TempFile::beside(file);
    ASSERT_TRUE(live);
    // A lock that is held, unlike one that cannot be had at all, makes the save fail.
    EXPECT_FALSE(desktop::write_window_states(file, {{"main", state}}));
    EXPECT_TRUE(fs::exists(live->path()));
    EXPECT_TRUE(fs::exists(stale)) << "only removed under the lock";
    // The live save completes over the file, and the lock is released at the end of the block.
    ASSERT_TRUE(live->rename_over(file));
  }
  ASSERT_TRUE(desktop::write_window_states(file, {{"main", state}}));
  EXPECT_FALSE(fs::exists(stale));
  // The later save wins over what the live save renamed into place.
  EXPECT_EQ(desktop::read_window_states(file).at("main"), state);
}

// Where the lock cannot be had the save goes on without it, deleting nothing; a lock file that
// cannot be written is locked through reading.
TEST_F(WindowStateFile, ASaveWithoutTheLockStillSavesAndDeletesNothing) {
  using Guard = std::expected<std::shared_ptr<void>, std::string>;
  struct Case {
    std::string_view name;
    std::function<Guard(const fs::path& lock)> arrange;
    // Only the unwritable lock file still gets locked, so only that case sweeps the stale file.
    bool swept;  // the stale temporary file was deleted
  };
  const Case cases[] = {
      {"a file system without locks",
       [](const fs::path&) -> Guard { return std::make_shared<base::testing::LocksUnsupported>(); }, false},
      {"a lock file of another user",
       [](const fs::path& lock) {
         std::ofstream(lock) << "";
         return test_support::unwritable(lock);
       },
       true},
  };
  const fs::path stale = file.string() + ".0123456789abcdef.tmp";
  const desktop::WindowState state{std::pair{10, 20}, 1000, 700, false, true, true, false};
  std::string not_made;
  for (const auto& c : cases) {
    std::error_code ignored;
    // The error_code overload keeps the first pass from throwing when the folder is not there yet;
    // clearing it makes each case start without a file or a lock.
    fs::remove_all(file.parent_path(), ignored);
    fs::create_directories(file.parent_path());
    std::ofstream(stale) << "torn";
    auto guard = c.arrange(file.string() + ".lock");
    // A case whose setup cannot be made on this machine is collected and reported through the skip
    // at the end, and the remaining cases still run.
    if (!guard) {
      not_made += std::string(c.name) + " (" + guard.error() + "); ";
      continue;
    }
    auto saved = desktop::write_window_states(file, {{"main", state}});
    EXPECT_TRUE(saved) << c.name << ": " << saved.error();
    EXPECT_EQ(desktop::read_window_states(file),
              (std::map<std::string, desktop::WindowState>{{"main", state}}))
        << c.name;
    EXPECT_EQ(fs::exists(stale), !c.swept) << c.name;
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here: " << not_made;
}

TEST_F(WindowStateFile, AMissingCorruptOrPartialFileReadsAsNoState) {
  EXPECT_TRUE(desktop::read_window_states(file).empty());
  fs::create_directories(file.parent_path());
  // In order: empty, cut off, not an object, a field missing, and a field of the wrong type.
  for (const char* text : {"", "{\"main\":", "[1,2]", "{\"main\":{\"width\":900}}",
                           "{\"main\":{\"x\":1,\"y\":2,\"width\":\"wide\",\"height\":700,\"maximized\":false,"
                           "\"visible\":true,\"decorated\":true,\"fullscreen\":false}}"}) {
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_TRUE(desktop::read_window_states(file).empty()) << text;
  }
  const std::string whole = "{\"main\":{\"x\":1,\"y\":2,\"width\":900,\"height\":700,\"maximized\":false,"
                            "\"visible\":true,\"decorated\":true,\"fullscreen\":false}}";
  std::ofstream(file, std::ios::trunc) << whole;
  EXPECT_EQ(desktop::read_window_states(file).size(), 1u);
  // 2 << 20 is 2,097,152 spaces, about 2 MiB of trailing whitespace, so the JSON is still valid
  // but the file is too large.
  std::ofstream(file, std::ios::trunc) << whole << std::string(2 << 20, ' ');  // beyond the bound
  EXPECT_TRUE(desktop::read_window_states(file).empty());
  fs::remove(file);
  fs::create_directory(file);  // a folder where the file should be: unreadable
  EXPECT_TRUE(desktop::read_window_states(file).empty());
}

TEST(WindowStateSettle, TinySizesOffScreenPositionsAndHiddenWindowsOpenSensibly) {
  const std::vector<desktop::Rect> monitors{{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
  using State = desktop::WindowState;
  struct Case {
    const char* what;
    State saved;
    State expected;
  };
  const Case cases[] = {
      {"kept", {std::pair{100, 80}, 1000, 720, false, true, true, false},
       {std::pair{100, 80}, 1000, 720, false, true, true, false}},
      {"on the second monitor", {std::pair{2000, 100}, 1000, 720, true, true, false, true},
       {std::pair{2000, 100}, 1000, 720, true, true, false, true}},
      {"tiny", {std::pair{100, 80}, 200, 100, false, true, true, false},
       {std::pair{100, 80}, 820, 580, false, true, true, false}},
      {"off every monitor", {std::pair{5000, 4000}, 1000, 720, false, true, true, false},
       {std::nullopt, 1000, 720, false, true, true, false}},
      {"only a sliver on screen", {std::pair{-990, 100}, 1000, 720, false, true, true, false},
       {std::nullopt, 1000, 720, false, true, true, false}},
      {"title bar above the screen", {std::pair{100, -600}, 1000, 720, false, true, true, false},
       {std::nullopt, 1000, 720, false, true, true, false}},
      {"hidden", {std::pair{100, 80}, 1000, 720, false, false, true, false},
       {std::pair{100, 80}, 1000, 720, false, true, true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::settle(c.saved, launcher_window(), monitors), c.expected) << c.what;
}

}  // namespace
