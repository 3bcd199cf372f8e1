#include "x11_windows.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace x11 {

namespace {

struct Target {
  std::string title;
  long pid;
  Kind kind;
  Atom protocols, delete_window, wm_pid, window_type, dialog;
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

// Each matching window at or below `window`; there is no window manager under Xvfb, so the
// toplevels are the root's children.
bool close_titled(Display* display, Window window, const Target& target) {
  bool closed = false;
  char* name = nullptr;
  XWindowAttributes attributes{};
  if (XFetchName(display, window, &name) && name && target.title == name &&
      XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
      owner(display, window, target.wm_pid) == target.pid &&
      (target.kind == Kind::Any || window_type(display, window, target.window_type) == target.dialog)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = target.protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(target.delete_window);
    event.xclient.data.l[1] = CurrentTime;
    closed = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  }
  if (name) XFree(name);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) closed = close_titled(display, children[i], target) || closed;
    if (children) XFree(children);
  }
  return closed;
}

}  // namespace

bool close_windows_titled(const std::string& title, long pid, Kind kind) {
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
                XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False)};
  bool closed = close_titled(display, DefaultRootWindow(display), target);
  XFlush(display);
  XCloseDisplay(display);
  return closed;
}

}  // namespace x11
