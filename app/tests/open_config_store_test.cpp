/*
 * Tests app::open_config_store against real folders under a fresh temporary root, where the
 * fixture supplies the config, backup, legacy and appdata paths. It covers the one-time take-over
 * of the legacy file, writing defaults, setting damaged or oversized files aside, and sweeping
 * stale temporary files on a later write. It also covers waiting for a writer in another process,
 * run from CONFIG_WRITER_PATH and paused through the ready and go marker files. The last tests
 * check the error texts and what happens where no lock can be had. Tests that loop over cases
 * clear the root first, so each case starts from nothing.
 */
#include "app/open_config_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <vector>

#include "base/file.h"
#include "base/file_lock.h"
#include "base/io_error.h"
#include "launcher_core/config.h"
#include "child.h"
#include "launcher_core/store.h"
#include "test_support/read_only_mount.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder per test: F is `config`, APPDATA is `appdata`.
class OpenConfigStore : public ::testing::Test {
 public:
  fs::path dir() const { return root_ / "config"; }
  fs::path file() const { return dir() / "config.json"; }
  fs::path backup() const { return dir() / "config.json.corrupt"; }
  fs::path legacy() const { return root_ / "appdata" / "vexmoor-launcher" / "config.json"; }
  std::string appdata() const { return (root_ / "appdata").string(); }

  static void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A failed read gives "<unreadable>" instead of throwing, so a comparison fails with a visible
  // value.
  static std::string read(const fs::path& path) { return base::read_file(path).value_or("<unreadable>"); }

  std::expected<void, std::string> open(std::optional<std::string> appdata_value) {
    return app::open_config_store(state_, dir(), appdata_value);
  }
  std::expected<void, std::string> open() { return open(appdata()); }

  // The store counts as registered once the state holds a ConfigStore.
  bool registered() const { return state_.get<launcher_core::ConfigStore>() != nullptr; }

  // The names of the temporary files of `config.json`.
  std::vector<fs::path> temporaries() const {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir())) {
      auto name = entry.path().filename().string();
      // This match also counts the set-aside file's temporaries, such as
      // config.json.corrupt.<hex>.tmp.
      if (name.starts_with("config.json.") && name.ends_with(".tmp"))
        names.push_back(entry.path().filename());
    }
    return names;
  }

  // The start of a launcher of another session, stopped halfway through its take-over of the
  // legacy file: its temporary file written, the folder's lock held. Goes on at `let_writer_go`;
  // killed when it ends. Null when it did not get that far.
  std::unique_ptr<test::Child> start_writer() {
    // The child pauses after writing its temporary file. The loop polls in 10 ms steps through
    // wait and gives up when the child did not start, ended before creating the ready file, or 30
    // seconds passed.
    auto child = std::make_unique<test::Child>(
        CONFIG_WRITER_PATH,
        std::vector<std::string>{dir().string(), appdata(), ready().string(), go().string()}, root_);
    for (auto give_up = std::chrono::steady_clock::now() + 30s; !fs::exists(ready());) {
      if (!child->started() || child->wait(10ms) || std::chrono::steady_clock::now() >= give_up)
        return nullptr;
    }
    return child;
  }
  // The child checks for the go file every 10 ms while it is paused.
  void let_writer_go() const { write(go(), "go"); }
  fs::path ready() const { return root_ / "writing"; }
  fs::path go() const { return root_ / "go"; }

  test_support::TempDir temp_;
  const fs::path root_ = temp_.path();
  desktop::AppState state_;
};

// The exact text a default Config is written as.
const std::string defaults = launcher_core::config_text({});
// It carries an unknown key, so byte-for-byte comparisons also show that unknown keys survive.
constexpr char valid[] = "{\"games\":[],\"launch_delay\":250,\"auto_patch\":true,\"kept\":\"unknown key\"}";

TEST_F(OpenConfigStore, TakesOverTheLegacyFileOnce) {
  write(legacy(), valid);
  ASSERT_TRUE(open());
  EXPECT_EQ(read(file()), valid) << "a byte-for-byte copy";
  EXPECT_EQ(read(legacy()), valid) << "the legacy file stays";
  EXPECT_TRUE(registered());

  // A second start with a changed legacy file and a fresh state must keep the config.json that
  // already exists.
  write(legacy(), "{\"launch_delay\":5}");
  desktop::AppState later;
  ASSERT_TRUE(app::open_config_store(later, dir(), appdata()));
  EXPECT_EQ(read(file()), valid) << "an existing file is never replaced by the legacy one";
}

TEST_F(OpenConfigStore, AnInterruptedTakeOverIsTriedAgainAtTheNextStart) {
  write(legacy(), valid);
  // The disk fills up halfway through the copy.
  launcher_core::WriteAll half_then_full = [](base::File& file, std::string_view data) -> std::expected<void, base::IoError> {
    if (auto written = file.write_all(data.substr(0, data.size() / 2)); !written) return written;
    return std::unexpected(base::IoError::custom(base::ErrorKind::Other, "no space left on device"));
  };
  auto opened = app::open_config_store(state_, dir(), appdata(), half_then_full);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "failed to open config store: config store error: io error at " + file().string() +
                                ": no space left on device");
  // Exactly one entry may remain in the folder, and it is the lock file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), {}), 1)
      << "neither a torn config.json nor a temporary file stays, the lock does";
  EXPECT_TRUE(fs::exists(dir() / "config.json.lock"));
  EXPECT_FALSE(registered());

  ASSERT_TRUE(open());
  EXPECT_EQ(read(file()), valid) << "taken over at the next start";
  EXPECT_EQ(read(legacy()), valid);
}

TEST_F(OpenConfigStore, WritesTheDefaultsWhenThereIsNoFile) {
  // With the appdata path and without one (nullopt), and both must end with the defaults.
  for (std::optional<std::string> appdata_value : {std::optional<std::string>(appdata()), std::optional<std::string>()}) {
    std::error_code ignored;
    fs::remove_all(dir(), ignored);
    ASSERT_TRUE(open(appdata_value));
    EXPECT_EQ(read(file()), defaults);
    EXPECT_TRUE(registered());
  }
}

TEST_F(OpenConfigStore, SetsAsideAFileThatDoesNotParse) {
  // Both the empty file and malformed JSON replace the older backup and are followed by the
  // defaults.
  for (std::string_view damaged : {std::string_view(""), std::string_view("{\"games\": [,]}")}) {
    write(backup(), "an older backup");
    write(file(), damaged);
    ASSERT_TRUE(open());
    EXPECT_EQ(read(backup()), damaged);
    EXPECT_EQ(read(file()), defaults);
  }
}

TEST_F(OpenConfigStore, LeavesFilesItCannotReadOrNeedNotChange) {
  struct Case {
    std::string_view name;
    std::string bytes;
  };
  // Bytes that are not UTF-8 are kept as they are. A file that opens unchanged needs no write, so
  // no lock file is made either.
  const Case cases[] = {
      {"valid with unknown keys", valid},
      {"not UTF-8", "{\"games\":[],\"x\":\"\xff\xfe\"}"},
  };
  for (const auto& c : cases) {
    write(file(), c.bytes);
    ASSERT_TRUE(open()) << c.name;
    EXPECT_EQ(read(file()), c.bytes) << c.name;
    EXPECT_FALSE(fs::exists(backup())) << c.name;
    EXPECT_FALSE(fs::exists(dir() / "config.json.lock")) << c.name << ": nothing to write, nothing locked";
    EXPECT_TRUE(registered()) << c.name;
  }
}

TEST_F(OpenConfigStore, AFileBeyondTheBoundIsHandledAsDamagedAndNotRead) {
  // One byte over the bound. resize_file pads the "{" with zeros as a sparse file, so the test
  // writes almost nothing to disk.
  const auto size = launcher_core::max_config_size + 1;
  write(file(), "{");
  fs::resize_file(file(), size);  // sparse: nothing to write
  ASSERT_TRUE(open());
  // The backup keeps the full oversized length.
  EXPECT_EQ(fs::file_size(backup()), size) << "set aside whole";
  EXPECT_EQ(read(file()), defaults);

  // Such a legacy file is not taken over: it stays as it is, and the defaults are written.
  fs::remove(file());
  // The same oversized content as a legacy file is refused for take-over and stays at its full
  // size.
  write(legacy(), "{");
  fs::resize_file(legacy(), size);
  desktop::AppState later;
  ASSERT_TRUE(app::open_config_store(later, dir(), appdata()));
  EXPECT_EQ(read(file()), defaults);
  EXPECT_EQ(fs::file_size(legacy()), size);
}

// A start with a sound file writes nothing and so deletes nothing; the next write does.
TEST_F(OpenConfigStore, AWriteRemovesOnlyTheStaleTemporariesOfItsOwnFile) {
  write(file(), valid);
  // Each stale name has exactly sixteen hex digits between its base (config.json or
  // config.json.corrupt) and ".tmp". Each kept name breaks this by length, a non-hex digit, a
  // trailing character, a missing ".tmp", another base name or a subfolder.
  const std::string stale[] = {"config.json.0123456789abcdef.tmp", "config.json.ffffffffffffffff.tmp",
                               "config.json.corrupt.0123456789abcdef.tmp"};
  const std::string kept[] = {
      "config.json.0123456789abcde.tmp",    "config.json.0123456789abcdef0.tmp", "config.json.0123456789abcdeg.tmp",
      "config.json.0123456789abcdef.tmp~",  "config.json.corrupt",               "settings.json.0123456789abcdef.tmp",
      "sub/config.json.0123456789abcdef.tmp",
  };
  for (const auto& name : stale) write(dir() / name, "torn");
  for (const auto& name : kept) write(dir() / name, "someone else's");
  ASSERT_TRUE(open());
  for (const auto& name : stale)
    EXPECT_TRUE(fs::exists(dir() / name)) << name << " stays at a start without a write";
  EXPECT_EQ(read(file()), valid);
  // Changing one setting forces a write, and that write sweeps the stale names.
  ASSERT_TRUE(launcher_core::update_auto_patch(*state_.get<launcher_core::ConfigStore>(), false));
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir() / name)) << name;
}

TEST_F(OpenConfigStore, AWriteInFlightInAnotherProcessIsWaitedForAndNeverDeleted) {
  launcher_core::Config saved;
  saved.launch_delay = 7;
  struct Case {
    std::string_view name;
    std::function<bool(const OpenConfigStore&)> run;
    std::string after;  // config.json once both are done
  };
  // "a start" finds the file the paused writer took over and keeps it. "a save" replaces it with
  // the saved text.
  const Case cases[] = {
      {"a start",
       [](const OpenConfigStore& t) {
         desktop::AppState other;
         return bool(app::open_config_store(other, t.dir(), t.appdata()));
       },
       valid},  // the file the other start took over, kept
      {"a save",
       [&](const OpenConfigStore& t) {
         launcher_core::ConfigStore store(t.dir());
         return bool(launcher_core::save_config(store, saved));
       },
       launcher_core::config_text(saved)},
  };
  for (const auto& c : cases) {
    std::error_code ignored;
    // The whole root is cleared so each case begins with only the legacy file and a new paused
    // writer.
    fs::remove_all(root_, ignored);
    write(legacy(), valid);
    auto writer = start_writer();
    ASSERT_TRUE(writer) << c.name;
    const auto in_flight = temporaries();
    ASSERT_EQ(in_flight.size(), 1u) << c.name;

    // Still unfinished after 200 ms means the run is blocked behind the writer's lock.
    auto waiting = std::async(std::launch::async, [&] { return c.run(*this); });
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout)
        << c.name << " waits while the other writes";
    EXPECT_EQ(temporaries(), in_flight) << c.name << " leaves the other's temporary file";
    let_writer_go();
    // The child exits 0 once its take-over finishes after the go file appears.
    EXPECT_EQ(writer->wait(30s), 0) << c.name << ": the other's write succeeds";
    EXPECT_TRUE(waiting.get()) << c.name << " succeeds after it";
    EXPECT_EQ(read(file()), c.after) << c.name;
    EXPECT_TRUE(temporaries().empty()) << c.name;
  }
}

TEST_F(OpenConfigStore, RemovesTheTemporaryFileOfAWriteKilledInAnotherProcess) {
  write(legacy(), valid);
  {
    auto writer = start_writer();
    ASSERT_TRUE(writer);
  }  // killed halfway through its take-over
  ASSERT_EQ(temporaries().size(), 1u) << "what the kill left";
  ASSERT_FALSE(fs::exists(file()));
  ASSERT_TRUE(open());
  EXPECT_TRUE(temporaries().empty());
  EXPECT_EQ(read(file()), valid) << "taken over by this start";
}

TEST_F(OpenConfigStore, AFolderNamedConfigJsonCountsAsTheFile) {
  // A directory at config.json counts as an existing config, so neither the take-over nor a
  // default write happens.
  fs::create_directories(file());
  write(legacy(), valid);
  ASSERT_TRUE(open());
  EXPECT_TRUE(fs::is_directory(file())) << "no take-over, no default write";
  EXPECT_TRUE(registered());
}

TEST_F(OpenConfigStore, FailuresNameTheirPath) {
  struct Case {
    std::string_view name;
    std::function<void(OpenConfigStore&)> arrange;
    std::function<fs::path(const OpenConfigStore&)> path;
  };
  // A file where the folder should be is reported at the folder. A folder as the legacy file is
  // reported at the target config.json.
  const Case cases[] = {
      {"a file in the way of the folder", [](OpenConfigStore& t) { write(t.dir(), "x"); },
       [](const OpenConfigStore& t) { return t.dir(); }},
      {"a folder as the legacy file", [](OpenConfigStore& t) { fs::create_directories(t.legacy()); },
       [](const OpenConfigStore& t) { return t.file(); }},
  };
  for (const auto& c : cases) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::create_directories(root_);
    c.arrange(*this);
    auto opened = open();
    ASSERT_FALSE(opened) << c.name;
    std::string head = "failed to open config store: config store error: io error at " + c.path(*this).string() + ": ";
    EXPECT_TRUE(opened.error().starts_with(head)) << c.name << ": " << opened.error();
    // The system's text ends in its code in parentheses, as the read-only case below shows with "
    // (os error 30)".
    EXPECT_TRUE(opened.error().ends_with(")")) << "the system's message with its code: " << opened.error();
    EXPECT_FALSE(registered()) << c.name;
  }
  // Checked after the last case, where the take-over from the folder-shaped legacy file failed.
  EXPECT_FALSE(fs::exists(file())) << "a failed take-over leaves no partial file";
}

// The names under `root`, folders included.
std::set<std::string> listing(const fs::path& root) {
  // Paths are taken relative to root, so two listings taken at different times can be compared
  // directly.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    names.insert(entry.path().lexically_relative(root).string());
  return names;
}

// Where the lock cannot be had, the start and the save end as they would without a lock: a start
// with a sound file opens and creates nothing; a save succeeds, or fails with its own error at
// config.json, and deletes what other writers left only under a lock it had after all.
TEST_F(OpenConfigStore, WhereNoLockCanBeHadAStartAndASaveEndAsWithoutOne) {
  using Guard = std::expected<std::shared_ptr<void>, std::string>;
  // Each arrange returns a guard that keeps its setup, such as a mount or an unwritable lock file,
  // alive until the case ends. It returns nullptr when there is nothing to hold and an error when
  // the setup cannot be made here.
  struct Case {
    std::string_view name;
    // Makes the folder so, from config.json and a stale temporary file in it.
    std::function<Guard(const OpenConfigStore&)> arrange;
    bool starts;  // config.json is still there to open
    // "" when the save succeeds; else its text, or the start of it before the system's words.
    std::string save_error;
    bool swept;  // the save deleted the stale temporary file
  };
  const std::string at_file = "io error at " + file().string() + ": ";
  // With a lock file the process cannot write, the lock is taken through a read-only open. The
  // save then sweeps the stale file, and it is the only case that does.
  const Case cases[] = {
      {"a read-only folder",
       [](const OpenConfigStore& t) -> Guard {
         auto mount = test_support::ReadOnlyMount::make(t.dir());
         if (!mount) return std::unexpected(mount.error());
         return std::make_shared<test_support::ReadOnlyMount>(std::move(*mount));
       },
       true, at_file + base::system_message(30) + " (os error 30)", false},
      {"a file system without locks",
       [](const OpenConfigStore&) -> Guard { return std::make_shared<base::testing::LocksUnsupported>(); },
       true, "", false},
      {"a lock file of another user",
       [](const OpenConfigStore& t) {
         write(t.dir() / "config.json.lock", "");
         return test_support::unwritable(t.dir() / "config.json.lock");
       },
       true, "", true},  // locked through reading
      {"no folder",
       [](const OpenConfigStore& t) -> Guard {
         fs::remove_all(t.dir());
         return nullptr;
       },
       false, at_file, false},
      {"a file as the folder",
       [](const OpenConfigStore& t) -> Guard {
         fs::remove_all(t.dir());
         write(t.dir(), "x");
         return nullptr;
       },
       false, at_file, false},
  };
  launcher_core::Config saved;
  saved.launch_delay = 7;
  const fs::path stale = dir() / "config.json.0123456789abcdef.tmp";
  std::string not_made;
  for (const auto& c : cases) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    write(file(), valid);
    write(stale, "torn");
    auto guard = c.arrange(*this);
    // Setups that cannot be made, such as a mount without the needed rights, are collected and
    // reported as one skip after the other cases have run.
    if (!guard) {
      not_made += std::string(c.name) + " (" + guard.error() + "); ";
      continue;
    }
    // The start must leave this listing unchanged, and so must a failed save.
    const auto before = listing(root_);
    if (c.starts) {
      desktop::AppState state;
      auto opened = app::open_config_store(state, dir(), appdata());
      EXPECT_TRUE(opened) << c.name << ": " << opened.error();
      EXPECT_NE(state.get<launcher_core::ConfigStore>(), nullptr) << c.name;
      EXPECT_EQ(read(file()), valid) << c.name;
      EXPECT_EQ(listing(root_), before) << c.name << ": the start creates nothing";
    }
    // The save runs in every case, including those where no start was attempted because
    // config.json's folder is gone.
    launcher_core::ConfigStore store(dir());
    auto save = launcher_core::save_config(store, saved);
    if (c.save_error.empty()) {
      EXPECT_TRUE(save) << c.name << ": " << launcher_core::to_string(save.error());
      EXPECT_EQ(read(file()), launcher_core::config_text(saved)) << c.name;
      EXPECT_EQ(fs::exists(stale), !c.swept) << c.name;
    } else {
      ASSERT_FALSE(save) << c.name;
      EXPECT_TRUE(launcher_core::to_string(save.error()).starts_with(c.save_error))
          << c.name << ": " << launcher_core::to_string(save.error());
      EXPECT_EQ(listing(root_), before) << c.name << ": the failed save creates nothing";
    }
  }
  if (!not_made.empty()) GTEST_SKIP() << "not made here: " << not_made;
}

TEST_F(OpenConfigStore, AStoreAlreadyHeldStays) {
  // A store registered beforehand is kept, and the open does not replace it with one for dir().
  state_.emplace<launcher_core::ConfigStore>(root_ / "elsewhere");
  ASSERT_TRUE(open());
  EXPECT_EQ(state_.get<launcher_core::ConfigStore>()->config_dir, root_ / "elsewhere");
}

}  // namespace
