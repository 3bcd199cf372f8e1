#include "x11_windows.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <functional>

namespace x11 {

namespace {

struct Target {
  std::string title;
  long pid;
  Kind kind;
  Atom protocols, delete_window, wm_pid, window_type, dialog, normal;
};

// The first _NET_WM_WINDOW_TYPE of `window`; 0 when it says none.
Atom window_type(Display* display, Window window, Atom property) {
  Atom type = 0, first = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data && count >= 1 && format == 32) {
    first = *reinterpret_cast<Atom*>(data);
  }
  if (data) XFree(data);
  return first;
}

// The process that owns `window`, as it says in _NET_WM_PID; 0 when it does not say.
long owner(Display* display, Window window, Atom wm_pid) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

bool matches(Display* display, Window window, const Target& target) {
  char* name = nullptr;
  XWindowAttributes attributes{};
  bool match = XFetchName(display, window, &name) && name && target.title == name &&
               XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
               owner(display, window, target.wm_pid) == target.pid;
  if (name) XFree(name);
  if (!match || target.kind == Kind::Any) return match;
  return window_type(display, window, target.window_type) ==
         (target.kind == Kind::Dialog ? target.dialog : target.normal);
}

// `act` on each matching window at or below `window`; whether it was true for one. There is no
// window manager under Xvfb, so the toplevels are the root's children.
bool each_titled(Display* display, Window window, const Target& target,
                 const std::function<bool(Window)>& act) {
  bool done = matches(display, window, target) && act(window);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) done = each_titled(display, children[i], target, act) || done;
    if (children) XFree(children);
  }
  return done;
}

// Each matching window in the tree of `display`'s root, `act` on it.
bool on_display(const std::string& title, long pid, Kind kind,
                const std::function<bool(Display*, const Target&, Window)>& act) {
  // Other programs' windows come and go while the tree is walked: a window that went is passed
  // over, not fatal as Xlib's own handler would have it.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Target target{title,
                pid,
                kind,
                XInternAtom(display, "WM_PROTOCOLS", False),
                XInternAtom(display, "WM_DELETE_WINDOW", False),
                XInternAtom(display, "_NET_WM_PID", False),
                XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False),
                XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False)};
  bool done = each_titled(display, DefaultRootWindow(display), target,
                          [&](Window window) { return act(display, target, window); });
  XFlush(display);
  XCloseDisplay(display);
  return done;
}

}  // namespace

bool close_windows_titled(const std::string& title, long pid, Kind kind) {
  return on_display(title, pid, kind, [](Display* display, const Target& target, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = target.protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(target.delete_window);
    event.xclient.data.l[1] = CurrentTime;
    return XSendEvent(display, window, False, NoEventMask, &event) != 0;
  });
}

bool shows_window_titled(const std::string& title, long pid, Kind kind) {
  return on_display(title, pid, kind, [](Display*, const Target&, Window) { return true; });
}

}  // namespace x11
