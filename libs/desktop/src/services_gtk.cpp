// The services on Linux: handlers started with GLib's spawn (no shell), GTK dialogs and
// clipboard, and the program started again from its executable's path.
#include <gio/gio.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "base/io_error.h"
#include "gobject_ptr.h"
#include "gtk_window.h"
#include "platform_services.h"

// Passed to posix_spawn so that the new process gets this process's environment.
extern char** environ;

namespace desktop::platform {

namespace {

// How long a started handler may run before the call counts as done: xdg-open may stay in the
// foreground with the browser it started.
constexpr guint handler_grace_ms = 3000;

// Runs `program` with `args` (no shell); `done` gets its exit status, or success once it has run
// for `handler_grace_ms`.
void spawn_handler(std::vector<std::string> argv_texts, Done done) {
  std::vector<char*> argv;
  for (auto& a : argv_texts) argv.push_back(a.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  // The PATH search finds xdg-open, and the child is not reaped so that the child watch can read
  // its status. Its stdin and stdout go to /dev/null, and stderr is shared with this process.
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL),
                     nullptr, nullptr, &pid, &error)) {
    std::string text = "failed to start " + argv_texts[0] + ": " + error->message;
    g_error_free(error);
    return done(std::unexpected(text));
  }
  // The process exit and the grace timer both call finish; the first one answers `done`, and the
  // second finds it empty and does nothing.
  struct Watch {
    Done done;
    std::string program;
    void finish(std::expected<void, std::string> result) {
      if (done) std::exchange(done, nullptr)(std::move(result));
    }
  };
  // One heap shared_ptr for each GLib callback, each deleted by the callback that receives it, so
  // the Watch lives until both have run.
  auto* watch = new std::shared_ptr<Watch>(std::make_shared<Watch>(Watch{std::move(done), argv_texts[0]}));
  auto* timer_ref = new std::shared_ptr<Watch>(*watch);
  g_child_watch_add(pid, [](GPid child, gint status, gpointer data) {
    auto* watch = static_cast<std::shared_ptr<Watch>*>(data);
    GError* failed = nullptr;
    // A non-zero exit is reported only if it comes within the grace period; afterwards the call
    // has already succeeded.
    if (g_spawn_check_wait_status(status, &failed)) {
      (*watch)->finish({});
    } else {
      (*watch)->finish(std::unexpected((*watch)->program + " failed: " + failed->message));
      g_error_free(failed);
    }
    g_spawn_close_pid(child);
    delete watch;
  }, watch);
  g_timeout_add(handler_grace_ms, [](gpointer data) -> gboolean {
    auto* watch = static_cast<std::shared_ptr<Watch>*>(data);
    (*watch)->finish({});
    delete watch;
    // Runs once.
    return G_SOURCE_REMOVE;
  }, timer_ref);
}

std::string file_uri(const std::filesystem::path& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  // Empty when the path cannot be turned into a file URI.
  return uri ? uri.get() : "";
}

// Looks the label up in GTK's own translation domain, so the buttons read as in GTK's other
// dialogs.
const char* gtk_text(const char* text) { return g_dgettext("gtk30", text); }

}  // namespace

void open_address(const std::string& address, Done done) {
  // "--" is not needed: the address starts with its scheme, never with "-".
  spawn_handler({"xdg-open", address}, std::move(done));
}

void reveal(const std::filesystem::path& path, Done done) {
  // The file manager's own "show this item" where it offers one, else its folder opened.
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  // Without a session bus, the error is dropped and the folder is opened instead.
  if (error) g_error_free(error);
  // A folder is shown as itself; a file falls back to its containing folder.
  std::filesystem::path folder = std::filesystem::is_directory(path) ? path : path.parent_path();
  if (!bus) return spawn_handler({"xdg-open", file_uri(folder)}, std::move(done));
  struct Pending {
    Done done;
    std::filesystem::path folder;
  };
  // The null-terminated array that "^as" reads, holding the single URI of the item.
  const char* items[] = {nullptr, nullptr};
  std::string uri = file_uri(path);
  items[0] = uri.c_str();
  // The call times out after 2000 ms; a timeout fails like any other D-Bus error and takes the
  // xdg-open fallback.
  g_dbus_connection_call(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Owned from here on, so Pending is freed on both paths.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* failed = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failed);
        if (answer) {
          g_variant_unref(answer);
          return pending->done({});
        }
        g_error_free(failed);
        spawn_handler({"xdg-open", file_uri(pending->folder)}, std::move(pending->done));
      },
      new Pending{std::move(done), folder});
}

void show_message(App& app, MessageRequest box, Done done) {
  GtkMessageType type = box.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                        : box.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                         : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(gtk_main_window(app), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_OK, "%s", box.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
  // `done` lives on the heap with the signal. The response answers it once and clears it. The
  // destroy notifier answers it only if it is still set, and then frees it.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint, gpointer data) {
        auto* pending = static_cast<Done*>(data);
        if (*pending) std::exchange(*pending, nullptr)({});
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      new Done(std::move(done)),
      [](gpointer data, GClosure*) {
        auto* pending = static_cast<Done*>(data);
        if (*pending) (*pending)({});  // destroyed with the window: dismissed all the same
        delete pending;
      },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
}

void choose_path(App& app, PathDialog request, PathDone done) {
  using Mode = PathDialog::Mode;
  GtkFileChooserAction action = request.mode == Mode::Save         ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.mode == Mode::OpenFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                   : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = request.mode == Mode::Save ? "_Save" : request.mode == Mode::OpenFolder ? "_Select" : "_Open";
  // An empty title gives GTK no title.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.empty() ? nullptr : request.title.c_str(),
                                                  gtk_main_window(app), action, gtk_text("_Cancel"),
                                                  GTK_RESPONSE_CANCEL, gtk_text(accept), GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Only local files, so that a file name can be read back.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (request.mode == Mode::Save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // A start that does not exist is no error: the dialog opens where it can.
  std::error_code ignored;
  const std::filesystem::path& start = request.start;
  // A folder opens the dialog there. For a save, a non-folder start opens its parent if that
  // exists and fills in its name: "/home/u/notes.txt" gives the folder "/home/u" and the name
  // "notes.txt". For an open, an existing file is preselected.
  if (!start.empty() && std::filesystem::is_directory(start, ignored)) {
    gtk_file_chooser_set_current_folder(chooser, start.c_str());
  } else if (!start.empty() && request.mode == Mode::Save) {
    if (std::filesystem::is_directory(start.parent_path(), ignored)) {
      gtk_file_chooser_set_current_folder(chooser, start.parent_path().c_str());
    }
    gtk_file_chooser_set_current_name(chooser, start.filename().c_str());
  } else if (!start.empty() && std::filesystem::exists(start, ignored)) {
    gtk_file_chooser_set_filename(chooser, start.c_str());
  }
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        auto* pending = static_cast<PathDone*>(data);
        std::optional<std::string> chosen;
        // Only Accept yields a path. Cancel, closing the dialog or a missing file name all give
        // nullopt, which means cancelled.
        if (response == GTK_RESPONSE_ACCEPT) {
          GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self)));
          if (name) chosen = name.get();
        }
        if (*pending) std::exchange(*pending, nullptr)(std::move(chosen));
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      new PathDone(std::move(done)),
      [](gpointer data, GClosure*) {
        auto* pending = static_cast<PathDone*>(data);
        // Destroyed before any response: treated as cancelled.
        if (*pending) (*pending)(std::optional<std::string>());
        delete pending;
      },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
}

std::expected<void, std::string> write_clipboard(App& app, const std::string& text) {
  GtkWindow* window = gtk_main_window(app);
  // The clipboard belongs to the window's display, so it cannot be reached before there is a
  // window.
  if (!window) return std::unexpected("the clipboard needs the window");
  GtkClipboard* board = gtk_clipboard_get_for_display(gtk_widget_get_display(GTK_WIDGET(window)), GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_store(board);  // kept by the clipboard manager, where there is one, after we exit
  return {};
}

// The executable's path, read when the program is loaded: once a self-update has renamed a new
// file over it, /proc/self/exe names the old, deleted file instead.
const std::string executable_path = [] {
  std::error_code ignored;
  // On failure this is empty, and relaunch then falls back to /proc/self/exe.
  return std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}();

std::expected<void, std::string> relaunch(const std::vector<std::string>& args) {
  // With no command line there is no argv[0] to pass.
  if (args.empty()) return std::unexpected("no command line to start again");
  // A copy, because posix_spawn takes non-const char pointers.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // By its path, not argv[0], which may be relative or found through PATH.
  const char* file = executable_path.empty() ? "/proc/self/exe" : executable_path.c_str();
  // posix_spawn returns its error number rather than setting errno.
  if (int error = posix_spawn(&pid, file, nullptr, nullptr, argv.data(), environ); error != 0) {
    return std::unexpected("failed to start " + args[0] + ": " + base::to_string(base::IoError::from_os(error)));
  }
  return {};
}

}  // namespace desktop::platform

namespace desktop {

void show_failure(const std::string& title, const std::string& text) {
  // Usable without the app: it starts GTK itself and shows nothing when no display can be opened.
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  // Blocks until the box is dismissed. Pending events are then drained so that the box has left
  // the screen before this returns.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace desktop
