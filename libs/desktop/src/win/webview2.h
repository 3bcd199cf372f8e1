/*
 * Declares by hand the WebView2 COM types the window calls. Each interface is a struct whose one
 * member points at a table of function pointers in the real vtable's binary order. Calls go
 * through that pointer and pass the object as the first argument, e.g. view->v->Navigate(view,
 * url). The callback objects share one table shape built from HandlerVtbl, so an object that
 * provides one needs only the three IUnknown slots and Invoke. The GUID constants at the end are
 * the identifiers that go with these layouts.
 */
#pragma once
// Our own declarations of the WebView2 COM interfaces the window uses, written as C-style vtables
// so that every slot's position is explicit (tests/win/slots_test.cpp checks each one). Slots we
// never call are declared `Unused` under their method's name, to keep the later slots in place.
// Only GA interface identifiers: the pre-release runtime answered different ones.

#include <windows.h>

#include <objidl.h>

#include <cstdint>

namespace wv2 {

// WinRT's event token: one 64-bit value.
struct Token {
  // Written out by each add_ call; it must stay a single 64-bit field so the pointer passed
  // matches the native token's layout.
  std::int64_t value;
};

using Unused = void (*)();

// Expands to the three IUnknown slots that open every table, typed for Self so each call takes the
// interface itself rather than a generic IUnknown pointer; STDMETHODCALLTYPE gives them COM's
// calling convention.
#define WV2_UNKNOWN(Self)                                            \
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self*, REFIID, void**); \
  ULONG(STDMETHODCALLTYPE* AddRef)(Self*);                           \
  ULONG(STDMETHODCALLTYPE* Release)(Self*)

// Declares the table ahead of its definition, so interfaces can name each other's types before any
// table is written out. v must stay the first and only field, so that a COM pointer read as this
// struct finds its table pointer.
#define WV2_INTERFACE(Name) \
  struct Name##Vtbl;        \
  struct Name {             \
    const Name##Vtbl* v;    \
  }

// Each of these is a pointer-sized object whose methods are reached through v, as in
// controller->v->get_CoreWebView2(controller, &view).
WV2_INTERFACE(Environment);
WV2_INTERFACE(Controller);
WV2_INTERFACE(WebView);
WV2_INTERFACE(Settings);
WV2_INTERFACE(WebMessageReceivedEventArgs);
WV2_INTERFACE(WebResourceRequestedEventArgs);
WV2_INTERFACE(WebResourceRequest);
WV2_INTERFACE(WebResourceResponse);
WV2_INTERFACE(NavigationStartingEventArgs);
WV2_INTERFACE(NewWindowRequestedEventArgs);
WV2_INTERFACE(ScriptDialogOpeningEventArgs);

// Every handler the application implements has one method after IUnknown's: Invoke(a, b).
template <class Self, class A, class B>
struct HandlerVtbl {
  // IUnknown comes first, so a handler answers QueryInterface, AddRef and Release like any COM
  // object.
  WV2_UNKNOWN(Self);
  // The one slot after IUnknown; for example an environment's creation ends with Invoke(self,
  // result, environment).
  HRESULT(STDMETHODCALLTYPE* Invoke)(Self*, A, B);
};

// Each handler names its own table through HandlerVtbl and records its two Invoke parameter types
// as First and Second, so generic code can recover them from the handler type alone.
#define WV2_HANDLER(Name, A, B)       \
  struct Name {                       \
    const HandlerVtbl<Name, A, B>* v; \
    using First = A;                  \
    using Second = B;                 \
  }

// Completion handlers get the outcome HRESULT first and the created value second; the event
// handlers below get the raising WebView first.
WV2_HANDLER(EnvironmentCompletedHandler, HRESULT, Environment*);
WV2_HANDLER(ControllerCompletedHandler, HRESULT, Controller*);
WV2_HANDLER(WebMessageReceivedEventHandler, WebView*, WebMessageReceivedEventArgs*);
WV2_HANDLER(WebResourceRequestedEventHandler, WebView*, WebResourceRequestedEventArgs*);
WV2_HANDLER(NavigationStartingEventHandler, WebView*, NavigationStartingEventArgs*);
WV2_HANDLER(NewWindowRequestedEventHandler, WebView*, NewWindowRequestedEventArgs*);
WV2_HANDLER(ScriptDialogOpeningEventHandler, WebView*, ScriptDialogOpeningEventArgs*);
// Its second value is a wide string, not an interface.
WV2_HANDLER(AddScriptCompletedHandler, HRESULT, LPCWSTR);

// Sized to 32 bits so a value passed by value matches the native enum; only the catch-all context
// 0 is named.
enum WebResourceContext : std::int32_t { web_resource_context_all = 0 };
enum ScriptDialogKind : std::int32_t {
  script_dialog_alert = 0,
  script_dialog_confirm = 1,
  script_dialog_prompt = 2,
  script_dialog_beforeunload = 3,
};

struct EnvironmentVtbl {
  WV2_UNKNOWN(Environment);
  // Creation finishes later: the controller arrives through the handler's Invoke, with an HRESULT
  // telling whether it worked.
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(Environment*, HWND, ControllerCompletedHandler*);
  // Builds a response that a WebResourceRequested handler can hand back with put_Response; content
  // is a stream and headers is one wide string.
  HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)
  (Environment*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
   WebResourceResponse** response);
  HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)(Environment*, LPWSTR*);
  Unused add_NewBrowserVersionAvailable;
  Unused remove_NewBrowserVersionAvailable;
};

struct ControllerVtbl {
  WV2_UNKNOWN(Controller);
  HRESULT(STDMETHODCALLTYPE* get_IsVisible)(Controller*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controller*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_Bounds)(Controller*, RECT*);
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controller*, RECT);  // by value
  Unused get_ZoomFactor;
  Unused put_ZoomFactor;
  Unused add_ZoomFactorChanged;
  Unused remove_ZoomFactorChanged;
  Unused SetBoundsAndZoomFactor;
  // The reason goes as a plain 32-bit integer, with no enum declared for it.
  HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controller*, std::int32_t reason);
  Unused add_MoveFocusRequested;
  Unused remove_MoveFocusRequested;
  Unused add_GotFocus;
  Unused remove_GotFocus;
  Unused add_LostFocus;
  Unused remove_LostFocus;
  Unused add_AcceleratorKeyPressed;
  Unused remove_AcceleratorKeyPressed;
  Unused get_ParentWindow;
  Unused put_ParentWindow;
  HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controller*);
  HRESULT(STDMETHODCALLTYPE* Close)(Controller*);
  // Counting IUnknown's three, this is entry 25 from zero; dropping any Unused line above would
  // make calls land one slot early.
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controller*, WebView**);
};

struct WebViewVtbl {
  WV2_UNKNOWN(WebView);
  HRESULT(STDMETHODCALLTYPE* get_Settings)(WebView*, Settings**);
  HRESULT(STDMETHODCALLTYPE* get_Source)(WebView*, LPWSTR*);
  HRESULT(STDMETHODCALLTYPE* Navigate)(WebView*, LPCWSTR);
  Unused NavigateToString;
  // Shares its handler type with add_FrameNavigationStarting, so one handler can serve both
  // top-level and frame navigations.
  HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(WebView*, NavigationStartingEventHandler*, Token*);
  Unused remove_NavigationStarting;
  Unused add_ContentLoading;
  Unused remove_ContentLoading;
  Unused add_SourceChanged;
  Unused remove_SourceChanged;
  Unused add_HistoryChanged;
  Unused remove_HistoryChanged;
  Unused add_NavigationCompleted;
  Unused remove_NavigationCompleted;
  HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)(WebView*, NavigationStartingEventHandler*, Token*);
  Unused remove_FrameNavigationStarting;
  Unused add_FrameNavigationCompleted;
  Unused remove_FrameNavigationCompleted;
  HRESULT(STDMETHODCALLTYPE* add_ScriptDialogOpening)(WebView*, ScriptDialogOpeningEventHandler*, Token*);
  Unused remove_ScriptDialogOpening;
  Unused add_PermissionRequested;
  Unused remove_PermissionRequested;
  Unused add_ProcessFailed;
  Unused remove_ProcessFailed;
  HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)
  (WebView*, LPCWSTR, AddScriptCompletedHandler*);
  Unused RemoveScriptToExecuteOnDocumentCreated;
  Unused ExecuteScript;
  Unused CapturePreview;
  Unused Reload;
  // The JSON form posts its text as a JSON value; the string form posts a plain string.
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(WebView*, LPCWSTR);
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(WebView*, LPCWSTR);
  HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(WebView*, WebMessageReceivedEventHandler*, Token*);
  Unused remove_WebMessageReceived;
  Unused CallDevToolsProtocolMethod;
  Unused get_BrowserProcessId;
  Unused get_CanGoBack;
  Unused get_CanGoForward;
  Unused GoBack;
  Unused GoForward;
  Unused GetDevToolsProtocolEventReceiver;
  Unused Stop;
  HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(WebView*, NewWindowRequestedEventHandler*, Token*);
  Unused remove_NewWindowRequested;
  Unused add_DocumentTitleChanged;
  Unused remove_DocumentTitleChanged;
  Unused get_DocumentTitle;
  Unused AddHostObjectToScript;
  Unused RemoveHostObjectFromScript;
  Unused OpenDevToolsWindow;
  Unused add_ContainsFullScreenElementChanged;
  Unused remove_ContainsFullScreenElementChanged;
  Unused get_ContainsFullScreenElement;
  // Fires only for requests that match a filter added with AddWebResourceRequestedFilter.
  HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)(WebView*, WebResourceRequestedEventHandler*, Token*);
  Unused remove_WebResourceRequested;
  // uri is a wildcard pattern, and web_resource_context_all matches every kind of resource.
  HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(WebView*, LPCWSTR uri, WebResourceContext);
  Unused RemoveWebResourceRequestedFilter;
  Unused add_WindowCloseRequested;
  Unused remove_WindowCloseRequested;
};

// Nine BOOL properties, getter then setter each.
struct SettingsVtbl {
  WV2_UNKNOWN(Settings);
  // Since each get_ precedes its put_, property n has its setter at entry 3 + 2n + 1;
  // put_AreDevToolsEnabled, with n = 4, is entry 12.
  HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(Settings*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(Settings*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(Settings*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(Settings*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(Settings*, BOOL*);
  // Turning this off lets a ScriptDialogOpening handler answer alert, confirm and prompt itself.
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(Settings*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(Settings*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Settings*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(Settings*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Settings*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(Settings*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(Settings*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(Settings*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(Settings*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(Settings*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Settings*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(Settings*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(Settings*, BOOL);
};

struct WebMessageReceivedEventArgsVtbl {
  WV2_UNKNOWN(WebMessageReceivedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_Source)(WebMessageReceivedEventArgs*, LPWSTR*);
  // The message as JSON text; TryGetWebMessageAsString fails when the page posted something other
  // than a string.
  HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(WebMessageReceivedEventArgs*, LPWSTR*);
  HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)(WebMessageReceivedEventArgs*, LPWSTR*);
};

struct WebResourceRequestedEventArgsVtbl {
  WV2_UNKNOWN(WebResourceRequestedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_Request)(WebResourceRequestedEventArgs*, WebResourceRequest**);
  HRESULT(STDMETHODCALLTYPE* get_Response)(WebResourceRequestedEventArgs*, WebResourceResponse**);
  HRESULT(STDMETHODCALLTYPE* put_Response)(WebResourceRequestedEventArgs*, WebResourceResponse*);
  // With this slot Unused, a handler has to set its response before its Invoke returns.
  Unused GetDeferral;
  HRESULT(STDMETHODCALLTYPE* get_ResourceContext)(WebResourceRequestedEventArgs*, WebResourceContext*);
};

struct WebResourceRequestVtbl {
  WV2_UNKNOWN(WebResourceRequest);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(WebResourceRequest*, LPWSTR*);
  Unused put_Uri;
  HRESULT(STDMETHODCALLTYPE* get_Method)(WebResourceRequest*, LPWSTR*);
  Unused put_Method;
  Unused get_Content;
  Unused put_Content;
  Unused get_Headers;
};

struct WebResourceResponseVtbl {
  WV2_UNKNOWN(WebResourceResponse);
  HRESULT(STDMETHODCALLTYPE* get_Content)(WebResourceResponse*, IStream**);
  HRESULT(STDMETHODCALLTYPE* put_Content)(WebResourceResponse*, IStream*);
  Unused get_Headers;
  // Status and reason can still be changed after CreateWebResourceResponse has made the response.
  HRESULT(STDMETHODCALLTYPE* get_StatusCode)(WebResourceResponse*, int*);
  HRESULT(STDMETHODCALLTYPE* put_StatusCode)(WebResourceResponse*, int);
  HRESULT(STDMETHODCALLTYPE* get_ReasonPhrase)(WebResourceResponse*, LPWSTR*);
  HRESULT(STDMETHODCALLTYPE* put_ReasonPhrase)(WebResourceResponse*, LPCWSTR);
};

struct NavigationStartingEventArgsVtbl {
  WV2_UNKNOWN(NavigationStartingEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(NavigationStartingEventArgs*, LPWSTR*);
  HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(NavigationStartingEventArgs*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* get_IsRedirected)(NavigationStartingEventArgs*, BOOL*);
  Unused get_RequestHeaders;
  HRESULT(STDMETHODCALLTYPE* get_Cancel)(NavigationStartingEventArgs*, BOOL*);
  // Setting Cancel to TRUE inside the handler stops the navigation before it begins.
  HRESULT(STDMETHODCALLTYPE* put_Cancel)(NavigationStartingEventArgs*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_NavigationId)(NavigationStartingEventArgs*, std::uint64_t*);
};

// Note the setters before the getters.
struct NewWindowRequestedEventArgsVtbl {
  WV2_UNKNOWN(NewWindowRequestedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(NewWindowRequestedEventArgs*, LPWSTR*);
  Unused put_NewWindow;
  Unused get_NewWindow;
  // Setting Handled to TRUE without supplying a window stops the new window from opening.
  HRESULT(STDMETHODCALLTYPE* put_Handled)(NewWindowRequestedEventArgs*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_Handled)(NewWindowRequestedEventArgs*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(NewWindowRequestedEventArgs*, BOOL*);
  Unused GetDeferral;
  Unused get_WindowFeatures;
};

struct ScriptDialogOpeningEventArgsVtbl {
  WV2_UNKNOWN(ScriptDialogOpeningEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ScriptDialogOpeningEventArgs*, LPWSTR*);
  HRESULT(STDMETHODCALLTYPE* get_Kind)(ScriptDialogOpeningEventArgs*, ScriptDialogKind*);
  HRESULT(STDMETHODCALLTYPE* get_Message)(ScriptDialogOpeningEventArgs*, LPWSTR*);
  // Gives the dialog's positive answer; for a prompt, the reply is whatever text put_ResultText
  // set before this call.
  HRESULT(STDMETHODCALLTYPE* Accept)(ScriptDialogOpeningEventArgs*);
  HRESULT(STDMETHODCALLTYPE* get_DefaultText)(ScriptDialogOpeningEventArgs*, LPWSTR*);
  HRESULT(STDMETHODCALLTYPE* get_ResultText)(ScriptDialogOpeningEventArgs*, LPWSTR*);
  HRESULT(STDMETHODCALLTYPE* put_ResultText)(ScriptDialogOpeningEventArgs*, LPCWSTR);
  Unused GetDeferral;
};

#undef WV2_HANDLER
#undef WV2_INTERFACE
#undef WV2_UNKNOWN

// Interface identifiers (GA).
inline constexpr GUID iid_environment = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// Being inline constexpr, each identifier is one object across translation units and can appear in
// constant expressions.
inline constexpr GUID iid_controller = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr GUID iid_webview = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr GUID iid_settings = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
inline constexpr GUID iid_web_message_received_args = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
inline constexpr GUID iid_web_resource_requested_args = {
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
inline constexpr GUID iid_web_resource_request = {
    0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
inline constexpr GUID iid_web_resource_response = {
    0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
inline constexpr GUID iid_navigation_starting_args = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr GUID iid_new_window_requested_args = {
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
inline constexpr GUID iid_script_dialog_opening_args = {
    0x7390bb70, 0xabe0, 0x4843, {0x95, 0x29, 0xf1, 0x43, 0xb3, 0x1b, 0x03, 0xd6}};

// Identifiers of the handler interfaces; an object given as one of the handlers above can answer
// QueryInterface for its own identifier here as well as for IUnknown's.
inline constexpr GUID iid_environment_completed_handler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID iid_controller_completed_handler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID iid_web_message_received_handler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID iid_web_resource_requested_handler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID iid_navigation_starting_handler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID iid_new_window_requested_handler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID iid_script_dialog_opening_handler = {
    0xef381bf9, 0xafa8, 0x4e37, {0x91, 0xc4, 0x8a, 0xc4, 0x85, 0x24, 0xbd, 0xfb}};
inline constexpr GUID iid_add_script_completed_handler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};

}  // namespace wv2
