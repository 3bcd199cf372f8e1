// Every slot of our WebView2 declarations sits where the runtime's vtables have it: a slot out of
// place calls the wrong method, so this is checked when the tests are compiled.
#include <cstddef>
#include <type_traits>

#include "webview2.h"

// The vtable member's byte offset must equal its slot index times the pointer size, e.g. slot 3 is
// 24 bytes on a 64-bit build; the message names Interface::method, so a failed build says which
// entry moved.
#define SLOT(Interface, method, slot) \
  static_assert(offsetof(wv2::Interface##Vtbl, method) == (slot) * sizeof(void*), #Interface "::" #method)

// Every COM vtable begins with IUnknown's three methods, so each interface's own methods start at
// slot 3.
#define UNKNOWN_SLOTS(Interface)      \
  SLOT(Interface, QueryInterface, 0); \
  SLOT(Interface, AddRef, 1);         \
  SLOT(Interface, Release, 2)

UNKNOWN_SLOTS(Environment);
// The first method specific to the environment follows IUnknown directly.
SLOT(Environment, CreateCoreWebView2Controller, 3);
SLOT(Environment, CreateWebResourceResponse, 4);
SLOT(Environment, get_BrowserVersionString, 5);
SLOT(Environment, add_NewBrowserVersionAvailable, 6);
SLOT(Environment, remove_NewBrowserVersionAvailable, 7);
// With every slot from 0 to 7 checked, this size also rules out any extra entry after the last
// method.
static_assert(sizeof(wv2::EnvironmentVtbl) == 8 * sizeof(void*));

UNKNOWN_SLOTS(Controller);
SLOT(Controller, get_IsVisible, 3);
// Getter and setter pairs take neighbouring slots; checking both catches a pair declared in
// swapped order.
SLOT(Controller, put_IsVisible, 4);
SLOT(Controller, get_Bounds, 5);
SLOT(Controller, put_Bounds, 6);
SLOT(Controller, get_ZoomFactor, 7);
SLOT(Controller, put_ZoomFactor, 8);
// Event add_ and remove_ methods come in pairs, add first.
SLOT(Controller, add_ZoomFactorChanged, 9);
SLOT(Controller, remove_ZoomFactorChanged, 10);
SLOT(Controller, SetBoundsAndZoomFactor, 11);
SLOT(Controller, MoveFocus, 12);
SLOT(Controller, add_MoveFocusRequested, 13);
SLOT(Controller, remove_MoveFocusRequested, 14);
SLOT(Controller, add_GotFocus, 15);
SLOT(Controller, remove_GotFocus, 16);
SLOT(Controller, add_LostFocus, 17);
SLOT(Controller, remove_LostFocus, 18);
SLOT(Controller, add_AcceleratorKeyPressed, 19);
SLOT(Controller, remove_AcceleratorKeyPressed, 20);
SLOT(Controller, get_ParentWindow, 21);
// Both parent-window accessors are checked, since a swap would make a getter be called as a
// setter.
SLOT(Controller, put_ParentWindow, 22);
SLOT(Controller, NotifyParentWindowPositionChanged, 23);
SLOT(Controller, Close, 24);
SLOT(Controller, get_CoreWebView2, 25);
// 26 entries: the three of IUnknown plus 23 methods, slots 3 to 25.
static_assert(sizeof(wv2::ControllerVtbl) == 26 * sizeof(void*));

// The largest table here, slots 0 to 60.
UNKNOWN_SLOTS(WebView);
SLOT(WebView, get_Settings, 3);
SLOT(WebView, get_Source, 4);
// Navigate and NavigateToString sit next to each other, so an entry moved by one would send a call
// to the other.
SLOT(WebView, Navigate, 5);
SLOT(WebView, NavigateToString, 6);
SLOT(WebView, add_NavigationStarting, 7);
SLOT(WebView, remove_NavigationStarting, 8);
SLOT(WebView, add_ContentLoading, 9);
SLOT(WebView, remove_ContentLoading, 10);
SLOT(WebView, add_SourceChanged, 11);
SLOT(WebView, remove_SourceChanged, 12);
SLOT(WebView, add_HistoryChanged, 13);
SLOT(WebView, remove_HistoryChanged, 14);
SLOT(WebView, add_NavigationCompleted, 15);
SLOT(WebView, remove_NavigationCompleted, 16);
SLOT(WebView, add_FrameNavigationStarting, 17);
SLOT(WebView, remove_FrameNavigationStarting, 18);
SLOT(WebView, add_FrameNavigationCompleted, 19);
SLOT(WebView, remove_FrameNavigationCompleted, 20);
SLOT(WebView, add_ScriptDialogOpening, 21);
SLOT(WebView, remove_ScriptDialogOpening, 22);
SLOT(WebView, add_PermissionRequested, 23);
SLOT(WebView, remove_PermissionRequested, 24);
SLOT(WebView, add_ProcessFailed, 25);
SLOT(WebView, remove_ProcessFailed, 26);
SLOT(WebView, AddScriptToExecuteOnDocumentCreated, 27);
SLOT(WebView, RemoveScriptToExecuteOnDocumentCreated, 28);
// ExecuteScript and the script methods just before it are pinned one by one like the rest.
SLOT(WebView, ExecuteScript, 29);
SLOT(WebView, CapturePreview, 30);
SLOT(WebView, Reload, 31);
SLOT(WebView, PostWebMessageAsJson, 32);
SLOT(WebView, PostWebMessageAsString, 33);
// The web message event pair follows the two Post methods.
SLOT(WebView, add_WebMessageReceived, 34);
SLOT(WebView, remove_WebMessageReceived, 35);
SLOT(WebView, CallDevToolsProtocolMethod, 36);
SLOT(WebView, get_BrowserProcessId, 37);
SLOT(WebView, get_CanGoBack, 38);
SLOT(WebView, get_CanGoForward, 39);
SLOT(WebView, GoBack, 40);
SLOT(WebView, GoForward, 41);
SLOT(WebView, GetDevToolsProtocolEventReceiver, 42);
SLOT(WebView, Stop, 43);
SLOT(WebView, add_NewWindowRequested, 44);
SLOT(WebView, remove_NewWindowRequested, 45);
SLOT(WebView, add_DocumentTitleChanged, 46);
SLOT(WebView, remove_DocumentTitleChanged, 47);
SLOT(WebView, get_DocumentTitle, 48);
SLOT(WebView, AddHostObjectToScript, 49);
SLOT(WebView, RemoveHostObjectFromScript, 50);
SLOT(WebView, OpenDevToolsWindow, 51);
SLOT(WebView, add_ContainsFullScreenElementChanged, 52);
SLOT(WebView, remove_ContainsFullScreenElementChanged, 53);
SLOT(WebView, get_ContainsFullScreenElement, 54);
// The web resource request event and its filter methods fill four consecutive slots, 55 to 58.
SLOT(WebView, add_WebResourceRequested, 55);
SLOT(WebView, remove_WebResourceRequested, 56);
SLOT(WebView, AddWebResourceRequestedFilter, 57);
SLOT(WebView, RemoveWebResourceRequestedFilter, 58);
SLOT(WebView, add_WindowCloseRequested, 59);
SLOT(WebView, remove_WindowCloseRequested, 60);
// 61 entries end the table at the window-close event pair.
static_assert(sizeof(wv2::WebViewVtbl) == 61 * sizeof(void*));

// The settings table holds only getter and setter pairs after IUnknown.
UNKNOWN_SLOTS(Settings);
SLOT(Settings, get_IsScriptEnabled, 3);
SLOT(Settings, put_IsScriptEnabled, 4);
SLOT(Settings, get_IsWebMessageEnabled, 5);
SLOT(Settings, put_IsWebMessageEnabled, 6);
SLOT(Settings, get_AreDefaultScriptDialogsEnabled, 7);
SLOT(Settings, put_AreDefaultScriptDialogsEnabled, 8);
SLOT(Settings, get_IsStatusBarEnabled, 9);
SLOT(Settings, put_IsStatusBarEnabled, 10);
SLOT(Settings, get_AreDevToolsEnabled, 11);
SLOT(Settings, put_AreDevToolsEnabled, 12);
SLOT(Settings, get_AreDefaultContextMenusEnabled, 13);
SLOT(Settings, put_AreDefaultContextMenusEnabled, 14);
SLOT(Settings, get_AreHostObjectsAllowed, 15);
SLOT(Settings, put_AreHostObjectsAllowed, 16);
SLOT(Settings, get_IsZoomControlEnabled, 17);
SLOT(Settings, put_IsZoomControlEnabled, 18);
SLOT(Settings, get_IsBuiltInErrorPageEnabled, 19);
SLOT(Settings, put_IsBuiltInErrorPageEnabled, 20);
// 21 entries: IUnknown plus nine getter and setter pairs.
static_assert(sizeof(wv2::SettingsVtbl) == 21 * sizeof(void*));

// No size is asserted for this and the following event-argument and request tables, so only the
// slots listed are pinned.
UNKNOWN_SLOTS(WebMessageReceivedEventArgs);
SLOT(WebMessageReceivedEventArgs, get_Source, 3);
SLOT(WebMessageReceivedEventArgs, get_WebMessageAsJson, 4);
SLOT(WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5);

UNKNOWN_SLOTS(WebResourceRequestedEventArgs);
// The request comes before the response accessors in this table.
SLOT(WebResourceRequestedEventArgs, get_Request, 3);
SLOT(WebResourceRequestedEventArgs, get_Response, 4);
SLOT(WebResourceRequestedEventArgs, put_Response, 5);
SLOT(WebResourceRequestedEventArgs, GetDeferral, 6);
SLOT(WebResourceRequestedEventArgs, get_ResourceContext, 7);

UNKNOWN_SLOTS(WebResourceRequest);
// The request table's checks stop at get_Headers, slot 9.
SLOT(WebResourceRequest, get_Uri, 3);
SLOT(WebResourceRequest, put_Uri, 4);
SLOT(WebResourceRequest, get_Method, 5);
SLOT(WebResourceRequest, put_Method, 6);
SLOT(WebResourceRequest, get_Content, 7);
SLOT(WebResourceRequest, put_Content, 8);
SLOT(WebResourceRequest, get_Headers, 9);

UNKNOWN_SLOTS(WebResourceResponse);
// The response table's checks run from get_Content at slot 3 to put_ReasonPhrase at slot 9.
SLOT(WebResourceResponse, get_Content, 3);
SLOT(WebResourceResponse, put_Content, 4);
SLOT(WebResourceResponse, get_Headers, 5);
SLOT(WebResourceResponse, get_StatusCode, 6);
SLOT(WebResourceResponse, put_StatusCode, 7);
SLOT(WebResourceResponse, get_ReasonPhrase, 8);
SLOT(WebResourceResponse, put_ReasonPhrase, 9);

UNKNOWN_SLOTS(NavigationStartingEventArgs);
// Navigation arguments: get_Cancel and put_Cancel are a pair at 7 and 8.
SLOT(NavigationStartingEventArgs, get_Uri, 3);
SLOT(NavigationStartingEventArgs, get_IsUserInitiated, 4);
SLOT(NavigationStartingEventArgs, get_IsRedirected, 5);
SLOT(NavigationStartingEventArgs, get_RequestHeaders, 6);
SLOT(NavigationStartingEventArgs, get_Cancel, 7);
SLOT(NavigationStartingEventArgs, put_Cancel, 8);
SLOT(NavigationStartingEventArgs, get_NavigationId, 9);

UNKNOWN_SLOTS(NewWindowRequestedEventArgs);
SLOT(NewWindowRequestedEventArgs, get_Uri, 3);
// put_NewWindow comes before get_NewWindow here, and put_Handled before get_Handled.
SLOT(NewWindowRequestedEventArgs, put_NewWindow, 4);
SLOT(NewWindowRequestedEventArgs, get_NewWindow, 5);
SLOT(NewWindowRequestedEventArgs, put_Handled, 6);
SLOT(NewWindowRequestedEventArgs, get_Handled, 7);
SLOT(NewWindowRequestedEventArgs, get_IsUserInitiated, 8);
SLOT(NewWindowRequestedEventArgs, GetDeferral, 9);
SLOT(NewWindowRequestedEventArgs, get_WindowFeatures, 10);

UNKNOWN_SLOTS(ScriptDialogOpeningEventArgs);
// Dialog arguments end with GetDeferral at slot 10.
SLOT(ScriptDialogOpeningEventArgs, get_Uri, 3);
SLOT(ScriptDialogOpeningEventArgs, get_Kind, 4);
SLOT(ScriptDialogOpeningEventArgs, get_Message, 5);
SLOT(ScriptDialogOpeningEventArgs, Accept, 6);
SLOT(ScriptDialogOpeningEventArgs, get_DefaultText, 7);
SLOT(ScriptDialogOpeningEventArgs, get_ResultText, 8);
SLOT(ScriptDialogOpeningEventArgs, put_ResultText, 9);
SLOT(ScriptDialogOpeningEventArgs, GetDeferral, 10);

// Handlers: Invoke right after IUnknown's three.
template <class Handler>
constexpr bool invoke_in_slot_3 = offsetof(std::remove_pointer_t<decltype(Handler::v)>, Invoke) ==
                                  3 * sizeof(void*);
// invoke_in_slot_3 reads the vtable type through the pointer member v of each handler and checks
// that Invoke sits at slot 3.
static_assert(invoke_in_slot_3<wv2::EnvironmentCompletedHandler>);
static_assert(invoke_in_slot_3<wv2::ControllerCompletedHandler>);
static_assert(invoke_in_slot_3<wv2::WebMessageReceivedEventHandler>);
static_assert(invoke_in_slot_3<wv2::WebResourceRequestedEventHandler>);
static_assert(invoke_in_slot_3<wv2::NavigationStartingEventHandler>);
static_assert(invoke_in_slot_3<wv2::NewWindowRequestedEventHandler>);
static_assert(invoke_in_slot_3<wv2::ScriptDialogOpeningEventHandler>);
// Each handler declared here gets the same check.
static_assert(invoke_in_slot_3<wv2::AddScriptCompletedHandler>);

// By-value arguments and enumerations keep the sizes the runtime passes.
static_assert(sizeof(RECT) == 16 && sizeof(BOOL) == 4 && sizeof(wv2::Token) == 8);
// Enumerations passed by value must be four bytes wide.
static_assert(sizeof(wv2::WebResourceContext) == 4 && sizeof(wv2::ScriptDialogKind) == 4);
