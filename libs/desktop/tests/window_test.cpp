// The real window under Xvfb with fixture pages of our own: every scenario of pages/test.js ends
// with a `report` call, which stops the event loop.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include <webkit2/webkit2.h>

#include "desktop/builder.h"
#include "gtk_window.h"
#include "json/value.h"
#include "json/write.h"
#include "test_support/temp_dir.h"
#include "window_support.h"

namespace embedded {
// The fixture pages each test puts into `context.files`; pages/test.js and the pages it drives
// come from this span.
std::span<const desktop::EmbeddedFile> fixture_pages();
}

namespace {

using test::member;

// The policy every window here runs under: scripts only from the page's own origin, so the csp
// scenario can show an inline script blocked while a same-origin module runs; inline styles and
// data: images stay allowed, and connections may go to the page's own origin or to any http or
// https address.
constexpr char csp[] =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self' http: https:";

// The string member `key` of a JSON payload, or "" when the payload is bytes, the member is absent
// or it is not a string; e.g. {"text":5} gives "".
std::string text_arg(const desktop::Invocation& call, const char* key) {
  const auto* payload = std::get_if<json::Value>(&call.payload());
  const json::Value* value = payload ? payload->find(key) : nullptr;
  return value ? json::as_string(*value).value_or("") : "";
}

// What one run of `open` saw; the handler fills most of it while it answers `report`, so title,
// size and the two WebKit settings describe the window at that moment and keep their defaults when
// no report arrives.
struct Outcome {
  std::optional<json::Value> report;
  std::vector<std::string> commands;  // every name the handler saw, in order
  // True only when setup had finished before the first command reached the handler.
  bool setup_ran_before_first_command = false;
  // Set from the loop's return value; it stays -1 when the app could not be built.
  int exit_code = -1;
  std::string title;
  std::pair<int, int> size;
  // Whether a window named main still existed after the loop returned.
  bool window_left = false;
  bool developer_extras = false;     // the web view's dev tools (the inspector)
  bool default_context_menu = false;  // a right click would show WebKit's own menu
};

// Answers the first failure box the program shows (from inside its dialog's loop) and keeps what
// it said.
struct FailureBox {
  std::optional<std::pair<std::string, std::string>> seen;  // title, text
  // Registered as the object is built; every 50 ms this runs until a dialog is answered, then
  // returns G_SOURCE_REMOVE and clears `source`, so the destructor does not remove the source a
  // second time.
  guint source = g_timeout_add(
      50,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<FailureBox*>(data);
        // The toplevel list is a new list owned here and freed after the scan; only a visible
        // message dialog counts, so passes before the box appears find nothing and polling goes
        // on.
        GList* windows = gtk_window_list_toplevels();
        for (GList* at = windows; at; at = at->next) {
          if (!GTK_IS_MESSAGE_DIALOG(at->data) || !gtk_widget_get_visible(GTK_WIDGET(at->data))) continue;
          gchar* text = nullptr;
          g_object_get(at->data, "text", &text, nullptr);
          // Keeps the dialog's title and its text property, with an absent text kept as ""; the
          // text is a copy that must be freed, hence g_free.
          self->seen.emplace(gtk_window_get_title(GTK_WINDOW(at->data)), text ? text : "");
          g_free(text);
          // Emitting a response ends a gtk_dialog_run waiting on this dialog.
          gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_OK);
          break;
        }
        g_list_free(windows);
        if (!self->seen) return G_SOURCE_CONTINUE;
        self->source = 0;
        return G_SOURCE_REMOVE;
      },
      this);
  FailureBox() = default;
  // Copying is deleted because the timeout holds `this`; a copy would carry the same source id and
  // remove it twice.
  FailureBox(const FailureBox&) = delete;
  // Removes the timeout when no dialog was seen, so the callback never runs on a destroyed object.
  ~FailureBox() {
    if (source) g_source_remove(source);
  }
};

// Each `open` builds and runs a fresh app; all runs in one test share the same temporary WebKit
// data directory, and a test may change `dev_tools_` between calls.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTK cannot open a window without an X display, so the test is skipped instead of failing.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
  }

  // Builds an app from the launcher context, runs its loop until the page's report or the watchdog
  // ends it, and returns what was seen; a `setup_error` makes the setup hook fail with that text.
  Outcome open(const std::string& page, std::optional<std::string> setup_error = std::nullopt) {
    Outcome result;
    bool setup_done = false;
    desktop::Context context = test::launcher_context("com.brightwell.vexmoorlauncher", page);
    context.window.dev_tools = dev_tools_;
    context.content_security_policy = csp;
    context.files = embedded::fixture_pages();

    // Set just before the loop runs; the handler reads it while answering report.
    desktop::App* running = nullptr;
    auto handler = [&](desktop::Invocation& call) {
      const std::string& name = call.command();
      // Recorded once, at the first command: true only if the setup hook had already run by then.
      if (result.commands.empty()) result.setup_ran_before_first_command = setup_done;
      result.commands.push_back(name);
      if (name == "report") {
        // The page sends its report as JSON text in `value`; text that does not parse becomes a
        // null value, so `report` is still set and the loop still ends.
        result.report = json::parse(text_arg(call, "value")).value_or(json::Value{});
        if (auto* window = running->window("main")) {
          result.title = window->title();
          result.size = window->inner_size();
        }
        if (GtkWindow* gtk = desktop::gtk_main_window(*running)) {
          // The web view is the main window's only child.
          auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(gtk)));
          result.developer_extras = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
          WebKitContextMenu* menu = webkit_context_menu_new();
          gboolean handled = FALSE;
          // Emitting context-menu by hand asks the view's handlers whether they take the menu: a
          // handler that returns TRUE suppresses WebKit's own menu, so !handled means the default
          // menu would show.
          g_signal_emit_by_name(view, "context-menu", menu, nullptr, nullptr, &handled);
          g_object_unref(menu);
          result.default_context_menu = !handled;
        }
        // The report call is answered with null first; the loop is then told to end with 0, the
        // code that tells the tests a report arrived.
        std::move(call).resolve("null");
        running->exit(0);
      } else if (name == "echo") {
        // json::write turns the text into a JSON string literal, so quotes, backslashes and
        // newlines come back escaped, as the roundtrip test checks.
        std::move(call).resolve(json::write(text_arg(call, "text")));
      } else if (name == "fail") {
        // The text carries a quote, a backslash and a newline, the exact string the failing case
        // expects the page to get back.
        std::move(call).reject("it failed: \"quoted\" \\ and\nnewline");
      } else if (name == "setup_ran") {
        std::move(call).resolve(setup_done ? "true" : "false");
      } else if (name == "bytes") {
        const auto* bytes = std::get_if<desktop::Invocation::Bytes>(&call.payload());
        // Resolves with the byte count, with "0" appended when the last byte is not 255, or -1 for
        // a JSON payload; e.g. three bytes ending in 255 give 3, the value the bytes test expects,
        // while three ending in 7 give 30.
        std::move(call).resolve(bytes ? std::to_string(bytes->size()) + (bytes->back() == 255 ? "" : "0") : "-1");
      } else if (name == "stream") {
        // The page names its channel in the onEvent string; an id that does not parse leaves the
        // call unhandled by returning false.
        auto id = desktop::parse_channel_id(text_arg(call, "onEvent"));
        const auto* payload = std::get_if<json::Value>(&call.payload());
        auto count = json::as_u64(*payload->find("count")).value_or(0);
        if (!id) return false;
        auto channel = call.channel(*id);
        // The sends run on a blocking worker, off the loop; the call is moved into the completion,
        // which ignores the task's result and resolves only after all `count` messages, numbered 0
        // to count - 1, were sent.
        call.runtime().spawn_blocking(
            [channel, count] {
              for (std::uint64_t n = 0; n < count; ++n) channel.send("{\"n\":" + std::to_string(n) + "}");
            },
            [call = std::move(call)](std::expected<void, desktop::TaskError>) mutable { std::move(call).resolve("null"); });
      } else {
        // Returning false marks the command as not handled; for the unknown case the page expects
        // "Command no_such_command not found".
        return false;
      }
      return true;
    };
    desktop::Builder builder;
    // The hook marks setup_done and, when a setup_error is given, fails with that text; the
    // failure test then expects a message box and exit code 101.
    builder.setup([&](desktop::App&) -> std::expected<void, std::string> {
                     setup_done = true;
                     if (setup_error) return std::unexpected(*setup_error);
                     return {};
                   })
        .invoke_handler(handler)
        .web_data_dir(data_dir_);
    auto app = std::move(builder).build(std::move(context));
    // A build failure is recorded, and the returned outcome, with exit code -1 and no report, also
    // fails the test's later assertions.
    if (!app) {
      ADD_FAILURE() << desktop::to_string(app.error());
      return result;
    }
    running = &*app;
    // A scenario that never reports is ended with 99 after 30 seconds, so a stuck page fails its
    // test instead of hanging.
    result.exit_code = test::run_bounded(*app);
    // Read after the loop returned, to see whether the main window was torn down.
    result.window_left = app->window("main") != nullptr;
    return result;
  }

  // Declared first so that its directory exists when `data_dir_` copies the path; members are
  // initialised in declaration order.
  test_support::TempDir temp_;
  const std::filesystem::path data_dir_ = temp_.path();
  // Starts as the build's own default; the dev tools test sets it before each open.
  bool dev_tools_ = desktop::debug_build;
};

TEST_F(WindowTest, WindowHasItsTitleAndSizeAndSetupRunsBeforeTheFirstCommand) {
  Outcome run = open("index.html#first");
  ASSERT_EQ(run.exit_code, 0) << "no report arrived";
  EXPECT_EQ(run.title, "Vexmoor Launcher");
  // The inner size must be the requested 980 by 700, not the minimum of 820 by 580.
  EXPECT_EQ(run.size, std::make_pair(980, 700));
  EXPECT_TRUE(run.setup_ran_before_first_command);
  EXPECT_TRUE(std::filesystem::exists(data_dir_)) << "WebKit keeps its data where it is told";
}

// A release window offers neither the inspector nor WebKit's own context menu; a debug one both.
TEST_F(WindowTest, DevToolsAndTheDefaultContextMenuFollowTheBuildType) {
  // Each pass builds a new app with the changed `dev_tools_`; a run with no report stops the test
  // at that value.
  for (bool dev_tools : {false, true}) {
    dev_tools_ = dev_tools;
    Outcome run = open("index.html#first");
    ASSERT_EQ(run.exit_code, 0) << "no report arrived";
    EXPECT_EQ(run.developer_extras, dev_tools);
    EXPECT_EQ(run.default_context_menu, dev_tools);
  }
  // The default window settings follow debug_build, which is why the fixture starts from it.
  EXPECT_EQ(desktop::WindowSettings{}.dev_tools, desktop::debug_build);
}

// What a later start of the program asks of the window: it comes to the front as it is.
TEST_F(WindowTest, BringingTheWindowToTheFrontKeepsItsSizeAndVisibility) {
  // Unminimize and focus are asked of both a shown and a hidden window, and neither may change
  // visibility or size.
  for (bool visible : {true, false}) {
    // A bare context: no identity or title, only size, visibility, the same policy and the same
    // pages.
    desktop::Context context;
    context.window.width = 980;
    context.window.height = 700;
    context.window.visible = visible;
    context.content_security_policy = csp;
    context.files = embedded::fixture_pages();
    std::optional<std::pair<bool, std::pair<int, int>>> after;
    desktop::Builder builder;
    builder
        .setup([&](desktop::App& app) -> std::expected<void, std::string> {
          if (!app.window("main")) return std::unexpected("no window");
          // The window is shown once the setup hook has succeeded.
          app.post([&app, &after] {
            desktop::Window* window = app.window("main");
            window->unminimize();
            window->focus();
            after = {window->visible(), window->inner_size()};
            app.exit(0);
          });
          return {};
        })
        .web_data_dir(data_dir_);
    auto app = std::move(builder).build(std::move(context));
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->run(), 0);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->first, visible) << "a hidden window is not shown";
    EXPECT_EQ(after->second, std::make_pair(980, 700));
  }
}

TEST_F(WindowTest, AFailingSetupHookSaysSoInABoxAndEndsWith101BeforeAnyCommand) {
  const std::string failure = "failed to open config store: config store error: io error at x: denied";
  // Built before open, so its timeout is already polling when the failure box's own loop starts.
  FailureBox box;
  // The main window is never mapped: the box stands alone, with no empty window flashing first.
  bool main_mapped = false;
  // Taking and releasing the window class once initialises its types, so the widget's map signal
  // exists before it is looked up.
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
  guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
  // An emission hook sees each map emission on any widget; it flags any window that is not a
  // message dialog and returns TRUE to stay installed.
  gulong hook = g_signal_add_emission_hook(
      map, 0,
      +[](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
        gpointer widget = g_value_get_object(&params[0]);
        if (GTK_IS_WINDOW(widget) && !GTK_IS_MESSAGE_DIALOG(widget)) *static_cast<bool*>(data) = true;
        return TRUE;
      },
      &main_mapped, nullptr);
  Outcome run = open("index.html#first", failure);
  // Removed right after the run, because the flag it writes lives in this test's stack frame.
  g_signal_remove_emission_hook(map, hook);
  EXPECT_FALSE(main_mapped);
  EXPECT_EQ(run.exit_code, 101);
  // The box's title is the launcher title from the context, and its text is the setup error
  // unchanged.
  EXPECT_EQ(box.seen, std::make_pair(std::string("Vexmoor Launcher"), failure));
  EXPECT_TRUE(run.commands.empty());
  EXPECT_FALSE(run.window_left);
}

TEST_F(WindowTest, ReplyTextsSurviveTheRoundTrip) {
  Outcome run = open("index.html#roundtrip");
  ASSERT_TRUE(run.report);
  // The two sides have different defaults, so a missing member fails; the second check pins the
  // literal with a quote, a backslash and a newline.
  EXPECT_EQ(json::as_string(member(*run.report, "echoed")).value_or("<none>"),
            json::as_string(member(*run.report, "sent")).value_or(""));
  EXPECT_EQ(json::as_string(member(*run.report, "echoed")).value_or(""), "say \"hi\" \\ back\nslash");
}

TEST_F(WindowTest, UnknownCommandAndFailureRejectTheCallWithTheirText) {
  struct Case {
    const char* page;
    const char* text;
  };
  const Case cases[] = {
      {"index.html#unknown", "Command no_such_command not found"},
      {"index.html#failing", "it failed: \"quoted\" \\ and\nnewline"},
  };
  // Each case opens a page whose call fails and compares the text the page reports as rejected.
  for (const auto& c : cases) {
    Outcome run = open(c.page);
    ASSERT_TRUE(run.report) << c.page;
    // A rejected call leaves no x member in resolved.
    EXPECT_EQ(member(*run.report, "resolved").find("x"), nullptr);
    EXPECT_EQ(json::as_string(member(*run.report, "rejected")).value_or("<none>"), c.text) << c.page;
  }
}

TEST_F(WindowTest, BinaryArgumentsArriveAsABytesPayload) {
  Outcome run = open("index.html#bytes");
  ASSERT_TRUE(run.report);
  // 3 is the handler's answer for three bytes ending in 255, as the page reports it.
  EXPECT_EQ(json::as_u64(*run.report).value_or(0), 3u);
}

TEST_F(WindowTest, TenThousandChannelMessagesArriveInOrderWithTheEndNotice) {
  // The count reaches the page through the query string; received and end must both be 10000 and
  // inOrder true.
  Outcome run = open("index.html?count=10000#stream");
  ASSERT_TRUE(run.report);
  EXPECT_EQ(json::as_u64(member(*run.report, "received")).value_or(0), 10000u);
  EXPECT_EQ(json::as_u64(member(*run.report, "end")).value_or(0), 10000u);
  EXPECT_EQ(json::as_bool(member(*run.report, "inOrder")).value_or(false), true);
}

TEST_F(WindowTest, ThePolicyBlocksInlineScriptsAndLetsOwnScriptsRun) {
  Outcome run = open("index.html#csp");
  ASSERT_TRUE(run.report) << "the same-origin script did not run";
  // Each default is the failing value, so a missing member fails: inline must be false, module
  // true and handlerVisible false.
  EXPECT_EQ(json::as_bool(member(*run.report, "inline")).value_or(true), false);
  EXPECT_EQ(json::as_bool(member(*run.report, "module")).value_or(false), true);
  EXPECT_EQ(json::as_bool(member(*run.report, "handlerVisible")).value_or(true), false)
      << "page scripts must not reach the handler without the forwarder's origin stamp";
}

TEST_F(WindowTest, OtherOriginsCannotCallOrTakeTheWindow) {
  Outcome navigated = open("index.html#navigate");
  ASSERT_TRUE(navigated.report);
  // After trying to navigate away, the page reports its own address, which must still be the app's
  // own page.
  EXPECT_EQ(json::as_string(member(*navigated.report, "stayed")).value_or(""),
            "vexmoor://localhost/index.html#navigate");

  Outcome framed = open("index.html#frame");
  ASSERT_TRUE(framed.report);
  // A command named from_frame would mean that the framed page reached the handler.
  for (const auto& name : framed.commands) EXPECT_NE(name, "from_frame");
}

}  // namespace
