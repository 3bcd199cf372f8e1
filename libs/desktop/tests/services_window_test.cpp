// The services in the real window under Xvfb: links and the opener, alert and confirm, the
// folder picker, the clipboard, refused calls and the window state across runs. The test plays
// the player: it answers the native dialogs from the main loop, as a person would.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "desktop/builder.h"
#include "desktop/services.h"
#include "desktop/window_state.h"
#include "gobject_ptr.h"
#include "json/value.h"
#include "test_support/temp_dir.h"
#include "window_support.h"

namespace embedded {
// Embedded pages for these tests; each test loads index.html with a fragment naming its scenario,
// and some add a query with paths.
std::span<const desktop::EmbeddedFile> service_pages();
}

namespace {

using test::member;

namespace fs = std::filesystem;
using desktop::GCharPtr;

std::string text_of(const json::Value* value) { return value ? json::as_string(*value).value_or("<not text>") : "<none>"; }

// Runs `step` every 50 ms on the main loop until it returns true.
void every_50ms(std::function<bool()> step) {
  // The function is held on the heap so it outlives this call; GLib deletes it through the destroy
  // notify once the source is removed, that is once step returns true.
  auto* held = new std::function<bool()>(std::move(step));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 50,
      [](gpointer data) -> gboolean { return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE; },
      held, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

// The open dialog of `type`, other than the main window, or nullptr.
template <class Check>
GtkWindow* find_dialog(Check is_kind) {
  // The list is new but its windows are not referenced, so only the list is freed. When several
  // visible windows match, the last one in list order is returned.
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = all; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (is_kind(window) && gtk_widget_get_visible(GTK_WIDGET(window))) found = window;
  }
  g_list_free(all);
  return found;
}

GtkWindow* main_window() {
  // The main window is the visible toplevel that is neither a dialog nor transient for another
  // window.
  return find_dialog([](GtkWindow* w) { return !GTK_IS_DIALOG(w) && gtk_window_get_transient_for(w) == nullptr; });
}

// The whole lines in `file` once there are `count` of them (or what there is after 30 s). Openers
// run unawaited, one process each: when they write, and in which order, is not the program's.
std::vector<std::string> lines_when(const fs::path& file, std::size_t count) {
  // Bounded at 30 s, so a missing opener call fails the assertion with what was written instead of
  // hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    std::string text = base::read_file(file).value_or("");
    std::vector<std::string> lines;
    // Only newline-terminated lines are counted, so a line an opener process is still writing
    // waits for the next pass.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    if (lines.size() >= count || std::chrono::steady_clock::now() >= deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class ServicesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTK needs an X display; without one each test of this fixture is skipped.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
    // The window-state service reads and writes this path under the temporary root, so each test
    // starts without a saved state.
    state_file_ = root_ / "config" / ".window-state.json";
  }

  // What a run leaves behind: the page's reported JSON, the exit code of the run (-1 if the app
  // never built) and the window state recorded on the main loop after setup.
  struct Run {
    std::optional<json::Value> report;
    int exit_code = -1;
    desktop::WindowState state;  // of the window when the setup hook ran
  };

  // Runs the page at `page` with every service but the guard; `setup` runs in the setup hook.
  Run open(const std::string& page, std::function<void(desktop::App&)> setup = nullptr) {
    Run run;
    desktop::Context context = test::launcher_context("com.brightwell.vexmoorlauncher.test", page);
    context.content_security_policy = "default-src 'self'; script-src 'self'";
    // Grants the calls the pages need, but not clipboard reads, window resizing or window-state
    // saving, which the refusal test expects to be turned down by name.
    context.permissions = {"core:default", "dialog:allow-message", "dialog:allow-open", "dialog:allow-save",
                           "opener:allow-open-url", "opener:allow-reveal-item-in-dir", "process:allow-exit",
                           "process:allow-restart", "clipboard-manager:allow-write-text"};
    context.files = embedded::service_pages();
    desktop::App* running = nullptr;
    desktop::Builder builder;
    builder.service(desktop::window_state(state_file_))
        .service(desktop::opener())
        .service(desktop::dialogs())
        .service(desktop::process_control())
        .service(desktop::clipboard());
    builder.setup([&](desktop::App& app) -> std::expected<void, std::string> {
      // As it opened: the window is shown once the setup hook has succeeded.
      app.post([&app, &run] {
        if (auto* window = app.window("main")) run.state = window->state();
      });
      if (setup) setup(app);
      return {};
    });
    // The page ends a scenario by calling report with a JSON text in value; the handler parses it,
    // runs on_report_ while the app is still up, answers, and exits with 0. Any other command
    // returns false and is left to the rest of the app.
    builder.invoke_handler([&](desktop::Invocation& call) {
      if (call.command() != "report") return false;
      const auto& args = std::get<json::Value>(call.payload());
      // A missing or unparsable value becomes a null JSON value, so run.report is set either way
      // once report arrives.
      run.report = json::parse(text_of(args.find("value"))).value_or(json::Value{});
      if (on_report_) on_report_();
      std::move(call).resolve("null");
      // running is set before the loop starts, and report can only arrive while the loop runs.
      running->exit(0);
      return true;
    });
    // Keeps the webview's data inside the test's temporary root.
    builder.web_data_dir(root_ / "webview");
    auto app = std::move(builder).build(std::move(context));
    if (!app) {
      ADD_FAILURE() << desktop::to_string(app.error());
      return run;
    }
    running = &*app;
    // Blocks while the app runs; the run's report and state were filled in by the hooks above.
    run.exit_code = test::run_bounded(*app);
    return run;
  }

  test_support::TempDir temp_;
  const fs::path root_ = temp_.path();
  fs::path state_file_;
  // Run by the report handler before the app exits, while the display connection is still open.
  std::function<void()> on_report_;
};

TEST_F(ServicesWindow, LinksForANewWindowOpenInTheSystemBrowserAndOthersAreLeftAlone) {
  // A recording xdg-open first on PATH.
  fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  fs::path opened = root_ / "opened.txt";
  // A shell script that appends its arguments as one line to opened.txt; putting its folder first
  // on PATH makes the app's openers run it and not the system's.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << opened.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string path = bin.string() + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);

  Run links = open("index.html#links");
  ASSERT_TRUE(links.report) << "no report";
  EXPECT_EQ(text_of(links.report->find("at")), "vexmoor://localhost/index.html#same") << "the page did not navigate away";
  // Three links must go out; they may arrive in any order because each opener is its own process.
  EXPECT_THAT(lines_when(opened, 3),
              testing::UnorderedElementsAre("https://vexmoor.net/nuevo", "https://vexmoor.net/cuenta",
                                            "mailto:soporte@vexmoor.net"));

  // Removed so the second run's count starts from zero.
  fs::remove(opened);
  fs::path shown = root_ / "Diablo II" / "Game.exe";
  fs::create_directories(shown.parent_path());
  std::ofstream(shown) << "";
  // The file to reveal is passed in the query; its folder name contains a space, which must appear
  // escaped as %20 in the folder that gets opened.
  Run direct = open("index.html?reveal=" + shown.string() + "#opener");
  ASSERT_TRUE(direct.report);
  // Suffix of every refusal of a disallowed scheme or malformed address; the https address with a
  // space is refused the same way.
  const char* refused = ": only http, https, mailto and tel addresses are opened";
  EXPECT_EQ(text_of(member(*direct.report, "file").find("rejected")), std::string("refused to open file:///etc/passwd") + refused);
  EXPECT_EQ(text_of(member(*direct.report, "script").find("rejected")), std::string("refused to open javascript:alert(1)") + refused);
  EXPECT_EQ(text_of(member(*direct.report, "blank").find("rejected")),
            std::string("refused to open https://vexmoor.net/a b") + refused);
  EXPECT_NE(member(*direct.report, "web").find("resolved"), nullptr);
  EXPECT_NE(member(*direct.report, "shown").find("resolved"), nullptr);
  EXPECT_EQ(text_of(member(*direct.report, "missing").find("rejected")),
            "cannot show /no/such/file.txt: no such file or folder");
  // Without a file manager on the session bus, the item's folder is opened.
  EXPECT_THAT(lines_when(opened, 2),
              testing::UnorderedElementsAre("file://" + (root_ / "Diablo%20II").string(),
                                            "https://vexmoor.net/directo"));
}

TEST_F(ServicesWindow, AlertAndConfirmAreNativeBoxes) {
  std::vector<std::string> seen;
  Run run = open("index.html#alerts", [&](desktop::App&) {
    // Polls from the setup hook; each tick answers at most one visible message box, recording its
    // title and text as "title: text", and polling stops after the third box.
    every_50ms([&] {
      GtkWindow* box = find_dialog([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); });
      if (!box) return false;
      gchar* raw = nullptr;
      g_object_get(box, "text", &raw, nullptr);
      seen.push_back(std::string(gtk_window_get_title(box)) + ": " + (raw ? raw : ""));
      g_free(raw);
      // OK for the alert and the first question, Cancel for the second.
      gtk_dialog_response(GTK_DIALOG(box), seen.size() == 3 ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
      return seen.size() == 3;
    });
  });
  ASSERT_TRUE(run.report) << "the page never got past its dialogs";
  EXPECT_EQ(seen, (std::vector<std::string>{"Vexmoor Launcher: Hola, jugador", "Vexmoor Launcher: ¿Seguro?",
                                            "Vexmoor Launcher: ¿De verdad?"}));
  // The value_or defaults are the opposite of the expected answers, so a missing field fails.
  EXPECT_EQ(json::as_bool(member(*run.report, "yes")).value_or(false), true);
  EXPECT_EQ(json::as_bool(member(*run.report, "no")).value_or(true), false);
}

TEST_F(ServicesWindow, TheFolderPickerAnswersThePathOrNullWhenCancelled) {
  fs::path start = root_ / "juegos";
  fs::create_directories(start / "Diablo II");
  std::vector<std::string> titles;
  std::string shown_at;
  Run run = open("index.html?start=" + start.string() + "#picker", [&](desktop::App&) {
    every_50ms([&] {
      GtkWindow* found = find_dialog([](GtkWindow* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
      if (!found) return false;
      auto* chooser = GTK_FILE_CHOOSER(found);
      // The first chooser is answered by selecting and accepting; each later one is cancelled, and
      // polling stops at the third title, one chooser per field the page reports.
      if (titles.size() == 0) {
        // The player picks the "Diablo II" folder inside the start folder.
        if (shown_at.empty()) {
          // Recorded before any selection, so it shows the folder the dialog opened in.
          GCharPtr folder(gtk_file_chooser_get_current_folder(chooser));
          shown_at = folder ? folder.get() : "";
        }
        GCharPtr selected(gtk_file_chooser_get_filename(chooser));
        if (!selected || selected.get() != (start / "Diablo II").string()) {
          // Selecting waits for the folder to load; asked again until it has.
          gtk_file_chooser_select_filename(chooser, (start / "Diablo II").c_str());
          return false;
        }
        titles.push_back(gtk_window_get_title(found) ? gtk_window_get_title(found) : "");
        gtk_dialog_response(GTK_DIALOG(found), GTK_RESPONSE_ACCEPT);
        // Returning false keeps polling for the next two choosers.
        return false;
      }
      titles.push_back(gtk_window_get_title(found) ? gtk_window_get_title(found) : "");
      gtk_dialog_response(GTK_DIALOG(found), GTK_RESPONSE_CANCEL);
      return titles.size() == 3;
    });
  });
  ASSERT_TRUE(run.report) << "the page never got its answers";
  EXPECT_EQ(shown_at, start.string()) << "the dialog opens in the start folder";
  EXPECT_EQ(text_of(member(*run.report, "chosen").find("resolved")), (start / "Diablo II").string());
  // Cancelling resolves with JSON null rather than rejecting.
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(member(member(*run.report, "cancelled"), "resolved").data));
  EXPECT_NE(member(*run.report, "cancelled").find("resolved"), nullptr);
  EXPECT_NE(member(*run.report, "missingStart").find("resolved"), nullptr) << "a missing start folder is no error";
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles[0], "Elegí la carpeta");
}

TEST_F(ServicesWindow, WrittenTextIsOnTheDisplaysClipboard) {
  std::string read_back;
  // Read from the report handler, before the app exits, so the text is read while the app that
  // wrote it is still running.
  on_report_ = [&] {
    GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar* text = gtk_clipboard_wait_for_text(board);
    read_back = text ? text : "<empty>";
    g_free(text);
  };
  Run run = open("index.html#clipboard");
  ASSERT_TRUE(run.report);
  EXPECT_NE(run.report->find("resolved"), nullptr);
  // The text has non-ASCII letters and a symbol, so the check also covers UTF-8 passing through
  // unchanged.
  EXPECT_EQ(read_back, "Diagnóstico: ✓ listo");
}

TEST_F(ServicesWindow, CallsOutsideThePermissionsAreRefusedByName) {
  Run run = open("index.html#refused");
  ASSERT_TRUE(run.report);
  EXPECT_EQ(text_of(member(*run.report, "read").find("rejected")),
            "plugin:clipboard-manager|read_text not allowed: the page has no permission "
            "\"clipboard-manager:allow-read-text\"");
  EXPECT_EQ(text_of(member(*run.report, "resize").find("rejected")),
            "plugin:window|set_size not allowed: the page has no permission \"window:allow-set-size\"");
  EXPECT_EQ(text_of(member(*run.report, "state").find("rejected")),
            "plugin:window-state|save_window_state not allowed: the page has no permission "
            "\"window-state:allow-save-window-state\"");
}

TEST_F(ServicesWindow, TheWindowReopensAsItWasLeftAndSensiblyFromABadFile) {
  // First run: the player moves and resizes the window, then closes it.
  Run first = open("index.html#none", [](desktop::App& app) {
    app.post([] {  // once the window is shown
      GtkWindow* window = main_window();
      gtk_window_move(window, 200, 150);
      gtk_window_resize(window, 1000, 720);
      every_50ms([window, tries = 0]() mutable {
        int w = 0, h = 0;
        gtk_window_get_size(window, &w, &h);
        if ((w != 1000 || h != 720) && ++tries < 100) return false;
        gtk_window_close(window);
        return true;
      });
    });
  });
  // Closing the main window ends the run with exit code 0, and the state is written at that exit.
  EXPECT_EQ(first.exit_code, 0);
  ASSERT_TRUE(fs::exists(state_file_)) << "saved at exit";
  auto saved = desktop::read_window_states(state_file_);
  ASSERT_EQ(saved.count("main"), 1u);
  EXPECT_EQ(saved["main"].width, 1000);
  EXPECT_EQ(saved["main"].height, 720);

  // Each reopen polls the main window until it has a position, giving up after about 5 s, then
  // exits and returns the last state seen.
  auto reopen = [&] {
    desktop::WindowState seen;
    open("index.html#none", [&](desktop::App& app) {
      every_50ms([&app, &seen, tries = 0]() mutable {
        seen = app.window("main")->state();
        if (!seen.position && ++tries < 100) return false;  // not placed yet
        app.exit(0);
        return true;
      });
    });
    return seen;
  };
  desktop::WindowState again = reopen();
  // The reopened window takes the saved position and the saved 1000×720 size.
  EXPECT_EQ(again.position, saved["main"].position);
  EXPECT_EQ(std::pair(again.width, again.height), std::pair(1000, 720));

  // Centre on a 1280×1024 display: for 980×700 this gives (150, 162).
  auto centred = [](int w, int h) { return std::pair((1280 - w) / 2, (1024 - h) / 2); };
  struct Case {
    const char* what;
    std::string file;
    int width, height;
  };
  // An unparsable file gives a 980×700 window, an undersized saved window reopens at 820×580, and
  // one saved far off screen keeps its size; the corrupt and off-screen cases must also be
  // centred.
  const Case cases[] = {
      {"corrupt", "{\"main\": {\"width\": 10", 980, 700},
      {"tiny", R"({"main":{"x":100,"y":100,"width":200,"height":90,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})", 820, 580},
      {"off-screen", R"({"main":{"x":9000,"y":-5000,"width":1000,"height":720,"maximized":false,"visible":false,"decorated":true,"fullscreen":false}})", 1000, 720},
  };
  for (const auto& c : cases) {
    // Overwrites the state saved by earlier runs before each reopen.
    std::ofstream(state_file_, std::ios::trunc) << c.file;
    desktop::WindowState opened = reopen();
    EXPECT_EQ(std::pair(opened.width, opened.height), std::pair(c.width, c.height)) << c.what;
    // The tiny case's position is not checked; the others must lie within 2 pixels of the centred
    // position.
    if (std::string(c.what) != "tiny") {
      ASSERT_TRUE(opened.position) << c.what;
      EXPECT_NEAR(opened.position->first, centred(c.width, c.height).first, 2) << c.what;
      EXPECT_NEAR(opened.position->second, centred(c.width, c.height).second, 2) << c.what;
    }
    EXPECT_TRUE(opened.visible) << c.what << ": a window saved hidden opens visible";
  }
}

}  // namespace
