// The window on Windows: a Win32 window hosting WebView2 through our own interface declarations.
// Everything here runs on the main thread except App::post/exit, which only queue work and wake
// the window; replies and channel traffic reach it through the page's outbox.
#include <windows.h>

#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <variant>

#include "app_impl.h"
#include "com.h"
#include "dialogs.h"
#include "json/write.h"
#include "outbox.h"
#include "page_server.h"
#include "platform_services.h"
#include "runtime.h"
#include "serve.h"
#include "webview2.h"
#include "win_window.h"

namespace embedded {
// Script sources that configure registers for every new document, ahead of each service's own page
// script.
extern const char bridge_js[];
extern const char forwarder_win_js[];
}  // namespace embedded

namespace desktop {

namespace {

using win::Callback;
using win::narrow;
using win::Ref;
using win::take_text;
using win::widen;

// The page's origin. A custom scheme would need a registration that older runtimes lack; names
// under .localhost never reach the network, and requests to this one are all answered by us.
constexpr std::string_view origin = "http://vexmoor.localhost";
constexpr wchar_t window_class[] = L"VexmoorDesktopWindow";
// The message MainQueue posts to make the window procedure drain queued work. WM_APP + 1 is in the
// range set aside for an application's private messages.
constexpr UINT wm_work = WM_APP + 1;

// True for an address of our origin: the origin followed by nothing, "/", "?" or "#".
bool ours(std::string_view uri) {
  // The origin followed by "/x", "?q", "#f" or nothing passes. The origin followed by ".other" or
  // ":8080" fails, because the character after it is not one of the allowed four.
  if (!uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// Work for the main thread, queued from any thread and run by the window's procedure. Work
// queued before the window exists waits for it; what is left when `run` ends is dropped.
class MainQueue {
 public:
  // wake runs under the lock, so at most one wm_work message is outstanding at a time: woken_
  // stays true until drain clears it.
  void post(std::move_only_function<void()> work) {
    std::scoped_lock lock(mutex_);
    work_.push_back(std::move(work));
    wake();
  }
  // Clears woken_ and wakes, so work posted before the window existed is run by the first wm_work
  // message.
  void attach(HWND window) {
    std::scoped_lock lock(mutex_);
    window_ = window;
    woken_ = false;
    wake();
  }
  // After detach, post still queues work but wake returns early, so that work never runs unless
  // attach is called again.
  void detach() {
    std::scoped_lock lock(mutex_);
    window_ = nullptr;
    work_.clear();
  }
  // Swaps the queue out and clears woken_ before running anything, so work posted by a running
  // item triggers a fresh wm_work instead of joining this pass. Items run without the lock, so
  // they may post again.
  void drain() {
    std::deque<std::move_only_function<void()>> work;
    {
      std::scoped_lock lock(mutex_);
      work.swap(work_);
      woken_ = false;
    }
    for (auto& item : work) item();
  }

 private:
  void wake() {
    if (!window_ || woken_ || work_.empty()) return;
    // If PostMessageW fails, woken_ stays false and the next post tries again.
    woken_ = PostMessageW(window_, wm_work, 0, 0) != 0;
  }

  std::mutex mutex_;
  HWND window_ = nullptr;
  bool woken_ = false;
  std::deque<std::move_only_function<void()>> work_;
};

// A function-local static: one queue for the whole process, created on first use from whichever
// thread calls first.
MainQueue& main_queue() {
  static MainQueue queue;
  return queue;
}

struct Shell;

// Logical pixels at 96 DPI to physical pixels, rounded by MulDiv. For example, 800 at 144 DPI
// gives 1200.
int scale(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), 96); }

UINT dpi_of(HWND window) {
  UINT dpi = GetDpiForWindow(window);
  // GetDpiForWindow returns 0 for an invalid window; 96 is then used as the unscaled DPI.
  return dpi ? dpi : 96;
}

// The Window interface over this HWND. settings_ is a reference into the context's window
// settings, which must outlive the handle.
class WinWindowHandle : public Window {
 public:
  WinWindowHandle(HWND window, const WindowSettings& settings) : window_(window), settings_(settings) {}
  std::string label() const override { return settings_.label; }
  std::string title() const override {
    // The buffer holds the length plus a terminator. The resize trims it to the count
    // GetWindowTextW actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
    return narrow(text);
  }
  std::pair<int, int> inner_size() const override {
    RECT client{};
    GetClientRect(window_, &client);
    UINT dpi = dpi_of(window_);
    // Converts the client area back to logical pixels: 1200x900 at 144 DPI reports 800x600.
    return {MulDiv(client.right, 96, static_cast<int>(dpi)),
            MulDiv(client.bottom, 96, static_cast<int>(dpi))};
  }
  std::pair<int, int> min_size() const override { return {settings_.min_width, settings_.min_height}; }
  bool visible() const override { return IsWindowVisible(window_) != FALSE; }
  void unminimize() override {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  }
  // A hidden window stays hidden.
  void focus() override {
    if (!visible()) return;
    SetForegroundWindow(window_);
    SetFocus(window_);
  }
  WindowState state() const override;
  void restore(const WindowState& state) override;
  std::vector<Rect> monitors() const override;

  // How the window is first shown: maximized when a restored state says so.
  [[nodiscard]] int show_command() const { return maximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL; }

 private:
  HWND window_;
  const WindowSettings& settings_;
  // Set by restore. show_command reads it for the first show, and state reads it while the window
  // is hidden, when IsZoomed cannot say.
  bool maximized_ = false;
};

DWORD window_style(const WindowSettings& settings) {
  DWORD style = WS_OVERLAPPEDWINDOW;
  // A fixed-size window loses its sizing border and maximize button.
  if (!settings.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  // An undecorated window replaces the whole style with a borderless popup, keeping the sizing
  // border only when resizable and always keeping the minimize box.
  if (!settings.decorated) style = WS_POPUP | (settings.resizable ? WS_THICKFRAME : 0) | WS_MINIMIZEBOX;
  return style;
}

// The outer size of a window whose client area is `width` x `height` logical pixels.
SIZE outer_size(HWND window, int width, int height) {
  UINT dpi = dpi_of(window);
  RECT rect{0, 0, scale(width, dpi), scale(height, dpi)};
  auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // The frame is added at the window's own DPI, so the client area ends up at exactly the scaled
  // size.
  AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Where a window's normal placement is kept (workspace coordinates) is offset from the screen by
// its monitor's task bars.
POINT workspace_offset(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  // For example, a task bar 48 pixels wide on the left side of the monitor gives an offset of (48,
  // 0).
  return {monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
}

int logical(int physical, UINT dpi) { return MulDiv(physical, 96, static_cast<int>(dpi)); }

WindowState WinWindowHandle::state() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window_, &placement);
  // rcNormalPosition is the restored rectangle even while the window is maximized or minimized, so
  // the saved size is the normal one. Adding the offset turns it into screen coordinates.
  RECT normal = placement.rcNormalPosition;
  POINT offset = workspace_offset(window_);
  OffsetRect(&normal, offset.x, offset.y);
  UINT dpi = dpi_of(window_);
  // The frame's thickness, measured by growing an empty client rectangle. It is subtracted so
  // width and height are client sizes, matching what restore passes to outer_size.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi);
  WindowState state;
  state.position = std::pair{logical(normal.left, dpi), logical(normal.top, dpi)};
  state.width = logical(normal.right - normal.left - (frame.right - frame.left), dpi);
  state.height = logical(normal.bottom - normal.top - (frame.bottom - frame.top), dpi);
  bool minimized = placement.showCmd == SW_SHOWMINIMIZED;
  // The window counts as maximized if it is zoomed now, minimized from a maximized state, or
  // hidden while restore's maximized flag has not yet been shown.
  state.maximized = IsZoomed(window_) || (minimized && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0) ||
                    (!visible() && maximized_);
  state.visible = visible();
  // WS_CAPTION is made of the border and title bar bits, and both must be set. window_style's
  // popup style has neither.
  state.decorated = (GetWindowLongPtrW(window_, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
  state.fullscreen = false;  // the window has no fullscreen mode
  return state;
}

void WinWindowHandle::restore(const WindowState& state) {
  WindowSettings shape = settings_;
  shape.decorated = state.decorated;
  // The style for the saved decoration is applied before sizing, because outer_size reads the
  // style to add the frame.
  SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(window_style(shape)));
  SIZE size = outer_size(window_, state.width, state.height);
  UINT dpi = dpi_of(window_);
  POINT at{};
  if (state.position) {
    // The saved logical position is scaled by the DPI of the window's current monitor.
    at = {scale(state.position->first, dpi), scale(state.position->second, dpi)};
  } else {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // With no saved position the window is centred in the primary monitor's work area. For
    // example, a window 1000 wide in a work area running from 0 to 1920 goes to x 460.
    at = {work.left + (work.right - work.left - size.cx) / 2,
          work.top + (work.bottom - work.top - size.cy) / 2};
  }
  // SWP_FRAMECHANGED makes the new style take effect together with the new bounds.
  SetWindowPos(window_, nullptr, at.x, at.y, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Only recorded here; show_command applies it when show first displays the window.
  maximized_ = state.maximized;
}

std::vector<Rect> WinWindowHandle::monitors() const {
  struct Found {
    UINT dpi;
    std::vector<Rect> areas;
  } found{dpi_of(window_), {}};
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR, HDC, LPRECT area, LPARAM data) -> BOOL {
        auto* into = reinterpret_cast<Found*>(data);
        // Each monitor's full bounds, not its work area, converted with this window's DPI rather
        // than each monitor's own.
        into->areas.push_back({logical(area->left, into->dpi), logical(area->top, into->dpi),
                               logical(area->right - area->left, into->dpi),
                               logical(area->bottom - area->top, into->dpi)});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.areas;
}

// The icon of the executable's resources (id 1), else the context's pixels.
HICON make_icon(const Icon& icon, int size) {
  // An icon resource with id 1 in the executable takes precedence over the context's pixels.
  if (auto* loaded = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   size, size, LR_DEFAULTCOLOR))) {
    return loaded;
  }
  // The pixels must be exactly width × height × 4 bytes: a 32x32 icon needs 4096. Anything else
  // gives no icon.
  if (icon.width <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = icon.width;
  header.bV5Height = -icon.height;  // top-down rows
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {  // RGBA to BGRA
    out[i] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i];
    out[i + 3] = icon.rgba[i + 3];
  }
  // CreateIconIndirect requires a mask bitmap alongside the colour bitmap.
  HBITMAP mask = CreateBitmap(icon.width, icon.height, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON made = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are deleted here and only the icon is kept.
  DeleteObject(mask);
  DeleteObject(color);
  return made;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    // Any other status is labelled with the 500 phrase, while the status code itself is passed
    // through unchanged.
    default: return "Internal Server Error";
  }
}

void tell_runtime_error(HWND owner, const std::string& title, const win::RuntimeError& error);

// Owns the window and web view for one run and holds the state shared between web view callbacks
// on the main thread. It is kept in a shared_ptr so callbacks can refer to it weakly.
struct Shell : std::enable_shared_from_this<Shell> {
  App::Impl& impl;
  PageServer server;
  HWND window = nullptr;
  win::Runtime runtime;  // found before the window was made
  HICON icons[2] = {};
  int exit_code = 0;
  bool quitting = false;
  std::unique_ptr<WinWindowHandle> handle;
  std::shared_ptr<Outbox> page;
  Ref<wv2::Environment> environment;
  Ref<wv2::Controller> controller;
  Ref<wv2::WebView> view;
  // Scripts whose registration has not completed yet. Navigation starts when this reaches zero.
  int scripts_pending = 0;
  std::map<std::uint64_t, std::uint64_t> calls;  // our call number -> the page's
  std::uint64_t next_call = 1;
  // False from each navigation start until the page sends "ready". While it is false, channel
  // items wait.
  bool page_ready = false;
  std::vector<Outbox::Item> waiting;  // channel traffic held until the page is ready

  explicit Shell(App::Impl& impl) : impl(impl), server(impl.context) {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell() {
    if (page) page->close();
    if (controller) controller->v->Close(controller.get());
    view = nullptr;
    controller = nullptr;
    environment = nullptr;
    if (window) {
      // Torn down outside the loop: no quit message may be left for a later loop.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
    }
    for (HICON icon : icons) {
      if (icon) DestroyIcon(icon);
    }
  }

  bool create_window();
  void show();
  void place();
  // Destroying the window leads to WM_DESTROY, which posts the quit message with exit_code. With
  // no window, the quit is posted directly.
  void quit(int code) {
    exit_code = code;
    quitting = true;
    impl.exiting();  // the services see the window while it is still there
    if (window) {
      DestroyWindow(window);
    } else {
      PostQuitMessage(code);
    }
  }

  // Says why the page cannot be shown, in a message box and on standard error, and ends with 101.
  void fail(const win::RuntimeError& error) {
    if (quitting) return;
    tell_runtime_error(window, impl.context.identity.product_name, error);
    quit(101);
  }

  template <class T>
  auto weak_call(T method) {
    // Wraps a member function as a two-argument callback that holds only a weak reference. Once
    // the Shell is gone or quitting, the event is answered S_OK and ignored, so late web view
    // callbacks do not reach it.
    return [weak = weak_from_this(), method](auto a, auto b) -> HRESULT {
      auto self = weak.lock();
      if (!self || self->quitting) return S_OK;
      return ((*self).*method)(a, b);
    };
  }

  void start_webview() {
    if (quitting || !window) return;
    // The first link in a chain: environment, then controller, then configure and scripts, then
    // navigate. Each step runs in the previous step's completion handler, and any failure ends the
    // run through fail.
    auto done = Callback<wv2::EnvironmentCompletedHandler>::make(wv2::iid_environment_completed_handler,
                                                                 weak_call(&Shell::on_environment));
    if (auto started = win::create_environment(runtime, impl.web_data_dir, done.get()); !started)
      fail(started.error());
  }

  HRESULT on_environment(HRESULT result, wv2::Environment* created) {
    if (FAILED(result) || !created) {
      fail(win::RuntimeError::failed(result));
      return S_OK;
    }
    // What the runtime hands over is asked for the environment interface, as the SDK's loader does.
    HRESULT asked = created->v->QueryInterface(created, wv2::iid_environment,
                                               reinterpret_cast<void**>(environment.put()));
    if (FAILED(asked)) {
      fail(win::RuntimeError::failed(asked));
      return S_OK;
    }
    auto done = Callback<wv2::ControllerCompletedHandler>::make(wv2::iid_controller_completed_handler,
                                                                weak_call(&Shell::on_controller));
    // The controller is hosted in this window; its completion continues in on_controller.
    HRESULT started = environment->v->CreateCoreWebView2Controller(environment.get(), window, done.get());
    if (FAILED(started)) fail(win::RuntimeError::failed(started));
    return S_OK;
  }

  HRESULT on_controller(HRESULT result, wv2::Controller* created) {
    if (FAILED(result) || !created) {
      fail(win::RuntimeError::failed(result));
      return S_OK;
    }
    controller = Ref<wv2::Controller>::share(created);
    HRESULT got = controller->v->get_CoreWebView2(controller.get(), view.put());
    if (FAILED(got) || !view) {
      fail(win::RuntimeError::failed(got));
      return S_OK;
    }
    configure();
    // The view is sized to the client area before it is made visible.
    resize();
    controller->v->put_IsVisible(controller.get(), TRUE);
    return S_OK;
  }

  void configure();
  void add_script(const std::string& source);
  HRESULT on_script_added(HRESULT result, LPCWSTR id);
  void navigate() {
    // The start address is the origin, "/" and the configured page path; a page "index.html" loads
    // the origin's /index.html.
    std::wstring start = widen(std::string(origin) + "/" + impl.context.window.page);
    view->v->Navigate(view.get(), start.c_str());
  }

  void resize() {
    if (!controller) return;
    RECT client{};
    GetClientRect(window, &client);
    controller->v->put_Bounds(controller.get(), client);
  }

  bool has_service(std::string_view name) const {
    return std::any_of(impl.services.begin(), impl.services.end(),
                       [&](const Service& service) { return service.name == name; });
  }

  std::string current_source() const {
    return take_text([&](LPWSTR* out) { return view->v->get_Source(view.get(), out); });
  }

  HRESULT on_resource(wv2::WebView*, wv2::WebResourceRequestedEventArgs* args);
  HRESULT on_web_message(wv2::WebView*, wv2::WebMessageReceivedEventArgs* args);
  HRESULT on_navigation(wv2::WebView*, wv2::NavigationStartingEventArgs* args);
  HRESULT on_frame_navigation(wv2::WebView*, wv2::NavigationStartingEventArgs* args);
  HRESULT on_new_window(wv2::WebView*, wv2::NewWindowRequestedEventArgs* args);
  HRESULT on_script_dialog(wv2::WebView*, wv2::ScriptDialogOpeningEventArgs* args);
  void invoke(std::uint64_t page_call, std::string_view call_text);

  void post(const std::string& text) {
    // Nothing is sent before the view exists.
    if (view) view->v->PostWebMessageAsString(view.get(), widen(text).c_str());
  }

  void deliver(Outbox::Item item) {
    if (auto* reply = std::get_if<Outbox::Reply>(&item)) {
      auto found = calls.find(reply->call);
      if (found == calls.end()) return;  // its document is gone
      std::uint64_t page_call = found->second;
      calls.erase(found);
      if (page_ready) flush();  // what was sent before the reply arrives before it
      // Reply format: "r", the page's own call number, ":", then "1" for success or "0" for
      // failure, then the JSON. For example, "r7:1" followed by the value.
      post("r" + std::to_string(page_call) + ":" + (reply->ok ? "1" : "0") + reply->json);
      return;
    }
    // Channel messages and end notices are held in order and sent only once the page is ready.
    waiting.push_back(std::move(item));
    if (page_ready) flush();
  }

  // One web message hands every waiting channel message and end notice to the page, in order.
  void flush() {
    if (waiting.empty() || !view) return;
    json::Writer batch;
    batch.begin_array();
    for (const auto& item : waiting) {
      batch.begin_array();
      if (const auto* message = std::get_if<Outbox::Message>(&item)) {
        // A message becomes [channel, index, json] and an end becomes [channel, -1, count], so an
        // index of -1 marks an end.
        batch.value(message->channel).value(message->index).value(message->json);
      } else if (const auto* end = std::get_if<Outbox::End>(&item)) {
        batch.value(end->channel).value(-1).value(end->count);
      }
      batch.end_array();
    }
    batch.end_array();
    waiting.clear();
    // The whole batch goes out as one string prefixed with "b".
    post("b" + std::move(batch).take());
  }

  LRESULT on_window_message(UINT message, WPARAM wparam, LPARAM lparam);
};

template <class Handler, class Method>
void listen(Shell& shell,
            HRESULT (STDMETHODCALLTYPE* wv2::WebViewVtbl::*add)(wv2::WebView*, Handler*, wv2::Token*),
            const GUID& iid, Method method) {
  // Registers a weakly bound handler through the vtable member add. The token is not kept, so the
  // handler is never removed here.
  auto handler = Callback<Handler>::make(iid, shell.weak_call(method));
  wv2::Token token{};
  (shell.view->v->*add)(shell.view.get(), handler.get(), &token);
}

void Shell::configure() {
  Ref<wv2::Settings> settings;
  if (SUCCEEDED(view->v->get_Settings(view.get(), settings.put())) && settings) {
    auto* s = settings.get();
    s->v->put_IsScriptEnabled(s, TRUE);
    s->v->put_IsWebMessageEnabled(s, TRUE);
    // With the dialog service, alert and confirm become native boxes over the window.
    s->v->put_AreDefaultScriptDialogsEnabled(s, has_service("dialog") ? FALSE : TRUE);
    s->v->put_IsStatusBarEnabled(s, FALSE);
    // One setting controls both the dev tools and the default context menu.
    const BOOL dev_tools = impl.context.window.dev_tools ? TRUE : FALSE;
    s->v->put_AreDevToolsEnabled(s, dev_tools);
    s->v->put_AreDefaultContextMenusEnabled(s, dev_tools);
    s->v->put_AreHostObjectsAllowed(s, FALSE);
  }
  using V = wv2::WebViewVtbl;
  listen(*this, &V::add_WebResourceRequested, wv2::iid_web_resource_requested_handler, &Shell::on_resource);
  listen(*this, &V::add_WebMessageReceived, wv2::iid_web_message_received_handler, &Shell::on_web_message);
  listen(*this, &V::add_NavigationStarting, wv2::iid_navigation_starting_handler, &Shell::on_navigation);
  listen(*this, &V::add_FrameNavigationStarting, wv2::iid_navigation_starting_handler,
         &Shell::on_frame_navigation);
  listen(*this, &V::add_NewWindowRequested, wv2::iid_new_window_requested_handler, &Shell::on_new_window);
  if (has_service("dialog"))
    listen(*this, &V::add_ScriptDialogOpening, wv2::iid_script_dialog_opening_handler,
           &Shell::on_script_dialog);
  // Routes every request under the origin, in every resource context, to on_resource.
  std::wstring filter = widen(std::string(origin) + "/*");
  view->v->AddWebResourceRequestedFilter(view.get(), filter.c_str(), wv2::web_resource_context_all);

  // The page is loaded once every script is in place, so none misses the first document.
  std::vector<std::string> scripts{embedded::bridge_js, embedded::forwarder_win_js};
  for (const auto& service : impl.services) {
    if (!service.page_script.empty()) scripts.push_back(service.page_script);
  }
  // The count is set before the first add_script, so each completion counts down from the full
  // total.
  scripts_pending = static_cast<int>(scripts.size());
  for (const auto& script : scripts) add_script(script);
}

void Shell::add_script(const std::string& source) {
  auto done = Callback<wv2::AddScriptCompletedHandler>::make(wv2::iid_add_script_completed_handler,
                                                             weak_call(&Shell::on_script_added));
  HRESULT added = view->v->AddScriptToExecuteOnDocumentCreated(view.get(), widen(source).c_str(), done.get());
  if (FAILED(added)) fail(win::RuntimeError::failed(added));
}

HRESULT Shell::on_script_added(HRESULT result, LPCWSTR) {
  if (FAILED(result)) {
    fail(win::RuntimeError::failed(result));
    return S_OK;
  }
  // Only the last completion navigates. A failed registration goes to fail instead, which quits,
  // so navigation does not start.
  if (--scripts_pending == 0) navigate();
  return S_OK;
}

HRESULT Shell::on_resource(wv2::WebView*, wv2::WebResourceRequestedEventArgs* args) {
  Ref<wv2::WebResourceRequest> request;
  if (FAILED(args->v->get_Request(args, request.put())) || !request) return S_OK;
  std::string uri = take_text([&](LPWSTR* out) { return request->v->get_Uri(request.get(), out); });
  // PageServer answers for its own origin; the path is what matters.
  PageServer::Response page =
      server.respond(ours(uri) ? PageServer::origin() + uri.substr(origin.size()) : uri);
  std::string headers = "Content-Type: " + page.mime;
  // Headers are joined with CRLF after Content-Type into the single header string that
  // CreateWebResourceResponse takes.
  for (const auto& [name, value] : page.headers) headers += "\r\n" + name + ": " + value;
  IStream* content =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()), static_cast<UINT>(page.body.size()));
  Ref<wv2::WebResourceResponse> response;
  HRESULT made = environment->v->CreateWebResourceResponse(environment.get(), content, page.status,
                                                           widen(reason_phrase(page.status)).c_str(),
                                                           widen(headers).c_str(), response.put());
  // SHCreateMemStream copies the body into its stream, and this function's reference is released
  // once the response has been made.
  if (content) content->Release();
  // If the response cannot be made, no response is set for the request here.
  if (SUCCEEDED(made) && response) args->v->put_Response(args, response.get());
  return S_OK;
}

HRESULT Shell::on_web_message(wv2::WebView*, wv2::WebMessageReceivedEventArgs* args) {
  // Only our origin's top document may call, and only while the window shows our page.
  std::string source = take_text([&](LPWSTR* out) { return args->v->get_Source(args, out); });
  if (!ours(source) || !ours(current_source())) return S_OK;
  std::string text = take_text([&](LPWSTR* out) { return args->v->TryGetWebMessageAsString(args, out); });
  // "ready" from the page sends everything held in waiting.
  if (text == "ready") {
    page_ready = true;
    flush();
    return S_OK;
  }
  // Calls look like "c12:" followed by the call text, giving page call 12. A missing colon, an
  // empty number or a non-digit drops the message.
  if (!text.starts_with('c')) return S_OK;
  std::string_view call(text);
  std::size_t colon = call.find(':');
  std::uint64_t page_call = 0;
  if (colon == std::string_view::npos || colon == 1) return S_OK;
  for (char digit : call.substr(1, colon - 1)) {
    // Rejects before multiplying once page_call exceeds (UINT64_MAX − 9) / 10, so page_call × 10 +
    // 9 cannot wrap. This also turns away a few values just under the maximum.
    if (digit < '0' || digit > '9' || page_call > (UINT64_MAX - 9) / 10) return S_OK;
    page_call = page_call * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  invoke(page_call, call.substr(colon + 1));
  return S_OK;
}

void Shell::invoke(std::uint64_t page_call, std::string_view call_text) {
  // Each page call gets a fresh local number. Replies to calls from an earlier document, whose
  // entries were cleared on navigation, find nothing in calls and are dropped.
  std::uint64_t call = next_call++;
  calls.emplace(call, page_call);
  serve_page_call(*impl.owner.load(), page, call, call_text);
}

// The window shows our origin only; a new document starts with nothing queued for the old one.
HRESULT Shell::on_navigation(wv2::WebView*, wv2::NavigationStartingEventArgs* args) {
  std::string uri = take_text([&](LPWSTR* out) { return args->v->get_Uri(args, out); });
  if (!ours(uri)) {
    args->v->put_Cancel(args, TRUE);
    return S_OK;
  }
  // Anything held or pending belonged to the previous document.
  page_ready = false;
  waiting.clear();
  calls.clear();
  return S_OK;
}

HRESULT Shell::on_frame_navigation(wv2::WebView*, wv2::NavigationStartingEventArgs* args) {
  std::string uri = take_text([&](LPWSTR* out) { return args->v->get_Uri(args, out); });
  // Frames may load the origin or the two blank documents; anything else is cancelled.
  if (!(ours(uri) || uri == "about:blank" || uri == "about:srcdoc")) args->v->put_Cancel(args, TRUE);
  return S_OK;
}

// New windows are never opened.
HRESULT Shell::on_new_window(wv2::WebView*, wv2::NewWindowRequestedEventArgs* args) {
  // Marking the request handled without supplying a window keeps any popup from being created.
  args->v->put_Handled(args, TRUE);
  std::string uri = take_text([&](LPWSTR* out) { return args->v->get_Uri(args, out); });
  // What the opener would open goes to the system's handler, when the opener is there.
  if (has_service("opener") && openable_address(uri))
    platform::open_address(uri, [](std::expected<void, std::string>) {});
  return S_OK;
}

// alert and confirm as native boxes; prompt has no native form and answers as cancelled.
HRESULT Shell::on_script_dialog(wv2::WebView*, wv2::ScriptDialogOpeningEventArgs* args) {
  // If get_Kind fails, the kind stays alert.
  wv2::ScriptDialogKind kind = wv2::script_dialog_alert;
  args->v->get_Kind(args, &kind);
  std::string text = take_text([&](LPWSTR* out) { return args->v->get_Message(args, out); });
  const std::string& title = impl.context.identity.product_name;
  switch (kind) {
    case wv2::script_dialog_alert:
      win::message_box(window, title, text, win::BoxKind::Info);
      args->v->Accept(args);
      break;
    case wv2::script_dialog_confirm:
      // Leaving a confirm unaccepted answers it false.
      if (win::confirm_box(window, title, text)) args->v->Accept(args);
      break;
    // beforeunload is always accepted, so the dialog never keeps the page from leaving.
    case wv2::script_dialog_beforeunload: args->v->Accept(args); break;
    // prompt and any other kind are left unaccepted, which the page sees as cancelled.
    default: break;
  }
  return S_OK;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE is the first message that carries the create parameter. Storing the Shell and
  // setting window here, before CreateWindowExW returns, is what create_window relies on when it
  // checks window.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Shell*>(create->lpCreateParams)->window = window;
  }
  auto* shell = reinterpret_cast<Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE, or after the pointer is cleared, go to the default procedure.
  if (!shell) return DefWindowProcW(window, message, wparam, lparam);
  return shell->on_window_message(message, wparam, lparam);
}

LRESULT Shell::on_window_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case wm_work: main_queue().drain(); return 0;
    case WM_GETMINMAXINFO: {
      const WindowSettings& settings = impl.context.window;
      // The minimum client size in logical pixels is turned into an outer size at the current DPI.
      // A zero dimension keeps the system's minimum.
      if (settings.min_width > 0 || settings.min_height > 0) {
        SIZE least = outer_size(window, settings.min_width, settings.min_height);
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        if (settings.min_width > 0) info->ptMinTrackSize.x = least.cx;
        if (settings.min_height > 0) info->ptMinTrackSize.y = least.cy;
      }
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Taking the suggested rectangle keeps the window's logical size on a monitor with a
      // different DPI.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: resize(); return 0;
    case WM_MOVE:
      if (controller) controller->v->NotifyParentWindowPositionChanged(controller.get());
      return 0;
    case WM_SETFOCUS:
      // Moves keyboard focus into the web content when the window gains focus.
      if (controller) controller->v->MoveFocus(controller.get(), 0);
      return 0;
    case WM_CLOSE:
      // A user close runs the same exiting notice as quit, once, before the window is destroyed.
      if (!quitting) {
        quitting = true;
        impl.exiting();
      }
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // The pointer is cleared first, so messages during the rest of destruction reach only
      // DefWindowProcW. window is nulled so the Shell destructor does not destroy the window
      // again. The quit message ends run's loop with exit_code.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window = nullptr;
      quitting = true;
      PostQuitMessage(exit_code);
      return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

// The runtime's failure, on standard error and in a message box over `owner` (none: on its own).
void tell_runtime_error(HWND owner, const std::string& title, const win::RuntimeError& error) {
  std::string text = to_string(error);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  MessageBoxW(owner, widen(text).c_str(), widen(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

bool Shell::create_window() {
  // Registration happens once per process; if it fails, every later call fails as well.
  static const bool registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = window_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = window_class;
    return RegisterClassExW(&type) != 0;
  }();
  if (!registered) return false;
  const WindowSettings& settings = impl.context.window;
  // this goes in as the create parameter. window_procedure sets window during creation, so if
  // creation fails, window stays null.
  CreateWindowExW(0, window_class, widen(settings.title).c_str(), window_style(settings), CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr),
                  this);
  if (!window) return false;
  // Two icons are made, at the system's large and small icon sizes. A null one leaves the window
  // without that icon.
  icons[0] = make_icon(impl.context.icon, GetSystemMetrics(SM_CXICON));
  icons[1] = make_icon(impl.context.icon, GetSystemMetrics(SM_CXSMICON));
  if (icons[0]) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icons[0]));
  if (icons[1]) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icons[1]));
  // Placed while still hidden, since the style does not include WS_VISIBLE.
  place();
  handle = std::make_unique<WinWindowHandle>(window, settings);
  // The Outbox is given main_queue as its route to the main thread, and deliver as the place its
  // items go.
  page = std::make_shared<Outbox>([](std::move_only_function<void()> work) { main_queue().post(std::move(work)); },
                                  [this](std::vector<Outbox::Item> items) {
                                    for (auto& item : items) deliver(std::move(item));
                                  });
  impl.window_created(*handle);
  return true;
}

// Shown only once the setup hook has succeeded: a failing start shows its box alone.
void Shell::show() {
  // Skipped when the settings ask for a hidden window or the window is already visible.
  if (!impl.context.window.visible || IsWindowVisible(window)) return;
  ShowWindow(window, handle->show_command());
  SetForegroundWindow(window);
}

// The settings' size at the window's DPI, centred on its monitor's work area.
void Shell::place() {
  const WindowSettings& settings = impl.context.window;
  SIZE size = outer_size(window, settings.width, settings.height);
  RECT current{};
  GetWindowRect(window, &current);
  // When not centred, the position the system chose is kept and only the size changes.
  int x = current.left, y = current.top;
  if (settings.centered) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    x = work.left + (work.right - work.left - size.cx) / 2;
    y = work.top + (work.bottom - work.top - size.cy) / 2;
  }
  SetWindowPos(window, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The WebView2 runtime inherits our environment and reads these from it: arguments added to the
// browser's command line (--remote-debugging-port opens the page, and every command, to any local
// program) and the script debugger's wait and pipe. Nothing drives the window on Windows, so each
// of them is removed before the runtime starts.
void remove_debugging_variables() {
  for (const wchar_t* name : {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"WEBVIEW2_WAIT_FOR_SCRIPT_DEBUGGER",
                              L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER"})
    SetEnvironmentVariableW(name, nullptr);
}

}  // namespace

// The commands' shell calls (ShellExecuteW, also "runas") may reach shell extensions through COM,
// which wants a single-threaded apartment, kept for the thread's life. Nothing a command does
// needs the window's thread: no command takes a window handle or touches the web view.
void prepare_command_thread() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); }

int App::run() {
  remove_debugging_variables();
  // Crisp text at any scale; a manifest may have said so already.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // CoUninitialize is called in finish only when this call succeeded.
  bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  auto shell = std::make_shared<Shell>(*impl_);
  impl_->shell = shell;
  // Order: stop main-thread work, drop both Shell references so the Shell and its window are
  // destroyed, then leave COM.
  auto finish = [&](int code) {
    main_queue().detach();
    impl_->shell.reset();
    shell.reset();
    if (com) CoUninitialize();
    return code;
  };
  // Looked for before the window exists: without a runtime the message stands alone, with no
  // empty window behind it.
  auto runtime = win::find_runtime();
  if (!runtime) {
    tell_runtime_error(nullptr, impl_->context.identity.product_name, runtime.error());
    return finish(101);
  }
  shell->runtime = *runtime;
  if (!shell->create_window()) {
    std::fputs("failed to create the window\n", stderr);
    return finish(101);
  }
  // A failing setup hook ends the run before the window is ever shown.
  if (impl_->setup) {
    if (auto ready = impl_->setup(*this); !ready) {
      std::fprintf(stderr, "failed to set up the application: %s\n", ready.error().c_str());
      std::fflush(stderr);
      show_failure(impl_->context.identity.product_name, ready.error());
      return finish(101);
    }
  }
  shell->show();
  // Attached after setup, so work posted by setup or by other threads until now runs on the loop's
  // first turn.
  main_queue().attach(shell->window);
  // The web view is started from inside the loop. The weak pointer makes this do nothing if the
  // Shell is already gone.
  post([shell = std::weak_ptr<Shell>(shell)] {
    if (auto alive = shell.lock()) alive->start_webview();
  });
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and −1 on error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // exit_code is read as the argument before finish releases the Shell, and the commands are
  // finished only after the window is gone.
  int code = finish(shell->exit_code);
  impl_->finish_commands();
  return code;
}

void App::post(std::move_only_function<void()> work) { main_queue().post(std::move(work)); }

void App::exit(int code) {
  // Quitting happens on the main thread. A second exit finds quitting set and does nothing; posts
  // made after the queue is detached never run.
  main_queue().post([impl = impl_.get(), code] {
    if (auto* shell = static_cast<Shell*>(impl->shell.get()); shell && !shell->quitting) shell->quit(code);
  });
}

HWND win_main_window(App& app) {
  auto* shell = static_cast<Shell*>(App::impl_of(app).shell.get());
  // Null when there is no Shell; also null after WM_DESTROY clears window.
  return shell ? shell->window : nullptr;
}

Window* App::window(std::string_view label) {
  auto* shell = static_cast<Shell*>(impl_->shell.get());
  // There is only one window, found by its configured label. This returns null before the window
  // is created or after it is destroyed.
  if (!shell || !shell->window || label != impl_->context.window.label) return nullptr;
  return shell->handle.get();
}

}  // namespace desktop
