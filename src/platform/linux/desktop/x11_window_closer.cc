// Closing windows gracefully through the X server: the window manager is asked with
// _NET_CLOSE_WINDOW when it supports that; without one, the client itself is asked through its
// WM_DELETE_WINDOW protocol, as a window manager would. A window that offers neither is never
// closed: nothing is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <mutex>
#include <system_error>

#include "platform/linux/desktop/desktop_backend.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* NO_X11 = "Can't close windows on this desktop: it lets no other program close its windows.";
constexpr const char* NO_DISPLAY = "Can't close windows: there is no desktop display.";

// One connection per call: calls are rare, and no state is shared with the GTK thread.
class Display_ {
 public:
  Display_() : d_(XOpenDisplay(nullptr)) {}
  ~Display_() {
    if (d_) XCloseDisplay(d_);
  }
  Display* get() const { return d_; }

 private:
  Display* d_;
};

std::vector<unsigned long> long_property(Display* d, Window w, Atom prop, Atom type) {
  std::vector<unsigned long> out;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 65536, False, type, &actual, &format, &count, &after, &data) == Success && data) {
    if (format == 32) {
      const auto* values = reinterpret_cast<unsigned long*>(data);
      out.assign(values, values + count);
    }
    XFree(data);
  }
  return out;
}

bool supports(Display* d, Atom what) {
  const auto list = long_property(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM);
  for (unsigned long a : list)
    if (a == what) return true;
  return false;
}

bool has_delete_protocol(Display* d, Window w) {
  Atom* protocols = nullptr;
  int count = 0;
  bool found = false;
  if (XGetWMProtocols(d, w, &protocols, &count)) {
    const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    for (int i = 0; i < count; ++i) found = found || protocols[i] == del;
    XFree(protocols);
  }
  return found;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a window gone meanwhile is no failure

// Xlib's error handler is one for the whole process. The desktop toolkit installs its own, which
// passes over errors of connections it did not open; without it Xlib's default would end the
// process on the first window that vanished between two requests. So ours goes in only where
// the default is in place, once.
void ignore_errors_unless_handled() {
  static std::once_flag once;
  std::call_once(once, [] {
    const XErrorHandler current = XSetErrorHandler(nullptr);  // puts the default back for a moment
    const XErrorHandler fallback = XSetErrorHandler(current);
    if (current == fallback) XSetErrorHandler(ignore_errors);
  });
}

class X11WindowCloser final : public WindowCloser {
 public:
  explicit X11WindowCloser(const Environment& env) : env_(env) {}

  Result<std::vector<AppWindow>> list_windows() const override {
    Display_ display;
    Display* d = display.get();
    if (!d) return fail(no_display_text());
    ignore_errors_unless_handled();
    const Window root = DefaultRootWindow(d);
    std::vector<unsigned long> clients = long_property(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW);
    if (clients.empty()) {
      // No window manager keeps a list: the root's children are the top-level windows.
      Window r = 0, parent = 0;
      Window* children = nullptr;
      unsigned int n = 0;
      if (XQueryTree(d, root, &r, &parent, &children, &n)) {
        clients.assign(children, children + n);
        if (children) XFree(children);
      }
    }
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    std::vector<AppWindow> out;
    for (unsigned long w : clients) {
      XWindowAttributes attrs{};
      if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable || attrs.override_redirect) continue;
      const auto pid = long_property(d, w, pid_atom, XA_CARDINAL);
      if (pid.empty()) continue;  // a window that does not say whose it is cannot be matched
      std::error_code ec;
      const fs::path image = fs::read_symlink("/proc/" + std::to_string(pid[0]) + "/exe", ec);
      if (ec) continue;  // the process cannot be examined: skipped
      out.push_back(AppWindow{w, static_cast<int>(pid[0]), image});
    }
    return out;
  }

  Result<void> close_window(std::uint64_t id) override {
    Display_ display;
    Display* d = display.get();
    if (!d) return fail(no_display_text());
    ignore_errors_unless_handled();
    const Window w = static_cast<Window>(id);
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d, w, &attrs)) return fail("That window is gone.");
    const Atom net_close = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.format = 32;
    if (supports(d, net_close)) {
      ev.xclient.window = w;
      ev.xclient.message_type = net_close;
      ev.xclient.data.l[0] = CurrentTime;
      ev.xclient.data.l[1] = 2;  // asked for by a pager-like tool on the user's behalf
      XSendEvent(d, DefaultRootWindow(d), False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
    } else if (has_delete_protocol(d, w)) {
      ev.xclient.window = w;
      ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
      ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
      ev.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, w, False, NoEventMask, &ev);
    } else {
      return fail("That window cannot be asked to close.");
    }
    XSync(d, False);
    return {};
  }

 private:
  std::string no_display_text() const {
    const bool wayland = env_.get("WAYLAND_DISPLAY").has_value();
    return wayland ? NO_X11 : NO_DISPLAY;
  }
  const Environment& env_;
};

}  // namespace

std::unique_ptr<WindowCloser> make_x11_window_closer(const Environment& env) {
  return std::make_unique<X11WindowCloser>(env);
}

}  // namespace tavro::platform
