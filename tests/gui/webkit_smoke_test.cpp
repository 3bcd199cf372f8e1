// A WebKitGTK view loads a page from a custom URI scheme and the page's script reaches native code.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char page[] =
    "<!doctype html><script>window.webkit.messageHandlers.native.postMessage('loaded:' + location.href)"
    "</script>";

// State shared by the test and both callbacks: whichever of message or timeout comes first quits
// the loop, and timed_out tells them apart.
struct Probe {
  GMainLoop* loop = nullptr;
  std::string message;
  bool timed_out = false;
};

// Answers every smoke: request with the same page, whatever its path. The length excludes the
// array's trailing NUL, and no destroy notify is given because the page is static.
void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
  g_object_unref(stream);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  probe->message = text;
  g_free(text);
  g_main_loop_quit(probe->loop);
}

gboolean on_timeout(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->timed_out = true;
  g_main_loop_quit(probe->loop);
  return G_SOURCE_REMOVE;
}

TEST(GuiSmoke, CustomSchemePageReachesNativeCode) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  Probe probe;
  probe.loop = g_main_loop_new(nullptr, FALSE);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "smoke", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The `::native` detail limits this to messages from the handler registered below under the same
  // name, the one the page's script posts to.
  g_signal_connect(content, "script-message-received::native", G_CALLBACK(on_message), &probe);
  ASSERT_TRUE(webkit_user_content_manager_register_script_message_handler(content, "native"));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "smoke://localhost/index.html");

  // Caps the wait at 30 s; the loop runs until a message or this timer quits it.
  guint timer = g_timeout_add_seconds(30, on_timeout, &probe);
  g_main_loop_run(probe.loop);
  // A fired timer already removed itself by returning G_SOURCE_REMOVE, so only a live one is
  // removed here.
  if (!probe.timed_out) g_source_remove(timer);

  gtk_widget_destroy(window);
  g_object_unref(content);
  g_object_unref(context);
  g_main_loop_unref(probe.loop);

  EXPECT_FALSE(probe.timed_out) << "the page's message never arrived";
  // The page prefixes `loaded:` to location.href, so the text shows the script ran on the URI that
  // was loaded.
  EXPECT_EQ(probe.message, "loaded:smoke://localhost/index.html");
}

}  // namespace
