// The Windows window under Wine: the Win32 window itself with no runtime, the message box when
// the runtime is missing or too old, and the whole conversation with a stand-in runtime that the
// window finds through the registry the way it finds the real one.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <list>
#include <optional>
#include <sstream>
#include <thread>

#include "../window_support.h"
#include "child.h"
#include "com.h"
#include "desktop/builder.h"
#include "desktop/window_state.h"
#include "json/value.h"
#include "json/write.h"
#include "platform_services.h"
#include "standin.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace embedded {
// The embedded fixture pages that fixture_context gives the window to serve.
std::span<const desktop::EmbeddedFile> fixture_pages();
}

namespace {

using desktop::win::narrow;
using desktop::win::widen;
using namespace std::chrono_literals;

// Expected verbatim in a Content-Security-Policy header on every response the serving test reads.
constexpr char csp[] =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self' http: https:";
// The registry key under which the window looks up the runtime folder, in the value named
// EBWebView.
constexpr wchar_t stable_key[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// The page script of the "dialog" service; the serving test expects it as the third
// document-created script.
constexpr char service_script[] = "window.serviceRan = true;";

// Names the runtime folder in the private prefix's registry, as an installed runtime does; an
// empty folder removes the entry.
void set_runtime_folder(const std::wstring& folder) {
  HKEY key = nullptr;
  // KEY_WOW64_32KEY opens the 32-bit view of the registry. An assertion failure here returns from
  // this function only, and the caller goes on.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, stable_key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Deleting the value, rather than writing an empty one, makes the window find no runtime at all.
  if (folder.empty()) {
    RegDeleteValueW(key, L"EBWebView");
  } else {
    RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

// Declared here because StandinRuntime needs it; it is defined beside Standin, which loads the
// module from the same folder.
std::filesystem::path standin_root();

// The stand-in runtime named in the registry while it lives: the window looks for a runtime
// before it is made.
struct StandinRuntime {
  StandinRuntime() { set_runtime_folder(standin_root().wstring()); }
  // Removes the entry so that a later test without a runtime finds none.
  ~StandinRuntime() { set_runtime_folder(L""); }
  StandinRuntime(const StandinRuntime&) = delete;
  StandinRuntime& operator=(const StandinRuntime&) = delete;
};

// Every test's context: the launcher's identifier, the policy above and the embedded pages;
// `visible` lets a test start with the window hidden.
desktop::Context fixture_context(bool visible = true) {
  desktop::Context context = test::launcher_context("com.brightwell.vexmoorlauncher");
  context.window.visible = visible;
  context.content_security_policy = csp;
  context.files = embedded::fixture_pages();
  return context;
}

struct Box {
  std::string title;
  std::string text;
  bool window_behind = false;  // the launcher's window existed while the box showed
};

// Waits for this process's message box, reads it and presses OK.
std::jthread answer_message_box(std::optional<Box>& seen) {
  // Polls up to 400 times at 50 ms, about 20 s, for a dialog of this process. It stops early when
  // asked, which the jthread does as it is destroyed.
  return std::jthread([&seen](std::stop_token stop) {
    for (int i = 0; i < 400 && !stop.stop_requested(); ++i) {
      struct Search {
        HWND found = nullptr;
      } search;
      EnumWindows(
          [](HWND window, LPARAM data) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t type[16] = {};
            GetClassNameW(window, type, 16);
            // "#32770" is the window class of dialogs, message boxes among them; windows of other
            // processes or classes are skipped.
            if (process != GetCurrentProcessId() || std::wstring_view(type) != L"#32770") return TRUE;
            reinterpret_cast<Search*>(data)->found = window;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&search));
      if (search.found) {
        wchar_t title[256] = {}, text[2048] = {};
        GetWindowTextW(search.found, title, 256);
        GetDlgItemTextW(search.found, 0xFFFF, text, 2048);  // a message box's text control
        // True when a launcher window exists or the box has an owner, either of which means a
        // window stood behind the message.
        bool behind = FindWindowW(L"VexmoorDesktopWindow", nullptr) != nullptr || GetWindow(search.found, GW_OWNER);
        seen = Box{narrow(title), narrow(text), behind};
        // Posting IDOK closes the box as pressing OK would, so the app's MessageBox call returns
        // and its run can end.
        PostMessageW(search.found, WM_COMMAND, IDOK, 0);
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
  });
}

// A run that ends in a message box: its exit code, the box, and what went to standard error.
struct BoxedRun {
  int code = 0;
  std::optional<Box> box;
  std::string errors;
};

// Captures standard error around the run. The answering thread lives in an inner scope, so it is
// stopped and joined before the captured text is read.
BoxedRun run_answering_the_box(desktop::App& app) {
  BoxedRun run;
  testing::internal::CaptureStderr();
  {
    auto answer = answer_message_box(run.box);
    run.code = app.run();
  }
  run.errors = testing::internal::GetCapturedStderr();
  return run;
}

TEST(WinWindow, OpensAtItsLogicalSizeCentredWithItsMinimumAndComesToTheFrontAsItIs) {
  StandinRuntime runtime;
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "visible" : "hidden");
    struct Seen {
      std::string title;
      std::pair<int, int> inner, min;
      SIZE client{};
      POINT min_track{};
      SIZE min_outer{};
      POINT centre{}, work_centre{};
      bool was_minimised = false, minimised_after = true, visible_after = false;
    };
    std::optional<Seen> seen;
    desktop::Builder builder;
    // The setup hook runs inside run(), with the native window made but before the runtime starts,
    // so the window can be measured here.
    builder.setup([&](desktop::App& app) -> std::expected<void, std::string> {
      desktop::Window* window = app.window("main");
      if (!window || app.window("other")) return std::unexpected("window lookup by label failed");
      HWND hwnd = FindWindowW(L"VexmoorDesktopWindow", L"Vexmoor Launcher");
      if (!hwnd) return std::unexpected("no native window");
      Seen s;
      s.title = window->title();
      s.inner = window->inner_size();
      s.min = window->min_size();
      UINT dpi = GetDpiForWindow(hwnd);
      RECT client{};
      GetClientRect(hwnd, &client);
      // Client pixels are scaled back to 96-dpi units, so at 144 dpi a client 1470 pixels wide
      // reads as 980.
      s.client = {MulDiv(client.right, 96, static_cast<int>(dpi)),
                  MulDiv(client.bottom, 96, static_cast<int>(dpi))};
      MINMAXINFO info{};
      SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
      s.min_track = info.ptMinTrackSize;
      // The 820 by 580 logical minimum is scaled to the window's dpi and grown by its frame, which
      // gives the outer size the minimum track size should equal.
      RECT least{0, 0, MulDiv(820, static_cast<int>(dpi), 96), MulDiv(580, static_cast<int>(dpi), 96)};
      AdjustWindowRectExForDpi(&least, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi);
      s.min_outer = {least.right - least.left, least.bottom - least.top};
      RECT outer{};
      GetWindowRect(hwnd, &outer);
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
      // Halving with integer division can lose a pixel, which is why the centres are compared
      // within 1.
      s.centre = {(outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2};
      s.work_centre = {(monitor.rcWork.left + monitor.rcWork.right) / 2,
                       (monitor.rcWork.top + monitor.rcWork.bottom) / 2};
      // Only a visible window is minimised first; a hidden one is left as it is, to check that
      // unminimize and focus do not show it.
      if (visible) {
        ShowWindow(hwnd, SW_MINIMIZE);
        s.was_minimised = IsIconic(hwnd) != FALSE;
      }
      window->unminimize();
      window->focus();
      s.minimised_after = IsIconic(hwnd) != FALSE;
      s.visible_after = window->visible();
      seen = s;
      // Exiting from the setup hook ends the loop before the runtime is asked for, and the window
      // is gone after run returns.
      app.exit(0);
      return {};
    });
    test_support::TempDir data;
    builder.web_data_dir(data.path());
    auto app = std::move(builder).build(fixture_context(visible));
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->run(), 0) << "exit asked in the setup hook ends the loop before the runtime starts";
    EXPECT_EQ(app->window("main"), nullptr);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->title, "Vexmoor Launcher");
    EXPECT_EQ(seen->inner, std::make_pair(980, 700));
    EXPECT_EQ(seen->client.cx, 980);
    EXPECT_EQ(seen->client.cy, 700);
    EXPECT_EQ(seen->min, std::make_pair(820, 580));
    EXPECT_EQ(seen->min_track.x, seen->min_outer.cx);
    EXPECT_EQ(seen->min_track.y, seen->min_outer.cy);
    EXPECT_NEAR(seen->centre.x, seen->work_centre.x, 1);
    EXPECT_NEAR(seen->centre.y, seen->work_centre.y, 1);
    if (visible) {
      EXPECT_TRUE(seen->was_minimised);
    }
    EXPECT_FALSE(seen->minimised_after);
    EXPECT_EQ(seen->visible_after, visible) << "a hidden window is not shown";
  }
}

TEST(WinWindow, AFailingSetupHookSaysSoInAMessageBoxAndEndsWith101) {
  const std::string failure = "failed to open config store: config store error: io error at x: denied";
  StandinRuntime runtime;
  desktop::Builder builder;
  // The hook's error text must become both the box text and, with a prefix, the line on standard
  // error, with exit code 101.
  builder.setup([&](desktop::App&) -> std::expected<void, std::string> { return std::unexpected(failure); });
  test_support::TempDir data;
  builder.web_data_dir(data.path());
  auto app = std::move(builder).build(fixture_context());
  ASSERT_TRUE(app.has_value());
  auto run = run_answering_the_box(*app);
  EXPECT_EQ(run.code, 101);
  ASSERT_TRUE(run.box.has_value()) << "no message box";
  EXPECT_EQ(run.box->title, "Vexmoor Launcher");
  EXPECT_EQ(run.box->text, failure);
  EXPECT_EQ(run.errors, "failed to set up the application: " + failure + "\n");
}

TEST(WinWindow, WithoutAUsableRuntimeAMessageBoxSaysSoAndTheLoopEndsWith101) {
  struct Case {
    const wchar_t* folder;
    const char* says;
  };
  // An empty folder means no runtime. A folder named by an old version must be reported with that
  // version. A folder whose name is not a version is treated as no runtime.
  const Case cases[] = {
      {L"", "Vexmoor Launcher necesita Microsoft Edge WebView2 Runtime para mostrar su ventana"},
      {L"C:\\nowhere\\EdgeWebView\\80.0.361.48",
       "La versión de Microsoft Edge WebView2 Runtime instalada (80.0.361.48) es demasiado vieja"},
      {L"C:\\nowhere\\EdgeWebView\\not-a-version", "necesita Microsoft Edge WebView2 Runtime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.folder));
    // Written directly rather than through StandinRuntime, so the entry is removed after the loop
    // instead.
    set_runtime_folder(c.folder);
    desktop::Builder builder;
    test_support::TempDir data;
    builder.web_data_dir(data.path());
    auto app = std::move(builder).build(fixture_context());
    ASSERT_TRUE(app.has_value());
    auto run = run_answering_the_box(*app);
    EXPECT_EQ(run.code, 101);
    ASSERT_TRUE(run.box.has_value()) << "no message box";
    EXPECT_EQ(run.box->title, "Vexmoor Launcher");
    EXPECT_FALSE(run.box->window_behind) << "the message stands alone, no empty window behind it";
    EXPECT_NE(run.box->text.find(c.says), std::string::npos) << run.box->text;
    EXPECT_NE(run.box->text.find("volvé a abrir el launcher"), std::string::npos) << run.box->text;
    // Standard error carries exactly the box's text and a newline.
    EXPECT_EQ(run.errors, run.box->text + "\n");
  }
  set_runtime_folder(L"");
}

// The stand-in's test entry points, from the DLL the window loads.
// The stand-in's folder with Windows separators, so that the test and the window load one module.
std::filesystem::path standin_root() { return std::filesystem::path(STANDIN_ROOT_W).make_preferred(); }

struct Standin {
  // Loads the very DLL the window will load, from the same path, so the test's calls reach the
  // same record and live view. The members below are initialised after `module` because they are
  // declared after it.
  HMODULE module = LoadLibraryW((standin_root() / L"EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str());
  template <class F>
  F get(const char* name) const {
    // Cast through void* to turn the FARPROC into the typed entry; a missing export gives null,
    // which the test asserts against.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  StandinState state = get<StandinState>("standin_state");
  StandinRequest request = get<StandinRequest>("standin_request");
  StandinPost post = get<StandinPost>("standin_post");
  StandinNavigate navigate = get<StandinNavigate>("standin_navigate");
  StandinNewWindow new_window = get<StandinNewWindow>("standin_new_window");
};

struct Served {
  bool set = false;
  int status = 0;
  std::string headers;
  std::string body;
};

// What the page's side saw, gathered on the window's thread and checked after the loop ends.
struct Conversation {
  bool finished = false;
  json::Value loaded;  // once the window navigated
  std::vector<std::pair<std::string, Served>> served;
  json::Value before_ready;  // after the calls made before DOMContentLoaded
  json::Value after_ready;
  // Each stays -1 unless its navigation or new-window step ran.
  int navigate_elsewhere = -1, navigate_own = -1, frame_srcdoc = -1, frame_elsewhere = -1, new_window = -1;
  std::vector<std::string> commands;
  json::Value ended;
};

// A missing key gives a shared null value instead of a null pointer, so lookups can be chained, as
// in at(at(s, "settings"), name).
const json::Value& at(const json::Value& object, const char* key) {
  static const json::Value none;
  const json::Value* found = object.find(key);
  return found ? *found : none;
}

// Anything that is not a list of strings reads as an empty list.
std::vector<std::string> texts(const json::Value& list) {
  return json::as_strings(list).value_or(std::vector<std::string>{});
}

// Matches by prefix, so has_text(s, "posted", "r1:") finds the reply to call c1 whatever it
// carries.
bool has_text(const json::Value& state, const char* key, std::string_view wanted) {
  for (const auto& text : texts(at(state, key))) {
    if (text.starts_with(wanted)) return true;
  }
  return false;
}

// Posted texts starting with 'b' are batches: the letter followed by a JSON array of items. Items
// are summed over every batch, and a batch that does not parse counts as none.
std::size_t batch_items(const json::Value& state) {
  std::size_t items = 0;
  for (const auto& text : texts(at(state, "posted"))) {
    if (!text.starts_with('b')) continue;
    auto batch = json::parse(std::string_view(text).substr(1));
    if (batch) items += std::get<json::Value::Array>(batch->data).size();
  }
  return items;
}

// A batch item [channel, index, text] or [channel, -1, count] written back compactly.
std::string item_text(const json::Value& item) {
  std::string text = "[";
  for (const auto& part : std::get<json::Value::Array>(item.data)) {
    if (text.size() > 1) text += ",";
    if (const auto* u = std::get_if<std::uint64_t>(&part.data))
      text += std::to_string(*u);
    else if (const auto* i = std::get_if<std::int64_t>(&part.data))
      text += std::to_string(*i);
    else
      text += json::write(std::string_view(json::as_string(part).value_or("?")));
  }
  return text + "]";
}

std::string file_text(const std::string& path) {
  // Read in binary so the bytes compare exactly with the response bodies; a missing file gives an
  // empty string.
  std::ifstream in(std::string(FIXTURE_DIR) + path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(WinWindow, ServesThePageAndCarriesCallsAndChannelsThroughAStandInRuntime) {
  // Set directly, not through StandinRuntime, so that it is removed only once the loop has ended
  // and the final state has been read.
  set_runtime_folder(standin_root().wstring());
  Standin standin;
  ASSERT_TRUE(standin.module && standin.state && standin.request && standin.post && standin.navigate &&
              standin.new_window);

  Conversation seen;
  desktop::App* running = nullptr;
  // Returning false marks a command as unhandled, which the window answers with its "not found"
  // error. A stream whose onEvent is no channel id also returns false.
  auto handler = [&](desktop::Invocation& call) {
    seen.commands.push_back(call.command());
    const auto* args = std::get_if<json::Value>(&call.payload());
    if (call.command() == "echo") {
      std::move(call).resolve(json::write(json::as_string(at(*args, "text")).value_or("")));
    } else if (call.command() == "stream") {
      // "__CHANNEL__:7" gives id 7, the channel every batch item below names first.
      auto id = desktop::parse_channel_id(json::as_string(at(*args, "onEvent")).value_or(""));
      auto count = json::as_u64(at(*args, "count")).value_or(0);
      if (!id) return false;
      auto channel = call.channel(*id);
      // The messages are sent from a worker. The call resolves to "null" only when the worker is
      // done, which gives the reply "r1:1null".
      call.runtime().spawn_blocking(
          [channel, count] {
            for (std::uint64_t n = 0; n < count; ++n) channel.send("{\"n\":" + std::to_string(n) + "}");
          },
          [call = std::move(call)](std::expected<void, desktop::TaskError>) mutable {
            std::move(call).resolve("null");
          });
    } else {
      return false;
    }
    return true;
  };
  test_support::TempDir data;
  const std::filesystem::path& data_dir = data.path();
  desktop::Builder builder;
  desktop::Service fixture;
  fixture.name = "dialog";  // the window shows alert and confirm itself when this service is there
  fixture.page_script = service_script;
  builder.service(std::move(fixture)).invoke_handler(handler).web_data_dir(data_dir);
  desktop::Context release = fixture_context();
  release.window.dev_tools = false;  // as a release build sets it
  // Set before the window is built; the runtime reads them from the environment it inherits.
  struct Variable {
    const char* name;
    const char* value;
    bool reaches_runtime;
  };
  // Only the last variable is marked as reaching the runtime; the three others must be gone from
  // what the runtime reads. The lowercase name checks that the window matches names without regard
  // to case.
  const Variable variables[] = {
      {"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--remote-debugging-port=9222", false},
      {"WEBVIEW2_WAIT_FOR_SCRIPT_DEBUGGER", "true", false},
      {"webview2_pipe_for_script_debugger", "\\\\.\\pipe\\debugger", false},  // names ignore case
      {"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", "FF000000", true},  // opens nothing: kept
  };
  // Kept for the whole test, so the variables stay set while the app is built and run.
  std::list<test_support::ScopedEnv> environment;
  for (const Variable& v : variables) environment.emplace_back(v.name, v.value);
  auto app = std::move(builder).build(release);
  ASSERT_TRUE(app.has_value());
  // Read by the driver and watchdog threads, which run while `app` lives.
  running = &*app;

  // The page's side, run step by step on the window's thread from this driver.
  std::jthread driver([&](std::stop_token) {
    // Runs `step` on the window's thread and waits up to 10 s for it, returning false on timeout.
    // The promise is shared so that a step still queued after a timeout has somewhere to report.
    auto on_main = [&](std::function<void()> step) {
      auto done = std::make_shared<std::promise<void>>();
      auto ran = done->get_future();
      running->post([step, done] {
        step();
        done->set_value();
      });
      return ran.wait_for(10s) == std::future_status::ready;
    };
    auto state = [&] {
      json::Value value;
      on_main([&] { value = json::parse(standin.state()).value_or(json::Value{}); });
      return value;
    };
    auto wait_for = [&](auto ready) {
      // Polls up to 250 times at 20 ms, about 5 s, and then returns the last state whether or not
      // it is ready.
      for (int i = 0; i < 250; ++i) {
        json::Value now = state();
        if (ready(now)) return now;
        std::this_thread::sleep_for(20ms);
      }
      return state();
    };
    const std::wstring page = L"http://vexmoor.localhost/index.html";
    const std::wstring from_page = page;

    // Waits until the window's first navigation reached the page, which means the web view, its
    // settings and its scripts are all in place.
    seen.loaded = wait_for(
        [&](const json::Value& s) { return json::as_string(at(s, "source")).value_or("") == narrow(page); });
    on_main([&] {
      // Covers a plain file, scripts, the root, which must serve index.html, a missing file, which
      // must give 404, and a query with a fragment, which must serve the plain file.
      for (std::string path :
           {"/index.html", "/test.js", "/module.js", "/", "/missing.js", "/index.html?x=1#top"}) {
        StandinResponse response{};
        Served served;
        served.set = standin.request(widen("http://vexmoor.localhost" + path).c_str(), &response) != 0;
        if (served.set) {
          served.status = response.status;
          served.headers = response.headers;
          served.body.assign(response.body, response.body_size);
        }
        seen.served.emplace_back(path, std::move(served));
      }
      // Calls made before DOMContentLoaded: a channel's traffic waits for it, replies do not.
      standin.post(from_page.c_str(),
                   L"c1:{\"cmd\":\"stream\",\"args\":{\"onEvent\":\"__CHANNEL__:7\",\"count\":50}}");
      standin.post(from_page.c_str(), L"c2:{\"cmd\":\"echo\",\"args\":{\"text\":\"say \\\"hi\\\"\"}}");
      standin.post(from_page.c_str(), L"c3:{\"cmd\":\"no_such_command\",\"args\":{}}");
      standin.post(L"https://elsewhere.example/", L"c4:{\"cmd\":\"echo\",\"args\":{\"text\":\"x\"}}");
      standin.post(from_page.c_str(), L"c5:not json");
    });
    // r4 is not awaited, since a message from another origin must never get a reply.
    seen.before_ready = wait_for([](const json::Value& s) {
      return has_text(s, "posted", "r1:") && has_text(s, "posted", "r2:") && has_text(s, "posted", "r3:") &&
             has_text(s, "posted", "r5:");
    });
    // After the pause, the state is read again to show that no batch arrived while the page was
    // not ready.
    std::this_thread::sleep_for(100ms);  // channel traffic has had time to arrive, and must wait
    seen.before_ready = state();
    // "ready" tells the window that DOMContentLoaded has fired, which releases the held channel
    // traffic.
    on_main([&] { standin.post(from_page.c_str(), L"ready"); });
    // 51 items are the 50 messages plus the channel's end marker.
    seen.after_ready = wait_for([](const json::Value& s) { return batch_items(s) >= 51; });
    on_main([&] {
      seen.navigate_elsewhere = standin.navigate(L"https://elsewhere.example/", 0);
      seen.frame_srcdoc = standin.navigate(L"about:srcdoc", 1);
      seen.frame_elsewhere = standin.navigate(L"https://elsewhere.example/frame", 1);
      seen.new_window = standin.new_window(L"https://elsewhere.example/popup");
      seen.navigate_own = standin.navigate(L"http://vexmoor.localhost/index.html#again", 0);
    });
    seen.finished = true;
    running->exit(0);
  });
  // Ends the loop with 99 after about 30 s, unless it has been stopped, so a stalled conversation
  // fails the test instead of hanging it.
  std::jthread watchdog([&](std::stop_token stop) {
    for (int i = 0; i < 300 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(100ms);
    if (!stop.stop_requested()) running->exit(99);
  });
  int code = app->run();
  // Joined before `seen` is read, as the driver writes it.
  driver.join();
  watchdog.request_stop();
  // Read after the loop so that it shows what closing the window did to the controller.
  seen.ended = json::parse(standin.state()).value_or(json::Value{});
  set_runtime_folder(L"");

  EXPECT_EQ(code, 0);
  ASSERT_TRUE(seen.finished);

  // How the runtime was started and the web view set up.
  const json::Value& s = seen.loaded;
  EXPECT_EQ(at(s, "firstArgument"), json::Value{true});
  // The 9 fallback makes a missing or non-integer value fail the check.
  EXPECT_EQ(json::as_u64(at(s, "runtimeKind")).value_or(9), 0u) << "the installed runtime";
  EXPECT_EQ(json::as_string(at(s, "userData")).value_or(""), narrow(data_dir.wstring()));
  for (const Variable& v : variables) {
    const json::Value* seen_value = at(s, "environment").find(v.name);
    EXPECT_EQ(seen_value ? json::as_string(*seen_value).value_or("?") : "<none>",
              v.reaches_runtime ? v.value : "<none>")
        << v.name;
  }
  const bool debug_tools = false;  // a release window: no dev tools, no default context menu
  const std::pair<const char*, bool> settings[] = {
      {"IsScriptEnabled", true},
      {"IsWebMessageEnabled", true},
      {"AreDefaultScriptDialogsEnabled", false},
      {"IsStatusBarEnabled", false},
      {"AreHostObjectsAllowed", false},
      {"AreDevToolsEnabled", debug_tools},
      {"AreDefaultContextMenusEnabled", debug_tools},
  };
  for (const auto& [name, value] : settings)
    EXPECT_EQ(at(at(s, "settings"), name), json::Value{value}) << name;
  auto scripts = texts(at(s, "scripts"));
  // The order matters: the bridge must exist before the forwarder and the service scripts run.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_NE(scripts[0].find("__vexmoorDeliver"), std::string::npos) << "bridge.js first";
  EXPECT_NE(scripts[1].find("chrome.webview"), std::string::npos) << "then the forwarder";
  EXPECT_EQ(scripts[2], service_script);
  // The window filters only its own origin, with context 0.
  EXPECT_EQ(texts(at(s, "filters")), std::vector<std::string>{"http://vexmoor.localhost/* 0"});
  EXPECT_EQ(at(s, "visible"), json::Value{true});
  EXPECT_EQ(at(s, "parentIsWindow"), json::Value{true});
  const auto* edges = std::get_if<json::Value::Array>(&at(s, "bounds").data);
  ASSERT_TRUE(edges && edges->size() == 4) << json::describe(at(s, "bounds"));
  const auto& bounds = *edges;
  // The right and bottom edges, compared with the client size in logical units.
  EXPECT_EQ(json::as_u64(bounds[2]).value_or(0), 980u) << "the web view fills the client area";
  EXPECT_EQ(json::as_u64(bounds[3]).value_or(0), 700u);

  // Every response carries the policy; files come back decompressed, byte for byte.
  const std::string policy = std::string("\r\nContent-Security-Policy: ") + csp;
  const std::string index = file_text("/index.html");
  const std::map<std::string, std::pair<int, std::string>> expected = {
      {"/index.html", {200, index}},
      {"/test.js", {200, file_text("/test.js")}},
      {"/module.js", {200, file_text("/module.js")}},
      {"/", {200, index}},
      {"/missing.js", {404, ""}},
      {"/index.html?x=1#top", {200, index}},
  };
  for (const auto& [path, served] : seen.served) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(served.set);
    EXPECT_EQ(served.status, expected.at(path).first);
    EXPECT_EQ(served.body, expected.at(path).second);
    // The policy must be a header line of its own, either the last one or followed by CRLF.
    EXPECT_TRUE(served.headers.ends_with(policy) || served.headers.find(policy + "\r\n") != std::string::npos)
        << served.headers;
    if (served.status == 200) {
      // On success the content type must be the first header, chosen by the path's extension.
      EXPECT_TRUE(served.headers.starts_with(path.ends_with(".js") ? "Content-Type: text/javascript"
                                                                   : "Content-Type: text/html"))
          << served.headers;
    }
  }
  EXPECT_FALSE(index.empty());

  // Replies in the bridge's form; the other origin and the malformed call.
  auto posted = texts(at(seen.before_ready, "posted"));
  auto reply = [&](std::string_view prefix) -> std::string {
    for (const auto& text : posted) {
      if (text.starts_with(prefix)) return text;
    }
    return "<none>";
  };
  // After the prefix, 1 marks success and 0 an error, followed by the JSON result; the echo reply
  // keeps the quotes escaped.
  EXPECT_EQ(reply("r1:"), "r1:1null");
  EXPECT_EQ(reply("r2:"), "r2:1\"say \\\"hi\\\"\"");
  EXPECT_EQ(reply("r3:"), "r3:0\"Command no_such_command not found\"");
  EXPECT_EQ(reply("r4:"), "<none>") << "a message from another origin is not served";
  EXPECT_EQ(reply("r5:"), "r5:0\"malformed command call\"");
  EXPECT_EQ(batch_items(seen.before_ready), 0u) << "channel traffic waits for the page";
  // c4 from the other origin and the malformed c5 never reach the handler.
  EXPECT_EQ(seen.commands, (std::vector<std::string>{"stream", "echo", "no_such_command"}));

  // After DOMContentLoaded the 50 messages and the end arrive, in order.
  std::vector<std::string> items;
  for (const auto& text : texts(at(seen.after_ready, "posted"))) {
    if (!text.starts_with('b')) continue;
    json::Value batch = json::parse(std::string_view(text).substr(1)).value_or(json::Value{});
    for (const auto& item : std::get<json::Value::Array>(batch.data)) items.push_back(item_text(item));
  }
  ASSERT_EQ(items.size(), 51u);
  for (std::size_t n = 0; n < 50; ++n) {
    // Each item names channel 7, its index and the message text as a JSON string, in sending
    // order.
    EXPECT_EQ(items[n], "[7," + std::to_string(n) + ",\"{\\\"n\\\":" + std::to_string(n) + "}\"]");
  }
  // The end marker has index -1 and the count of messages sent.
  EXPECT_EQ(items[50], "[7,-1,50]");

  // Navigation stays on our origin; new windows are never opened.
  EXPECT_EQ(seen.navigate_elsewhere, 1);
  EXPECT_EQ(seen.frame_srcdoc, 0);
  EXPECT_EQ(seen.frame_elsewhere, 1);
  // Handled means the window took the request itself, so the runtime opens no window.
  EXPECT_EQ(seen.new_window, 1);
  EXPECT_EQ(seen.navigate_own, 0);
  EXPECT_EQ(at(seen.ended, "closed"), json::Value{true}) << "the controller is closed with the window";
}

// The window reopens where it was left: moved and resized, then maximized, over three starts.
TEST(WinWindow, TheWindowStateIsSavedAtExitAndRestoredAtTheNextStart) {
  test_support::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  StandinRuntime runtime;
  std::filesystem::path file = dir / ".window-state.json";
  // Starts the app once with the window_state service saving to `file`, runs `inside` after the
  // window is shown and then exits. It returns run()'s code, or -1 when the build fails.
  auto start = [&](std::function<void(HWND, desktop::Window&)> inside) {
    desktop::Builder builder;
    builder.service(desktop::window_state(file))
        .setup([&](desktop::App& app) -> std::expected<void, std::string> {
          HWND hwnd = FindWindowW(L"VexmoorDesktopWindow", L"Vexmoor Launcher");
          if (!hwnd || !app.window("main")) return std::unexpected("no window");
          // `inside` is captured by reference, which holds because run() returns before `start`
          // does.
          app.post([&app, &inside, hwnd] {  // once the window is shown
            inside(hwnd, *app.window("main"));
            app.exit(0);
          });
          return {};
        })
        .web_data_dir(dir / "webview");
    auto app = std::move(builder).build(fixture_context());
    return app ? app->run() : -1;
  };
  ASSERT_EQ(
      start([](HWND hwnd, desktop::Window&) {
        UINT dpi = GetDpiForWindow(hwnd);
        // A 900 by 640 logical client area is grown by the frame at the window's dpi, and the
        // window is placed with its corner at (40, 30).
        RECT outer{0, 0, MulDiv(900, static_cast<int>(dpi), 96), MulDiv(640, static_cast<int>(dpi), 96)};
        AdjustWindowRectExForDpi(&outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                                 static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi);
        SetWindowPos(hwnd, nullptr, 40, 30, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }),
      0);
  ASSERT_TRUE(std::filesystem::exists(file)) << "saved when the application exits";

  std::optional<desktop::WindowState> reopened;
  POINT corner{};
  ASSERT_EQ(start([&](HWND hwnd, desktop::Window& window) {
              reopened = window.state();
              RECT outer{};
              GetWindowRect(hwnd, &outer);
              corner = {outer.left, outer.top};
              // Maximised here so that the third start checks that the maximised state is saved
              // too.
              ShowWindow(hwnd, SW_MAXIMIZE);
            }),
            0);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->position, std::make_optional(std::pair{40, 30}));
  EXPECT_EQ(corner.x, 40);
  EXPECT_EQ(corner.y, 30);
  EXPECT_EQ(reopened->width, 900);
  EXPECT_EQ(reopened->height, 640);
  EXPECT_FALSE(reopened->maximized);

  std::optional<desktop::WindowState> maximized;
  bool zoomed = false;
  ASSERT_EQ(start([&](HWND hwnd, desktop::Window& window) {
              maximized = window.state();
              zoomed = IsZoomed(hwnd) != FALSE;
            }),
            0);
  ASSERT_TRUE(maximized.has_value());
  EXPECT_TRUE(maximized->maximized);
  EXPECT_TRUE(zoomed) << "shown maximized";
  // Maximising must not replace the saved normal size and position.
  EXPECT_EQ(maximized->width, 900) << "the normal placement is kept while maximized";
  EXPECT_EQ(maximized->position, std::make_optional(std::pair{40, 30}));
}

TEST(WinSystem, ClipboardTakesTextAndTheStateFileIsInTheRoamingFolder) {
  desktop::Builder builder;
  auto app = std::move(builder).build(fixture_context());
  ASSERT_TRUE(app.has_value());
  // Non-ASCII letters, quotes and a CRLF must come back unchanged through CF_UNICODETEXT.
  const std::string text = "Diagnóstico: versión 0.2.25 \"ok\"\r\nsegunda línea";
  ASSERT_TRUE(desktop::platform::write_clipboard(*app, text).has_value());
  std::string read;
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    read = narrow(static_cast<const wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
  }
  CloseClipboard();
  EXPECT_EQ(read, text);

  // Only the name and the identifier folder are checked; the folder above them must exist.
  std::filesystem::path file = desktop::window_state_file("com.brightwell.vexmoorlauncher");
  EXPECT_EQ(file.filename(), ".window-state.json");
  EXPECT_EQ(file.parent_path().filename(), "com.brightwell.vexmoorlauncher");
  EXPECT_TRUE(std::filesystem::is_directory(file.parent_path().parent_path())) << file;
}

// The visible windows of our class, in any process.
int shown_windows() {
  int count = 0;
  HWND found = nullptr;
  // Passing the last window found continues the search after it, so every top-level window of the
  // class is counted once.
  while ((found = FindWindowExW(nullptr, found, L"VexmoorDesktopWindow", nullptr)))
    count += IsWindowVisible(found) ? 1 : 0;
  return count;
}

// A second start of the program hands over to the running one, which brings its minimised
// window back, and ends with 0 without a window of its own.
TEST(WinWindow, ASecondStartHandsOverAndTheMinimisedWindowComesBack) {
  set_runtime_folder(standin_root().wstring());
  test_support::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  // Made unique to this process so the second start hands over only to the first start of this
  // test.
  std::string identifier = "com.brightwell.vexmoorlauncher.test-" + std::to_string(GetCurrentProcessId());
  std::vector<std::string> args{identifier, (dir / "webview").string()};
  test::Child first(SHELL_APP_PATH, args);
  ASSERT_TRUE(first.started());
  HWND window = nullptr;
  for (int i = 0; i < 200 && !window; ++i) {  // the only window of its class
    HWND found = FindWindowExW(nullptr, nullptr, L"VexmoorDesktopWindow", nullptr);
    if (found && IsWindowVisible(found)) window = found;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(window, nullptr) << "the first start shows its window";
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));

  test::Child second(SHELL_APP_PATH, args);
  // The second start must exit with 0 within 10 s, having passed the request to the running
  // window.
  EXPECT_EQ(second.wait(10s), std::optional<int>(0)) << "a later start ends after handing over";
  bool restored = false;
  // Polls up to 100 times at 50 ms for the minimised window to come back.
  for (int i = 0; i < 100 && !(restored = !IsIconic(window)); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(restored) << "the running window is no longer minimised";
  EXPECT_EQ(shown_windows(), 1) << "the later start opened none";

  // Closing its only window must end the first start with 0.
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.wait(10s), std::optional<int>(0)) << "closing the window ends the first start";
  set_runtime_folder(L"");
}

// The folder picker starts in the given folder; OK there chooses it, Cancel chooses nothing.
TEST(WinSystem, TheFolderDialogStartsWhereToldAndAnswersOkAndCancel) {
  test_support::TempDir temp;
  const std::filesystem::path& start = temp.path();
  std::filesystem::create_directories(start / "Diablo II");
  desktop::Builder builder;
  auto app = std::move(builder).build(fixture_context());
  ASSERT_TRUE(app.has_value());
  // The folder dialog is a COM object, and it is used from this single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  for (int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    // OK with the folder named in the file-name box (what the player gets by clicking through),
    // once the dialog is shown: FindWindow sees it while it is still being made, and what reaches
    // it then may be lost in its set-up. Given again every 2 s while the dialog stays, for as long
    // as the call runs (a busy machine may show it late); after three tries, Cancel, so that a
    // dialog that ignores the answer fails the test rather than hangs it.
    std::jthread answer([button, folder = (start / "Diablo II").wstring()](std::stop_token stop) {
      int answers = 0;
      for (int wait = 0; !stop.stop_requested(); std::this_thread::sleep_for(50ms)) {
        HWND dialog = FindWindowW(nullptr, L"Carpeta de Diablo II");
        if (!dialog || !IsWindowVisible(dialog) || wait-- > 0) continue;
        const int given = answers++ < 3 ? button : IDCANCEL;
        if (given == IDOK) {
          EnumChildWindows(
              dialog,
              [](HWND child, LPARAM text) -> BOOL {
                wchar_t type[16] = {};
                GetClassNameW(child, type, 16);
                // Every Edit child gets the folder path; the dialog's file-name box is one of
                // them.
                if (std::wstring_view(type) == L"Edit") SendMessageW(child, WM_SETTEXT, 0, text);
                return TRUE;
              },
              reinterpret_cast<LPARAM>(folder.c_str()));
        }
        PostMessageW(dialog, WM_COMMAND, given, 0);
        wait = 40;
      }
    });
    std::optional<std::expected<std::optional<std::string>, std::string>> chosen;
    desktop::platform::choose_path(
        *app, {desktop::platform::PathDialog::Mode::OpenFolder, "Carpeta de Diablo II", start / "Diablo II"},
        [&](auto result) { chosen = std::move(result); });
    // Checked right after the call, so this relies on choose_path having called back before it
    // returns.
    ASSERT_TRUE(chosen.has_value());
    ASSERT_TRUE(chosen->has_value()) << chosen->error();
    if (button == IDOK) {
      ASSERT_TRUE(chosen->value().has_value());
      EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(*chosen->value()), start / "Diablo II"))
          << *chosen->value();
    } else {
      // Cancel is no error: it gives a value that names no folder.
      EXPECT_FALSE(chosen->value().has_value());
    }
  }
  CoUninitialize();
}

}  // namespace
