// A stand-in for the WebView2 runtime's client DLL (EBWebView\x64\EmbeddedBrowserWebView.dll),
// found by the window the way it finds the real one. It implements the interfaces the window
// calls, records what it is asked, and answers asynchronously from the message loop as the real
// runtime does; standin.h lets a test play the page's side.
#include <windows.h>

#include <objidl.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "com.h"
#include "json/write.h"
#include "standin.h"
#include "webview2.h"

// Slots the window never calls are left out of the tables below, and so are null.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using desktop::win::narrow;
using desktop::win::Ref;

// IUnknown for a fake whose first members are its vtable pointer `v` and `refs`; `iid` is static.
template <class Fake, class I>
using Com = desktop::win::Unknown<Fake, I>;

#define UNKNOWN(Fake, I) \
  .QueryInterface = Com<Fake, I>::query, .AddRef = Com<Fake, I>::add_ref, .Release = Com<Fake, I>::release

// Copies `text` with its terminating null into memory from CoTaskMemAlloc, which the caller then
// owns and frees with CoTaskMemFree, as the WebView2 string getters expect. For example, L"GET"
// takes (3 + 1) * 2 = 8 bytes. A null `out` gives E_POINTER. A failed allocation gives
// E_OUTOFMEMORY and leaves `*out` null.
HRESULT give(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// Runs `work` from the message loop, later.
void later(std::function<void()> work) {
  // Holds each piece of work under the id of its timer until the timer fires. The timer callback
  // is a captureless lambda, so it can reach the work only through this static map. A thread timer
  // with no window and a zero delay is dispatched by the next pass of this thread's message loop.
  static std::map<UINT_PTR, std::function<void()>> pending;
  UINT_PTR id = SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
    // Killed before anything else so that the timer fires once; without this, WM_TIMER would keep
    // calling the lambda every loop pass.
    KillTimer(nullptr, id);
    auto found = pending.find(id);
    if (found == pending.end()) return;
    // The work is moved out and erased before it runs, so `run` may itself call `later` and insert
    // into the map without disturbing the entry in hand.
    auto run = std::move(found->second);
    pending.erase(found);
    run();
  });
  // Stored after SetTimer returns; this does not race the callback, because the timer only fires
  // when this thread dispatches messages.
  pending[id] = std::move(work);
}

// Index N here names the setting behind get<N>/put<N> in FakeSettings::table, and
// FakeSettings::values has one slot per name. The three must stay in the same order.
constexpr const char* setting_names[] = {
    "IsScriptEnabled",       "IsWebMessageEnabled",  "AreDefaultScriptDialogsEnabled",
    "IsStatusBarEnabled",    "AreDevToolsEnabled",   "AreDefaultContextMenusEnabled",
    "AreHostObjectsAllowed", "IsZoomControlEnabled", "IsBuiltInErrorPageEnabled",
};

struct Navigation {
  std::string uri;
  bool frame;
  bool cancelled;
};

// What the window asked, for standin_state.
struct Record {
  // Set by CreateWebViewEnvironmentWithOptionsInternal, which also resets the whole record, so a
  // second environment starts from a clean record.
  bool created = false;
  bool first_argument = false;
  int runtime_kind = -1;
  std::string user_data;
  // Only whether an options object was passed; its contents are not read.
  bool options = false;
  std::map<std::string, std::string> environment;  // the WEBVIEW2_* variables the runtime would read
  // Only names whose setter the window called appear, with the last value set, so absent names
  // mean the window left the runtime's default.
  std::map<std::string, bool> settings;  // only those the window set
  // Scripts added to run on document creation, in the order the window added them; the position
  // plus one is the id reported back.
  std::vector<std::string> scripts;
  // Each entry is "uri context", with the context as its integer value.
  std::vector<std::string> filters;
  std::vector<Navigation> navigations;
  // Messages posted to the page, in order; PostWebMessageAsJson adds a "json:" prefix, string
  // posts are stored as given.
  std::vector<std::string> posted;
  RECT bounds{};
  bool visible = false;
  bool closed = false;
  // Set from IsWindow on the parent handle given to CreateCoreWebView2Controller.
  bool parent_matches = false;
};

// The single record every fake writes into and standin_state reads; it is not locked, as every
// call runs on the window's thread.
Record record;
struct FakeWebView;
FakeWebView* current_view = nullptr;  // the one web view, while it lives

// The settings object a web view hands out. Nine BOOLs start TRUE and are read back through
// get<N>. Each put<N> also notes the value by name in `record`, so the state shows which settings
// the window changed.
struct FakeSettings {
  static constexpr const GUID& iid = wv2::iid_settings;
  const wv2::SettingsVtbl* v;
  // Starts at 1 for the creating code's reference, which Ref::adopt takes over at each `new` in
  // this file.
  std::atomic<ULONG> refs{1};
  BOOL values[9] = {TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};

  template <int N>
  static HRESULT STDMETHODCALLTYPE get(wv2::Settings* s, BOOL* out) {
    *out = Com<FakeSettings, wv2::Settings>::self(s)->values[N];
    return S_OK;
  }
  template <int N>
  static HRESULT STDMETHODCALLTYPE put(wv2::Settings* s, BOOL value) {
    Com<FakeSettings, wv2::Settings>::self(s)->values[N] = value;
    // A later put of the same setting overwrites the earlier entry; `value != FALSE` turns any
    // nonzero BOOL into true.
    record.settings[setting_names[N]] = value != FALSE;
    return S_OK;
  }
  // One static vtable shared by every instance; the constructor only points `v` at it.
  static constexpr wv2::SettingsVtbl table{
      UNKNOWN(FakeSettings, wv2::Settings),
      .get_IsScriptEnabled = get<0>,
      .put_IsScriptEnabled = put<0>,
      .get_IsWebMessageEnabled = get<1>,
      .put_IsWebMessageEnabled = put<1>,
      .get_AreDefaultScriptDialogsEnabled = get<2>,
      .put_AreDefaultScriptDialogsEnabled = put<2>,
      .get_IsStatusBarEnabled = get<3>,
      .put_IsStatusBarEnabled = put<3>,
      .get_AreDevToolsEnabled = get<4>,
      .put_AreDevToolsEnabled = put<4>,
      .get_AreDefaultContextMenusEnabled = get<5>,
      .put_AreDefaultContextMenusEnabled = put<5>,
      .get_AreHostObjectsAllowed = get<6>,
      .put_AreHostObjectsAllowed = put<6>,
      .get_IsZoomControlEnabled = get<7>,
      .put_IsZoomControlEnabled = put<7>,
      .get_IsBuiltInErrorPageEnabled = get<8>,
      .put_IsBuiltInErrorPageEnabled = put<8>,
  };
  FakeSettings() : v(&table) {}
};

// A web resource request that reports its URI and always the GET method.
struct FakeRequest {
  static constexpr const GUID& iid = wv2::iid_web_resource_request;
  const wv2::WebResourceRequestVtbl* v;
  std::atomic<ULONG> refs{1};
  std::wstring uri;
  using C = Com<FakeRequest, wv2::WebResourceRequest>;
  static constexpr wv2::WebResourceRequestVtbl table{
      UNKNOWN(FakeRequest, wv2::WebResourceRequest),
      .get_Uri = [](wv2::WebResourceRequest* r, LPWSTR* out) -> HRESULT {
        return give(C::self(r)->uri, out);
      },
      .get_Method = [](wv2::WebResourceRequest*, LPWSTR* out) -> HRESULT { return give(L"GET", out); },
  };
  explicit FakeRequest(std::wstring uri) : v(&table), uri(std::move(uri)) {}
};

// A response made by CreateWebResourceResponse. `content` holds its own reference to the stream,
// released in the destructor. standin_request reads `status`, `reason`, `headers` and `content`
// straight from the object.
struct FakeResponse {
  static constexpr const GUID& iid = wv2::iid_web_resource_response;
  const wv2::WebResourceResponseVtbl* v;
  std::atomic<ULONG> refs{1};
  IStream* content = nullptr;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  using C = Com<FakeResponse, wv2::WebResourceResponse>;
  static constexpr wv2::WebResourceResponseVtbl table{
      UNKNOWN(FakeResponse, wv2::WebResourceResponse),
      .get_Content = [](wv2::WebResourceResponse* r, IStream** out) -> HRESULT {
        *out = C::self(r)->content;
        // The caller receives its own reference, so one is added; a response with no stream hands
        // out null and S_OK.
        if (*out) (*out)->AddRef();
        return S_OK;
      },
      .put_Content = nullptr,
      .get_Headers = nullptr,
      .get_StatusCode = [](wv2::WebResourceResponse* r, int* out) -> HRESULT {
        *out = C::self(r)->status;
        return S_OK;
      },
      .put_StatusCode = nullptr,
      .get_ReasonPhrase = [](wv2::WebResourceResponse* r, LPWSTR* out) -> HRESULT {
        return give(C::self(r)->reason, out);
      },
  };
  FakeResponse() : v(&table) {}
  ~FakeResponse() {
    if (content) content->Release();
  }
};

// The arguments of one WebResourceRequested event. standin_request fills `request` after
// construction. `response` stays empty until a handler calls put_Response, and standin_request
// reads it once every handler has run.
struct FakeResourceArgs {
  static constexpr const GUID& iid = wv2::iid_web_resource_requested_args;
  const wv2::WebResourceRequestedEventArgsVtbl* v;
  std::atomic<ULONG> refs{1};
  Ref<wv2::WebResourceRequest> request;
  Ref<wv2::WebResourceResponse> response;
  using C = Com<FakeResourceArgs, wv2::WebResourceRequestedEventArgs>;
  static constexpr wv2::WebResourceRequestedEventArgsVtbl table{
      UNKNOWN(FakeResourceArgs, wv2::WebResourceRequestedEventArgs),
      .get_Request = [](wv2::WebResourceRequestedEventArgs* a, wv2::WebResourceRequest** out) -> HRESULT {
        *out = C::self(a)->request.get();
        (*out)->v->AddRef(*out);
        return S_OK;
      },
      .get_Response = [](wv2::WebResourceRequestedEventArgs* a, wv2::WebResourceResponse** out) -> HRESULT {
        *out = C::self(a)->response.get();
        if (*out) (*out)->v->AddRef(*out);
        return S_OK;
      },
      .put_Response = [](wv2::WebResourceRequestedEventArgs* a,
                         wv2::WebResourceResponse* response) -> HRESULT {
        // Replaces any earlier response, so when several handlers answer, the last one wins.
        C::self(a)->response = Ref<wv2::WebResourceResponse>::share(response);
        return S_OK;
      },
      .GetDeferral = nullptr,
      .get_ResourceContext = [](wv2::WebResourceRequestedEventArgs*,
                                wv2::WebResourceContext* out) -> HRESULT {
        *out = wv2::web_resource_context_all;
        return S_OK;
      },
  };
  FakeResourceArgs() : v(&table) {}
};

// A web message from the page: `source` is the sending document's URI and the message is handed
// out only as a string.
struct FakeMessageArgs {
  static constexpr const GUID& iid = wv2::iid_web_message_received_args;
  const wv2::WebMessageReceivedEventArgsVtbl* v;
  std::atomic<ULONG> refs{1};
  std::wstring source;
  std::wstring message;
  using C = Com<FakeMessageArgs, wv2::WebMessageReceivedEventArgs>;
  static constexpr wv2::WebMessageReceivedEventArgsVtbl table{
      UNKNOWN(FakeMessageArgs, wv2::WebMessageReceivedEventArgs),
      .get_Source = [](wv2::WebMessageReceivedEventArgs* a, LPWSTR* out) -> HRESULT {
        return give(C::self(a)->source, out);
      },
      .get_WebMessageAsJson = nullptr,
      .TryGetWebMessageAsString = [](wv2::WebMessageReceivedEventArgs* a, LPWSTR* out) -> HRESULT {
        return give(C::self(a)->message, out);
      },
  };
  FakeMessageArgs(std::wstring source, std::wstring message)
      : v(&table), source(std::move(source)), message(std::move(message)) {}
};

// NavigationStarting arguments. `cancel` starts FALSE and any handler may set or clear it.
// FakeWebView::navigating reads it only after all handlers ran, so the last writer decides.
struct FakeNavigationArgs {
  static constexpr const GUID& iid = wv2::iid_navigation_starting_args;
  const wv2::NavigationStartingEventArgsVtbl* v;
  std::atomic<ULONG> refs{1};
  std::wstring uri;
  BOOL cancel = FALSE;
  using C = Com<FakeNavigationArgs, wv2::NavigationStartingEventArgs>;
  static constexpr wv2::NavigationStartingEventArgsVtbl table{
      UNKNOWN(FakeNavigationArgs, wv2::NavigationStartingEventArgs),
      .get_Uri = [](wv2::NavigationStartingEventArgs* a, LPWSTR* out) -> HRESULT {
        return give(C::self(a)->uri, out);
      },
      .get_IsUserInitiated = nullptr,
      .get_IsRedirected = nullptr,
      .get_RequestHeaders = nullptr,
      .get_Cancel = [](wv2::NavigationStartingEventArgs* a, BOOL* out) -> HRESULT {
        *out = C::self(a)->cancel;
        return S_OK;
      },
      .put_Cancel = [](wv2::NavigationStartingEventArgs* a, BOOL cancel) -> HRESULT {
        C::self(a)->cancel = cancel;
        return S_OK;
      },
  };
  explicit FakeNavigationArgs(std::wstring uri) : v(&table), uri(std::move(uri)) {}
};

// NewWindowRequested arguments; `handled` starts FALSE and standin_new_window reports its value
// after every handler ran.
struct FakeNewWindowArgs {
  static constexpr const GUID& iid = wv2::iid_new_window_requested_args;
  const wv2::NewWindowRequestedEventArgsVtbl* v;
  std::atomic<ULONG> refs{1};
  std::wstring uri;
  BOOL handled = FALSE;
  using C = Com<FakeNewWindowArgs, wv2::NewWindowRequestedEventArgs>;
  static constexpr wv2::NewWindowRequestedEventArgsVtbl table{
      UNKNOWN(FakeNewWindowArgs, wv2::NewWindowRequestedEventArgs),
      .get_Uri = [](wv2::NewWindowRequestedEventArgs* a, LPWSTR* out) -> HRESULT {
        return give(C::self(a)->uri, out);
      },
      .put_NewWindow = nullptr,
      .get_NewWindow = nullptr,
      .put_Handled = [](wv2::NewWindowRequestedEventArgs* a, BOOL handled) -> HRESULT {
        C::self(a)->handled = handled;
        return S_OK;
      },
      .get_Handled = [](wv2::NewWindowRequestedEventArgs* a, BOOL* out) -> HRESULT {
        *out = C::self(a)->handled;
        return S_OK;
      },
  };
  explicit FakeNewWindowArgs(std::wstring uri) : v(&table), uri(std::move(uri)) {}
};

struct FakeEnvironment;

// The one web view. It keeps every handler the window adds, per event; the remove slots are null,
// so handlers stay for the view's life. Navigate is answered later from the message loop, while
// the standin_* entries raise events at once on the caller's thread.
struct FakeWebView {
  static constexpr const GUID& iid = wv2::iid_webview;
  const wv2::WebViewVtbl* v;
  std::atomic<ULONG> refs{1};
  Ref<wv2::Settings> settings;
  // The top document's URI: changed only by a top-level navigation that no handler cancelled;
  // standin_state reports it.
  std::wstring source;
  std::vector<Ref<wv2::NavigationStartingEventHandler>> navigation, frame_navigation;
  std::vector<Ref<wv2::WebMessageReceivedEventHandler>> messages;
  std::vector<Ref<wv2::WebResourceRequestedEventHandler>> resources;
  std::vector<Ref<wv2::NewWindowRequestedEventHandler>> new_windows;
  std::vector<Ref<wv2::ScriptDialogOpeningEventHandler>> dialogs;
  using C = Com<FakeWebView, wv2::WebView>;

  // Appends a reference to `handler` and gives back its 1-based position as the token, so the
  // second handler of an event gets 2. A null handler or token gives E_POINTER and adds nothing.
  template <class H>
  static HRESULT add(std::vector<Ref<H>>& list, H* handler, wv2::Token* token) {
    if (!handler || !token) return E_POINTER;
    list.push_back(Ref<H>::share(handler));
    token->value = static_cast<std::int64_t>(list.size());
    return S_OK;
  }

  // The vtable pointer is the first member, so the object's address is also its interface pointer.
  wv2::WebView* self() { return reinterpret_cast<wv2::WebView*>(this); }

  // Raises NavigationStarting (or its frame form); true when a handler cancelled.
  bool navigating(const std::wstring& uri, bool frame) {
    // Adopted with its starting reference, so the arguments are freed when `args` goes out of
    // scope unless a handler kept one.
    Ref<wv2::NavigationStartingEventArgs> args = Ref<wv2::NavigationStartingEventArgs>::adopt(
        reinterpret_cast<wv2::NavigationStartingEventArgs*>(new FakeNavigationArgs(uri)));
    for (auto& handler : frame ? frame_navigation : navigation)
      handler->v->Invoke(handler.get(), self(), args.get());
    // Read after every handler ran, through the fake's own field rather than get_Cancel.
    bool cancelled = reinterpret_cast<FakeNavigationArgs*>(args.get())->cancel != FALSE;
    // Recorded whether or not it was cancelled, so the state keeps refused navigations too.
    record.navigations.push_back({narrow(uri), frame, cancelled});
    // For example, a cancelled top-level navigation to another site leaves `source` at the page
    // already shown, and a frame navigation never changes it.
    if (!cancelled && !frame) source = uri;
    return cancelled;
  }

  static constexpr wv2::WebViewVtbl table{
      UNKNOWN(FakeWebView, wv2::WebView),
      .get_Settings = [](wv2::WebView* w, wv2::Settings** out) -> HRESULT {
        *out = C::self(w)->settings.get();
        (*out)->v->AddRef(*out);
        return S_OK;
      },
      .get_Source = [](wv2::WebView* w, LPWSTR* out) -> HRESULT { return give(C::self(w)->source, out); },
      .Navigate = [](wv2::WebView* w, LPCWSTR uri) -> HRESULT {
        // Copied because the caller's string need not outlive this call, and the navigation
        // happens later.
        std::wstring target = uri;
        // The reference taken here keeps the view alive until the deferred navigation has run; the
        // lambda drops it after.
        C::add_ref(w);
        // NavigationStarting is raised from the message loop after Navigate has returned, not
        // inside the call.
        later([w, target] {
          C::self(w)->navigating(target, false);
          C::release(w);
        });
        return S_OK;
      },
      .NavigateToString = nullptr,
      .add_NavigationStarting = [](wv2::WebView* w, wv2::NavigationStartingEventHandler* h,
                                   wv2::Token* t) -> HRESULT { return add(C::self(w)->navigation, h, t); },
      .remove_NavigationStarting = nullptr,
      .add_ContentLoading = nullptr,
      .remove_ContentLoading = nullptr,
      .add_SourceChanged = nullptr,
      .remove_SourceChanged = nullptr,
      .add_HistoryChanged = nullptr,
      .remove_HistoryChanged = nullptr,
      .add_NavigationCompleted = nullptr,
      .remove_NavigationCompleted = nullptr,
      .add_FrameNavigationStarting = [](wv2::WebView* w, wv2::NavigationStartingEventHandler* h,
                                        wv2::Token* t) -> HRESULT {
        return add(C::self(w)->frame_navigation, h, t);
      },
      .remove_FrameNavigationStarting = nullptr,
      .add_FrameNavigationCompleted = nullptr,
      .remove_FrameNavigationCompleted = nullptr,
      .add_ScriptDialogOpening = [](wv2::WebView* w, wv2::ScriptDialogOpeningEventHandler* h,
                                    wv2::Token* t) -> HRESULT { return add(C::self(w)->dialogs, h, t); },
      .remove_ScriptDialogOpening = nullptr,
      .add_PermissionRequested = nullptr,
      .remove_PermissionRequested = nullptr,
      .add_ProcessFailed = nullptr,
      .remove_ProcessFailed = nullptr,
      .AddScriptToExecuteOnDocumentCreated = [](wv2::WebView*, LPCWSTR script,
                                                wv2::AddScriptCompletedHandler* done) -> HRESULT {
        // The script is kept in order; its id is its count after adding, so the third script added
        // reports L"3".
        record.scripts.push_back(narrow(script));
        std::wstring id = std::to_wstring(record.scripts.size());
        // A reference is kept so the completion handler outlives the call until the deferred
        // Invoke.
        Ref<wv2::AddScriptCompletedHandler> handler = Ref<wv2::AddScriptCompletedHandler>::share(done);
        later([handler, id] {
          // A null completion handler is allowed; then nothing is called back.
          if (handler) handler->v->Invoke(handler.get(), S_OK, id.c_str());
        });
        return S_OK;
      },
      .RemoveScriptToExecuteOnDocumentCreated = nullptr,
      .ExecuteScript = nullptr,
      .CapturePreview = nullptr,
      .Reload = nullptr,
      .PostWebMessageAsJson = [](wv2::WebView*, LPCWSTR json) -> HRESULT {
        // The prefix keeps JSON posts apart from string posts in one list; the test's batch and
        // reply checks look only at the strings' own leading characters.
        record.posted.push_back("json:" + narrow(json));
        return S_OK;
      },
      .PostWebMessageAsString = [](wv2::WebView*, LPCWSTR text) -> HRESULT {
        record.posted.push_back(narrow(text));
        return S_OK;
      },
      .add_WebMessageReceived = [](wv2::WebView* w, wv2::WebMessageReceivedEventHandler* h,
                                   wv2::Token* t) -> HRESULT { return add(C::self(w)->messages, h, t); },
      .remove_WebMessageReceived = nullptr,
      .CallDevToolsProtocolMethod = nullptr,
      .get_BrowserProcessId = nullptr,
      .get_CanGoBack = nullptr,
      .get_CanGoForward = nullptr,
      .GoBack = nullptr,
      .GoForward = nullptr,
      .GetDevToolsProtocolEventReceiver = nullptr,
      .Stop = nullptr,
      .add_NewWindowRequested = [](wv2::WebView* w, wv2::NewWindowRequestedEventHandler* h,
                                   wv2::Token* t) -> HRESULT { return add(C::self(w)->new_windows, h, t); },
      .remove_NewWindowRequested = nullptr,
      .add_DocumentTitleChanged = nullptr,
      .remove_DocumentTitleChanged = nullptr,
      .get_DocumentTitle = nullptr,
      .AddHostObjectToScript = nullptr,
      .RemoveHostObjectFromScript = nullptr,
      .OpenDevToolsWindow = nullptr,
      .add_ContainsFullScreenElementChanged = nullptr,
      .remove_ContainsFullScreenElementChanged = nullptr,
      .get_ContainsFullScreenElement = nullptr,
      .add_WebResourceRequested = [](wv2::WebView* w, wv2::WebResourceRequestedEventHandler* h,
                                     wv2::Token* t) -> HRESULT { return add(C::self(w)->resources, h, t); },
      .remove_WebResourceRequested = nullptr,
      .AddWebResourceRequestedFilter = [](wv2::WebView*, LPCWSTR uri,
                                          wv2::WebResourceContext context) -> HRESULT {
        record.filters.push_back(narrow(uri) + " " + std::to_string(context));
        return S_OK;
      },
  };
  // The view owns its settings from the start; the newest view becomes `current_view`, which the
  // standin_* entries use.
  FakeWebView()
      : v(&table), settings(Ref<wv2::Settings>::adopt(reinterpret_cast<wv2::Settings*>(new FakeSettings))) {
    current_view = this;
  }
  ~FakeWebView() {
    // Cleared only if no later view has taken its place.
    if (current_view == this) current_view = nullptr;
  }
};

// A controller, which makes its own web view on construction. Visibility and bounds are kept in
// `record` rather than in the controller. Close drops the view, after which get_CoreWebView2 gives
// E_UNEXPECTED.
struct FakeController {
  static constexpr const GUID& iid = wv2::iid_controller;
  const wv2::ControllerVtbl* v;
  std::atomic<ULONG> refs{1};
  Ref<wv2::WebView> view = Ref<wv2::WebView>::adopt(reinterpret_cast<wv2::WebView*>(new FakeWebView));
  using C = Com<FakeController, wv2::Controller>;
  static constexpr wv2::ControllerVtbl table{
      UNKNOWN(FakeController, wv2::Controller),
      .get_IsVisible = [](wv2::Controller*, BOOL* out) -> HRESULT {
        *out = record.visible;
        return S_OK;
      },
      .put_IsVisible = [](wv2::Controller*, BOOL visible) -> HRESULT {
        record.visible = visible != FALSE;
        return S_OK;
      },
      .get_Bounds = [](wv2::Controller*, RECT* out) -> HRESULT {
        *out = record.bounds;
        return S_OK;
      },
      .put_Bounds = [](wv2::Controller*, RECT bounds) -> HRESULT {
        record.bounds = bounds;
        return S_OK;
      },
      .get_ZoomFactor = nullptr,
      .put_ZoomFactor = nullptr,
      .add_ZoomFactorChanged = nullptr,
      .remove_ZoomFactorChanged = nullptr,
      .SetBoundsAndZoomFactor = nullptr,
      .MoveFocus = [](wv2::Controller*, std::int32_t) -> HRESULT { return S_OK; },
      .add_MoveFocusRequested = nullptr,
      .remove_MoveFocusRequested = nullptr,
      .add_GotFocus = nullptr,
      .remove_GotFocus = nullptr,
      .add_LostFocus = nullptr,
      .remove_LostFocus = nullptr,
      .add_AcceleratorKeyPressed = nullptr,
      .remove_AcceleratorKeyPressed = nullptr,
      .get_ParentWindow = nullptr,
      .put_ParentWindow = nullptr,
      .NotifyParentWindowPositionChanged = [](wv2::Controller*) -> HRESULT { return S_OK; },
      .Close = [](wv2::Controller* c) -> HRESULT {
        // `closed` stays true in the record after the loop ends. Dropping the view's reference
        // destroys it when nothing else holds one, and its destructor then clears `current_view`.
        record.closed = true;
        C::self(c)->view = nullptr;
        return S_OK;
      },
      .get_CoreWebView2 = [](wv2::Controller* c, wv2::WebView** out) -> HRESULT {
        *out = C::self(c)->view.get();
        if (!*out) return E_UNEXPECTED;
        (*out)->v->AddRef(*out);
        return S_OK;
      },
  };
  FakeController() : v(&table) {}
};

// The environment handed to the window. It makes controllers asynchronously and resource responses
// at once.
struct FakeEnvironment {
  static constexpr const GUID& iid = wv2::iid_environment;
  const wv2::EnvironmentVtbl* v;
  std::atomic<ULONG> refs{1};
  using C = Com<FakeEnvironment, wv2::Environment>;
  static constexpr wv2::EnvironmentVtbl table{
      UNKNOWN(FakeEnvironment, wv2::Environment),
      .CreateCoreWebView2Controller = [](wv2::Environment*, HWND parent,
                                         wv2::ControllerCompletedHandler* done) -> HRESULT {
        // Records only whether the handle names a window at the time of the call.
        record.parent_matches = IsWindow(parent) != FALSE;
        auto handler = Ref<wv2::ControllerCompletedHandler>::share(done);
        // The controller is made on the message loop and passed to the handler. Our reference is
        // released when `controller` goes out of scope, so the handler must add its own to keep
        // it.
        later([handler] {
          auto controller =
              Ref<wv2::Controller>::adopt(reinterpret_cast<wv2::Controller*>(new FakeController));
          handler->v->Invoke(handler.get(), S_OK, controller.get());
        });
        return S_OK;
      },
      .CreateWebResourceResponse = [](wv2::Environment*, IStream* content, int status, LPCWSTR reason,
                                      LPCWSTR headers, wv2::WebResourceResponse** out) -> HRESULT {
        // Returned with its starting reference, which the caller owns. Null reason or headers
        // become empty strings, and a null stream stays null.
        auto* response = new FakeResponse;
        response->content = content;
        if (content) content->AddRef();
        response->status = status;
        response->reason = reason ? reason : L"";
        response->headers = headers ? headers : L"";
        *out = reinterpret_cast<wv2::WebResourceResponse*>(response);
        return S_OK;
      },
      .get_BrowserVersionString = [](wv2::Environment*, LPWSTR* out) -> HRESULT {
        return give(L"120.0.2210.91", out);
      },
  };
  FakeEnvironment() : v(&table) {}
};

// Reads a stream from its start into a byte string, in 4096-byte pieces, until Read fails or gives
// nothing; a null stream gives an empty string.
std::string read_all(IStream* stream) {
  std::string bytes;
  if (!stream) return bytes;
  LARGE_INTEGER start{};
  // Rewinds first, since the stream may have been read or written up to its end already.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  char chunk[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) bytes.append(chunk, got);
  return bytes;
}

// Every WEBVIEW2_* variable of the process, in any case, as the runtime would find it.
std::map<std::string, std::string> webview2_variables() {
  std::map<std::string, std::string> found;
  // The block is a run of null-terminated "NAME=value" strings ended by an empty one, which is
  // what stops the loop.
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
    // Compares the first 9 characters, the length of "WEBVIEW2_", ignoring case, so
    // "webview2_pipe_for_script_debugger" counts too.
    if (_wcsnicmp(entry, L"WEBVIEW2_", 9) != 0) continue;
    std::wstring_view text = entry;
    std::size_t equals = text.find(L'=');
    // The name keeps its own case; an entry with no '=' gets an empty value.
    found[narrow(text.substr(0, equals))] = equals == text.npos ? "" : narrow(text.substr(equals + 1));
  }
  FreeEnvironmentStringsW(block);
  return found;
}

}  // namespace

extern "C" {

// The entry the window calls to start the runtime. It resets `record`, notes the arguments and the
// WEBVIEW2_* variables visible at this moment, and answers through `done` from the message loop
// with a new environment. A null `done` gives E_POINTER and records nothing.
__declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool first, int runtime_kind, PCWSTR user_data,
                                                IUnknown* options, wv2::EnvironmentCompletedHandler* done) {
  if (!done) return E_POINTER;
  record = Record{};
  record.created = true;
  record.first_argument = first;
  record.runtime_kind = runtime_kind;
  record.user_data = user_data ? narrow(user_data) : "";
  record.options = options != nullptr;
  // A snapshot taken at creation, so variables the window removed before this call are absent from
  // the state.
  record.environment = webview2_variables();
  auto handler = Ref<wv2::EnvironmentCompletedHandler>::share(done);
  later([handler] {
    auto environment = Ref<wv2::Environment>::adopt(reinterpret_cast<wv2::Environment*>(new FakeEnvironment));
    handler->v->Invoke(handler.get(), S_OK, environment.get());
  });
  return S_OK;
}

// S_FALSE tells COM the module cannot be unloaded now, so the record and the live view survive for
// the test entries.
__declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return S_FALSE; }

// Writes the record as one JSON object into a static string, whose text stays valid until the next
// call. `source` comes from the live view, or is empty when there is none.
__declspec(dllexport) const char* standin_state() {
  static std::string text;
  json::Writer w;
  w.begin_object();
  w.key("created").value(record.created).key("firstArgument").value(record.first_argument);
  w.key("runtimeKind").value(record.runtime_kind).key("userData").value(record.user_data);
  w.key("options").value(record.options);
  w.key("environment").begin_object();
  for (const auto& [name, value] : record.environment) w.key(name).value(value);
  w.end_object();
  w.key("settings").begin_object();
  for (const auto& [name, value] : record.settings) w.key(name).value(value);
  w.end_object();
  w.key("scripts").begin_array();
  for (const auto& script : record.scripts) w.value(script);
  w.end_array();
  w.key("filters").begin_array();
  for (const auto& filter : record.filters) w.value(filter);
  w.end_array();
  w.key("navigations").begin_array();
  for (const auto& n : record.navigations) {
    w.begin_object().key("uri").value(n.uri).key("frame").value(n.frame).key("cancelled").value(n.cancelled);
    w.end_object();
  }
  w.end_array();
  w.key("source").value(current_view ? narrow(current_view->source) : std::string());
  w.key("posted").begin_array();
  for (const auto& message : record.posted) w.value(message);
  w.end_array();
  w.key("bounds").begin_array();
  // Written as the four edges in order left, top, right, bottom.
  for (LONG edge : {record.bounds.left, record.bounds.top, record.bounds.right, record.bounds.bottom})
    w.value(edge);
  w.end_array();
  w.key("visible").value(record.visible).key("closed").value(record.closed);
  w.key("parentIsWindow").value(record.parent_matches);
  w.end_object();
  text = std::move(w).take();
  return text.c_str();
}

// Plays a request for `uri` through every WebResourceRequested handler. It returns 0 when there is
// no view or no handler set a response. Otherwise it fills `out` from the response, with pointers
// into static strings that the next call overwrites.
__declspec(dllexport) int standin_request(const wchar_t* uri, StandinResponse* out) {
  static std::string reason, headers, body;
  if (!current_view) return 0;
  auto args = Ref<wv2::WebResourceRequestedEventArgs>::adopt(
      reinterpret_cast<wv2::WebResourceRequestedEventArgs*>(new FakeResourceArgs));
  // The request is attached before any handler sees the arguments.
  reinterpret_cast<FakeResourceArgs*>(args.get())->request =
      Ref<wv2::WebResourceRequest>::adopt(reinterpret_cast<wv2::WebResourceRequest*>(new FakeRequest(uri)));
  for (auto& handler : current_view->resources)
    handler->v->Invoke(handler.get(), current_view->self(), args.get());
  auto& response = reinterpret_cast<FakeResourceArgs*>(args.get())->response;
  if (!response) return 0;
  auto* fake = reinterpret_cast<FakeResponse*>(response.get());
  reason = narrow(fake->reason);
  headers = narrow(fake->headers);
  // The whole body, read from the stream's start, so it may hold null bytes; `body_size` carries
  // its length.
  body = read_all(fake->content);
  *out = {fake->status, reason.c_str(), headers.c_str(), body.data(), body.size()};
  return 1;
}

// Delivers one web message to every WebMessageReceived handler; with no live view it does nothing.
__declspec(dllexport) void standin_post(const wchar_t* source, const wchar_t* message) {
  if (!current_view) return;
  auto args = Ref<wv2::WebMessageReceivedEventArgs>::adopt(
      reinterpret_cast<wv2::WebMessageReceivedEventArgs*>(new FakeMessageArgs(source, message)));
  for (auto& handler : current_view->messages)
    handler->v->Invoke(handler.get(), current_view->self(), args.get());
}

__declspec(dllexport) int standin_navigate(const wchar_t* uri, int frame) {
  // With no live view it returns 0 and records no navigation; any nonzero `frame` raises the frame
  // form.
  return current_view && current_view->navigating(uri, frame != 0) ? 1 : 0;
}

// Raises NewWindowRequested on every handler. It returns 1 only when the last value of Handled was
// nonzero, and 0 when there is no live view.
__declspec(dllexport) int standin_new_window(const wchar_t* uri) {
  if (!current_view) return 0;
  auto args = Ref<wv2::NewWindowRequestedEventArgs>::adopt(
      reinterpret_cast<wv2::NewWindowRequestedEventArgs*>(new FakeNewWindowArgs(uri)));
  for (auto& handler : current_view->new_windows)
    handler->v->Invoke(handler.get(), current_view->self(), args.get());
  return reinterpret_cast<FakeNewWindowArgs*>(args.get())->handled ? 1 : 0;
}

}  // extern "C"
