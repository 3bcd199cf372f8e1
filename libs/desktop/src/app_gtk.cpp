// The window on Linux: GTK 3 and WebKitGTK 4.1. Everything here runs on the main thread; replies
// and channel traffic reach it through the page's outbox.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <variant>

#include "app_impl.h"
#include "gobject_ptr.h"
#include "page_server.h"
#include "gtk_window.h"
#include "outbox.h"
#include "serve.h"
#include "json/write.h"

namespace embedded {
extern const char bridge_js[];
extern const char forwarder_js[];
}  // namespace embedded

namespace desktop {

namespace {

constexpr char world[] = "vexmoor";  // the isolated script world of the forwarder and the handler

struct Shell;

// Schedules `work` once on the main loop; it owns what it captures until it has run.
void on_main_loop(std::move_only_function<void()> work) {
  using Work = std::move_only_function<void()>;
  // The function lives on the heap until the idle source fires; G_SOURCE_REMOVE makes it run once,
  // and the destroy notify deletes it whether it ran or not.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

// The Window over the GTK toplevel. It records the last size and position seen while the window
// was neither maximized nor fullscreen, so `state` reports the normal placement even of a
// maximized window. `settings` is held by reference and must outlive the handle.
class GtkWindowHandle : public Window {
 public:
  GtkWindowHandle(GtkWindow* window, const WindowSettings& settings)
      : window_(window), settings_(settings), width_(settings.width), height_(settings.height) {
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  }
  std::string label() const override { return settings_.label; }
  std::string title() const override {
    const char* title = gtk_window_get_title(window_);
    return title ? title : "";
  }
  // Asked of GTK each time, unlike `state`, which uses the recorded normal size.
  std::pair<int, int> inner_size() const override {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    return {width, height};
  }
  std::pair<int, int> min_size() const override { return {settings_.min_width, settings_.min_height}; }
  bool visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  void unminimize() override { gtk_window_deiconify(window_); }
  // gtk_window_present would also show a hidden window.
  void focus() override {
    if (visible()) gtk_window_present(window_);
  }

  // Position, size, maximized and fullscreen are the recorded values; visible and decorated are
  // read from GTK.
  WindowState state() const override {
    return {position_, width_, height_, maximized_, visible(), gtk_window_get_decorated(window_) != FALSE, fullscreen_};
  }
  // Setting GTK_WIN_POS_NONE first keeps a centring from the settings from overriding the saved
  // position; with no saved position the centring stays. The normal size is set first, then
  // maximize and fullscreen on top of it.
  void restore(const WindowState& state) override {
    width_ = state.width;
    height_ = state.height;
    gtk_window_set_default_size(window_, state.width, state.height);
    if (state.position) {
      position_ = state.position;
      gtk_window_set_position(window_, GTK_WIN_POS_NONE);
      gtk_window_move(window_, state.position->first, state.position->second);
    }
    gtk_window_set_decorated(window_, state.decorated);
    if (state.maximized) gtk_window_maximize(window_);
    if (state.fullscreen) gtk_window_fullscreen(window_);
  }
  // One rectangle per monitor, its full geometry in display coordinates.
  std::vector<Rect> monitors() const override {
    std::vector<Rect> areas;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkRectangle area;
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
      areas.push_back({area.x, area.y, area.width, area.height});
    }
    return areas;
  }

 private:
  // The normal placement is what the window shows while neither maximized nor fullscreen.
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindowHandle*>(data);
    // GTK's own maximized flag is checked besides the recorded ones; any of them leaves the
    // recorded placement as it was. FALSE lets GTK go on handling the event.
    if (self->maximized_ || self->fullscreen_ || gtk_window_is_maximized(self->window_)) return FALSE;
    int x = 0, y = 0;
    gtk_window_get_position(self->window_, &x, &y);
    gtk_window_get_size(self->window_, &self->width_, &self->height_);
    self->position_ = std::pair{x, y};
    return FALSE;
  }
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkWindowHandle*>(data);
    // Each event carries the whole new state, so both flags are overwritten, not toggled.
    self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }

  GtkWindow* window_;
  const WindowSettings& settings_;
  std::optional<std::pair<int, int>> position_;
  int width_;
  int height_;
  bool maximized_ = false;
  bool fullscreen_ = false;
};

// A page call waiting for its answer: the WebKit reply and the JavaScript context the answer
// string is made in, both referenced until `answer` erases the entry.
struct PendingReply {
  GObjectPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  GObjectPtr<JSCContext> context;
};

// All main-thread state of the one window. `page` is the outbox handed to commands as their page
// link; `replies` maps the call numbers given out by `invoke` to WebKit replies; `waiting` holds
// channel traffic until the page says it is ready.
struct Shell {
  App::Impl& impl;
  PageServer server;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int exit_code = 0;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitUserContentManager> content;
  GtkWidget* window = nullptr;  // owned by GTK; destroyed with the shell
  WebKitWebView* view = nullptr;
  std::unique_ptr<GtkWindowHandle> handle;
  std::shared_ptr<Outbox> page;
  std::map<std::uint64_t, PendingReply> replies;
  std::uint64_t next_call = 1;
  bool page_ready = false;
  bool automated = false;  // driven by WebDriver (see automation_requested)
  bool view_handed = false;  // the automation session has the view
  bool script_running = false;  // a batch is being run by the page
  // Cancelled on destruction so that the callback of an unfinished script evaluation returns
  // without touching the shell.
  GObjectPtr<GCancellable> cancel{g_cancellable_new()};
  std::vector<Outbox::Item> waiting;  // channel traffic held until the page is ready

  explicit Shell(App::Impl& impl) : impl(impl), server(impl.context) {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  // The cancellation comes first so a late `on_script_done` ignores the shell; the outbox is
  // closed before the pending replies and the window go. Destroying the window runs its destroy
  // handler, which clears `window` and `view`.
  ~Shell() {
    g_cancellable_cancel(cancel.get());
    if (page) page->close();
    replies.clear();
    if (window) gtk_widget_destroy(window);
    g_main_loop_unref(loop);
  }

  void deliver(Outbox::Item item) {
    // Replies are answered at once, whether or not the page is ready; messages and end notices
    // queue in order and go only once it is.
    if (auto* reply = std::get_if<Outbox::Reply>(&item)) return answer(*reply);
    waiting.push_back(std::move(item));
    if (page_ready) flush();
  }

  void answer(const Outbox::Reply& reply) {
    auto found = replies.find(reply.call);
    // A call number not in the map is ignored, so a second answer for the same call does nothing.
    if (found == replies.end()) return;
    // The answer is one string whose first character tells the outcome: success with {"a":1}
    // becomes 1{"a":1}, a failure with "boom" becomes 0"boom".
    std::string text = (reply.ok ? "1" : "0") + reply.json;
    // The string is made from the bytes, which stay ours to release.
    GObjectPtr<GBytes, g_bytes_unref> bytes(g_bytes_new(text.data(), text.size()));
    GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(found->second.context.get(), bytes.get()));
    webkit_script_message_reply_return_value(found->second.reply.get(), value.get());
    replies.erase(found);
  }

  // One script call hands every waiting message and end notice to the page, in order. While one
  // is being run, more wait and go with the next, so a busy page gets fewer, larger batches.
  void flush() {
    // Nothing is sent while nothing waits, the view is gone or a batch is still running.
    if (waiting.empty() || !view || script_running) return;
    // Each entry is [channel, index, message JSON as a string], and an end is [channel, -1,
    // count]: two messages on channel 3 and its end give [[3,0,"…"],[3,1,"…"],[3,-1,2]].
    json::Writer batch;
    batch.begin_array();
    for (const auto& item : waiting) {
      batch.begin_array();
      if (const auto* message = std::get_if<Outbox::Message>(&item)) {
        batch.value(message->channel).value(message->index).value(message->json);
      } else if (const auto* end = std::get_if<Outbox::End>(&item)) {
        batch.value(end->channel).value(-1).value(end->count);
      }
      batch.end_array();
    }
    batch.end_array();
    waiting.clear();
    std::string script = "window.__vexmoorDeliver(" + std::move(batch).take() + ")";
    // Set before the evaluation starts and cleared in `on_script_done`, which then sends whatever
    // queued meanwhile.
    script_running = true;
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        cancel.get(), on_script_done, this);
  }

  static void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
    // Only the shell's destructor cancels; any other error still clears `script_running`, so
    // delivery goes on after a failed batch.
    bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error) g_error_free(error);
    if (cancelled) return;  // the shell is gone
    auto* shell = static_cast<Shell*>(data);
    shell->script_running = false;
    shell->flush();
  }

  void on_message(JSCValue* message, WebKitScriptMessageReply* reply);
  void invoke(std::string_view call_text, PendingReply pending);
};

// Empty for a missing or non-string property: a message without "origin" fails the origin check,
// one without "call" hands an empty call text on.
std::string property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(value.get())) return {};
  GCharPtr text(jsc_value_to_string(value.get()));
  return text.get();
}

void Shell::on_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The forwarder stamps its frame's origin; the loaded page must be ours as well, which a
  // navigation the policy let through to another origin would not be.
  std::string origin = property(message, "origin");
  const char* uri = webkit_web_view_get_uri(view);
  // Both the stamped origin and the view's current address must be the server's; a refused call
  // gets an error and never enters `replies`.
  if (origin != server.origin() || !uri || !server.owns(uri)) {
    webkit_script_message_reply_return_error_message(reply, ("calls from " + origin + " are refused").c_str());
    return;
  }
  // The page's ready notice: what waited since the document committed is sent now, and the notice
  // is answered at once with undefined.
  if (jsc_value_object_has_property(message, "ready")) {
    page_ready = true;
    flush();
    GObjectPtr<JSCValue> done(jsc_value_new_undefined(jsc_value_get_context(message)));
    webkit_script_message_reply_return_value(reply, done.get());
    return;
  }
  // Both are referenced so they outlive this signal; the entry releases them once answered.
  PendingReply pending{GObjectPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>(
                           webkit_script_message_reply_ref(reply)),
                       GObjectPtr<JSCContext>(static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(message))))};
  invoke(property(message, "call"), std::move(pending));
}

void Shell::invoke(std::string_view call_text, PendingReply pending) {
  // Call numbers start at 1 and count up per shell; the entry is stored before the call is handed
  // on, and its answer comes back through the outbox to `answer`.
  std::uint64_t call = next_call++;
  replies.emplace(call, std::move(pending));
  serve_page_call(*impl.owner.load(), page, call, call_text);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  static_cast<Shell*>(data)->on_message(message, reply);
  // TRUE tells WebKit the message is taken; its reply is given now or later.
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only a commit, which starts a new document, clears the channel traffic; pending replies are
  // kept.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document: what was queued for the old one's channels has no receiver any more.
  auto* shell = static_cast<Shell*>(data);
  shell->page_ready = false;
  shell->waiting.clear();
}

// Only our own origin may be shown, in the window and in frames; new windows are never opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Response decisions, for a navigation already let through, keep WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view target = uri ? uri : "";
  // about:blank and about:srcdoc bring no content from another origin, so frames showing them
  // pass.
  bool inert = target == "about:blank" || target == "about:srcdoc";
  // New-window actions are always ignored; other navigations pass only to an inert address or the
  // server's own origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      !(inert || static_cast<Shell*>(data)->server.owns(target))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // Every request of the page scheme is answered by the server, whatever its address, with the
  // server's status, type and headers.
  PageServer::Response page = shell->server.respond(webkit_uri_scheme_request_get_uri(request));
  // g_bytes_new copies the body; the stream holds its own reference, so the local one is dropped
  // at once.
  GBytes* body = g_bytes_new(page.body.data(), page.body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  g_bytes_unref(body);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(page.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), page.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), page.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : page.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// alert and confirm as native boxes over the window (WebKit's own are drawn inside the view).
// Prompts and leave-page questions keep WebKit's.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  // FALSE for prompts and leave-page questions lets WebKit show its own.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  auto* shell = static_cast<Shell*>(data);
  bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // Modal over the view's toplevel; the page's text goes in through "%s", so it is never read as a
  // format.
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))),
                                          static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                          webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), shell->impl.context.identity.product_name.c_str());
  // The page waits until the dialog is closed; the main loop goes on meanwhile.
  g_signal_connect_data(
      box, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer held) {
        // Any response closes the box; only OK confirms, so Cancel, Escape or the close button
        // answer a confirm with false.
        auto* script = static_cast<WebKitScriptDialog*>(held);
        if (webkit_script_dialog_get_dialog_type(script) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
          webkit_script_dialog_confirm_set_confirmed(script, response == GTK_RESPONSE_OK);
        }
        // Destroying the box disconnects this handler and runs the destroy notify, which closes
        // the script dialog so the page goes on, and drops the reference taken at connect.
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      webkit_script_dialog_ref(dialog),
      [](gpointer held, GClosure*) {
        auto* script = static_cast<WebKitScriptDialog*>(held);
        webkit_script_dialog_close(script);
        webkit_script_dialog_unref(script);
      },
      G_CONNECT_DEFAULT);
  gtk_widget_show(box);
  // TRUE: WebKit shows no dialog of its own.
  return TRUE;
}

void add_script(WebKitUserContentManager* content, const char* source, const char* world_name) {
  // A null world name injects into the page's main world. Top frame only, at document start, so
  // before the page's own scripts run.
  WebKitUserScript* script =
      world_name ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world_name,
                                                    nullptr, nullptr)
                 : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Only a build with the automation mode (VEXMOOR_AUTOMATION, the end-to-end build) may be driven.
constexpr bool automation_built = DESKTOP_AUTOMATION;

// WebDriver's driver starts the program with the argument the test gives it and announces its
// inspector port in WEBKIT_INSPECTOR_SERVER. WebKit opens an inspector for every
// WEBKIT_INSPECTOR_* address it finds (the remote and the HTTP one), so each of them is removed
// before any WebKit call; an automated run keeps the driver's alone.
bool automation_requested() {
  bool automated = false;
  if constexpr (automation_built) {
    // /proc/self/cmdline holds the arguments each ended by a NUL; starting after the first NUL
    // skips the program name: for "app\0--automation\0" the search starts at 3 and matches the
    // text from 4.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bool flag = false;
    for (std::size_t at = args.find('\0'); at != std::string::npos && at + 1 < args.size();) {
      std::size_t end = args.find('\0', at + 1);
      if (args.compare(at + 1, end - at - 1, "--automation") == 0) flag = true;
      at = end;
    }
    // Automation needs both the flag and the driver's inspector address.
    automated = flag && g_getenv("WEBKIT_INSPECTOR_SERVER");
  }
  // Done in every build; only an automated run keeps WEBKIT_INSPECTOR_SERVER.
  gchar** names = g_listenv();
  for (gchar** name = names; *name; ++name) {
    std::string_view variable = *name;
    if (variable.starts_with("WEBKIT_INSPECTOR") && !(automated && variable == "WEBKIT_INSPECTOR_SERVER")) {
      g_unsetenv(*name);
    }
  }
  g_strfreev(names);
  return automated;
}

// The driver's session end closes the window the way the player would, so the services see it.
void close_window(Shell& shell) {
  // gtk_window_close sends delete-event as a close button would, so `exiting` runs before the
  // window goes.
  if (shell.window) gtk_window_close(GTK_WINDOW(shell.window));
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
                     // The session's one browsing context is the window's view; the launcher opens no others.
                     auto* shell = static_cast<Shell*>(data);
                     // The first request gets the window's view; any later one gets null.
                     if (shell->view_handed) return static_cast<WebKitWebView*>(nullptr);
                     shell->view_handed = true;
                     return shell->view;
                   }),
                   data);
  g_signal_connect(session, "will-close", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
                     // Deferred to the main loop rather than closing from inside the session's
                     // signal.
                     on_main_loop([shell = static_cast<Shell*>(data)] { close_window(*shell); });
                   }),
                   data);
}

void set_icon(GtkWindow* window, const Icon& icon) {
  // Drawn only when the bytes fit the size: 32 x 32 needs 32 * 32 * 4 = 4096 bytes; otherwise the
  // window keeps no icon.
  if (icon.width <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) return;
  // The pixels are not copied; the pixbuf keeps its own reference to these bytes.
  GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  g_bytes_unref(pixels);
  gtk_window_set_icon(window, pixbuf.get());
}

void build_window(Shell& shell) {
  const Context& context = shell.impl.context;
  // Both folders lie under `web_data_dir`, by default the relative path "webview".
  std::string data_dir = (shell.impl.web_data_dir / "data").string();
  std::string cache_dir = (shell.impl.web_data_dir / "cache").string();
  // An automated run keeps no web data, so the player's stays as it was.
  GObjectPtr<WebKitWebsiteDataManager> data(
      shell.automated ? webkit_website_data_manager_new_ephemeral()
                      : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                        "base-cache-directory", cache_dir.c_str(), nullptr));
  shell.context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  if (shell.automated) {
    webkit_web_context_set_automation_allowed(shell.context.get(), TRUE);
    g_signal_connect(shell.context.get(), "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  // The page scheme is served by `serve` and counted as secure, like https.
  webkit_web_context_register_uri_scheme(shell.context.get(), PageServer::scheme, serve, &shell, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(shell.context.get()),
                                                        PageServer::scheme);

  shell.content.reset(webkit_user_content_manager_new());
  // The signal detail matches the handler name registered next; the handler lives in the same
  // isolated world as the forwarder.
  g_signal_connect(shell.content.get(), "script-message-with-reply-received::vexmoor",
                   G_CALLBACK(on_script_message), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(shell.content.get(), "vexmoor", world);
  add_script(shell.content.get(), embedded::forwarder_js, world);
  // The bridge and then each service's page script, in registration order, run in the page's main
  // world.
  add_script(shell.content.get(), embedded::bridge_js, nullptr);
  for (const auto& service : shell.impl.services) {
    if (!service.page_script.empty()) add_script(shell.content.get(), service.page_script.c_str(), nullptr);
  }

  const WindowSettings& settings = context.window;
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  shell.window = GTK_WIDGET(window);
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  // Hints only when some minimum is set; a 0 in one dimension then leaves that dimension without a
  // minimum.
  if (settings.min_width > 0 || settings.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = settings.min_width;
    hints.min_height = settings.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (settings.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorated);
  set_icon(window, context.icon);

  // The view is added to the window below, which then owns it.
  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context.get(),
                                            "user-content-manager", shell.content.get(),
                                            "is-controlled-by-automation", shell.automated, nullptr));
  if (shell.automated) {
    g_signal_connect(shell.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                       close_window(*static_cast<Shell*>(data));
                     }),
                     &shell);
  }
  // `dev_tools` both enables the inspector and decides whether the default context menu may show.
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(shell.view), settings.dev_tools);
  if (!settings.dev_tools) {
    // Returning TRUE keeps the default menu (Back, Reload, ...) from showing.
    g_signal_connect(shell.view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
                                    -> gboolean { return TRUE; }),
                     nullptr);
  }
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  // Native alert and confirm boxes only when a service named "dialog" is registered.
  bool native_dialogs = std::any_of(shell.impl.services.begin(), shell.impl.services.end(),
                                    [](const Service& service) { return service.name == "dialog"; });
  if (native_dialogs) g_signal_connect(shell.view, "script-dialog", G_CALLBACK(on_script_dialog), &shell);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     // Clearing `window` and `view` lets `flush`, `close_window`, `App::window`
                     // and `gtk_main_window` see them gone; quitting the loop ends `run`.
                     auto* shell = static_cast<Shell*>(data);
                     shell->window = nullptr;
                     shell->view = nullptr;
                     g_main_loop_quit(shell->loop);
                   }),
                   &shell);
  // Closing the window ends the application: the services see it while it is still there.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     // Runs the services' exiting hooks while the window still exists; FALSE lets
                     // it close. A later `App::exit` finds them done.
                     static_cast<Shell*>(data)->impl.exiting();
                     return FALSE;
                   }),
                   &shell);
  shell.handle = std::make_unique<GtkWindowHandle>(window, settings);
  // The outbox schedules its work with `on_main_loop` and hands its items here in order; it is
  // closed in the shell's destructor.
  shell.page = std::make_shared<Outbox>(on_main_loop, [&shell](std::vector<Outbox::Item> items) {
    for (auto& item : items) shell.deliver(std::move(item));
  });
  // The services' window hooks run once the window and view exist, before the setup hook and
  // before the window is shown.
  shell.impl.window_created(*shell.handle);
}

// Shown only once the setup hook has succeeded: a failing start shows its box alone.
void show_window(Shell& shell) {
  // A window set invisible stays hidden; the page still loads.
  if (!shell.impl.context.window.visible) return;
  gtk_widget_show_all(shell.window);
  gtk_window_present(GTK_WINDOW(shell.window));
}

}  // namespace

void prepare_command_thread() {}

int App::run() {
  // Before gtk_init_check and any WebKit call, so the inspector variables are gone when WebKit
  // starts.
  bool automated = automation_requested();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("failed to create the window: no display\n", stderr);
    // 101 is the code both for no display and for a failed setup.
    return 101;
  }
  auto shell = std::make_shared<Shell>(*impl_);
  // Kept in the implementation so `exit`, `window` and `gtk_main_window` can reach the shell.
  impl_->shell = shell;
  shell->automated = automated;
  build_window(*shell);
  if (impl_->setup) {
    if (auto ready = impl_->setup(*this); !ready) {
      std::fprintf(stderr, "failed to set up the application: %s\n", ready.error().c_str());
      show_failure(impl_->context.identity.product_name, ready.error());
      // Destroys the shell together with its window, which was never shown.
      impl_->shell.reset();
      return 101;
    }
  }
  show_window(*shell);
  // The start address is the server's origin, "/" and the page, e.g. "{origin}/index.html".
  std::string start = shell->server.origin() + "/" + impl_->context.window.page;
  webkit_web_view_load_uri(shell->view, start.c_str());
  // Runs until the window's destroy handler or `exit` quits the loop.
  g_main_loop_run(shell->loop);
  // Only `exit` sets the code; closing the window leaves 0.
  int code = shell->exit_code;
  impl_->shell.reset();
  // The window's destruction is sent now: no loop turns while the commands finish.
  gdk_display_flush(gdk_display_get_default());
  impl_->finish_commands();
  return code;
}

// Queued on the default main context, so the work runs once on the main thread.
void App::post(std::move_only_function<void()> work) { on_main_loop(std::move(work)); }

void App::exit(int code) {
  // Runs on the main thread; with no shell, before `run` or after it ends, the work does nothing.
  on_main_loop([impl = impl_.get(), code] {
    if (auto* shell = static_cast<Shell*>(impl->shell.get())) {
      shell->exit_code = code;
      impl->exiting();
      g_main_loop_quit(shell->loop);
    }
  });
}

GtkWindow* gtk_main_window(App& app) {
  auto* shell = static_cast<Shell*>(App::impl_of(app).shell.get());
  // Null without a shell or once the window has been destroyed.
  return shell && shell->window ? GTK_WINDOW(shell->window) : nullptr;
}

Window* App::window(std::string_view label) {
  auto* shell = static_cast<Shell*>(impl_->shell.get());
  // Only the configured label names the window; null before `run` and after the window is
  // destroyed.
  if (!shell || !shell->window || label != impl_->context.window.label) return nullptr;
  return shell->handle.get();
}

}  // namespace desktop
