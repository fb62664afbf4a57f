#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/hud_view.h"
#include "platform/launcher_surface.h"

namespace tavro::platform {

// A window that shows one self-contained page handed over as text, with a script channel:
// the page posts text messages to the native side, the native side evaluates scripts in it.
struct WindowSpec {
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool resizable = true;
  std::string background = "#000000";  // "#RRGGBB", shown until the page paints
  bool hidden = false;                 // created without showing
  std::string html;
  // The page posts to window.webkit.messageHandlers[channel]; windows that share a process
  // need channels of their own.
  std::string channel = "tavro";
  // Related windows share one web-content process, which saves its memory and start-up.
  class WebWindow* share_process_with = nullptr;
};

// Every operation must run on the toolkit thread (Desktop::post gets there from other threads).
class WebWindow {
 public:
  virtual ~WebWindow() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Shows a hidden or minimised window and brings it to the front.
  virtual void restore_and_raise() = 0;
  // Iconifies the window (to the taskbar or dock).
  virtual void minimize() = 0;
  // Asks the window to close as its close button would (the closing handler decides).
  virtual void request_close() = 0;
  virtual void destroy() = 0;
  virtual bool visible() const = 0;
  virtual bool destroyed() const = 0;
  virtual void set_keep_above(bool above) = 0;
  virtual void move(int x, int y) = 0;
  // Lets the window manager move the window with the pointer, as if its title bar were grabbed.
  virtual void begin_drag() = 0;
  // Evaluates a script once the page has loaded; earlier it is dropped. done (optional) learns
  // whether the script ran without an error.
  virtual void eval(const std::string& script, std::function<void(bool ok)> done = {}) = 0;
  virtual bool page_ready() const = 0;
  // Shows another document (a report file) in place of the page; the document gets a bar with
  // a way back, which raises on_back_requested. Scripts of that document cannot reach the
  // native side.
  virtual void load_address(const std::string& uri) = 0;
  // Shows the page the window was made with again.
  virtual void reload_page() = 0;
  // Asks the user for a folder in a dialog over the window, starting in `start`; done gets the
  // folder, or absent on cancel. Windows that cannot show one answer absent at once.
  virtual void choose_folder(const std::filesystem::path& start,
                             std::function<void(std::optional<std::filesystem::path>)> done) {
    (void)start;
    done(std::nullopt);
  }

  std::function<void(const std::string& message)> on_message;  // text posted by the page
  std::function<void()> on_shown;
  std::function<bool()> on_closing;  // true lets the close proceed; false refuses it
  std::function<void()> on_page_ready;
  std::function<void()> on_first_paint;  // the page's first frame is on the screen
  std::function<void()> on_back_requested;
};

struct TrayItem {
  std::string label;  // empty: a separator
  std::function<void()> action;
};

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The GUI toolkit: windows, tray, and the event loop that owns the main thread.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Connects to the display; fails with the reason when there is none.
  virtual Result<void> open_display() = 0;
  virtual std::unique_ptr<WebWindow> create_window(const WindowSpec& spec) = 0;
  // The HUD's natively drawn window (title, size, background and the hidden flag as `spec` gives them); absent
  // where the desktop has none, and the HUD then shows its page in a web window.
  virtual std::unique_ptr<HudView> create_hud_view(const WindowSpec& /*spec*/) { return nullptr; }
  // The tray icon with its menu; the first item is what a click on the icon runs. Fails with
  // the reason when the desktop has no tray.
  virtual Result<void> create_tray(const std::string& id, const std::string& tooltip, const std::string& icon,
                                   std::vector<TrayItem> items) = 0;
  virtual void remove_tray() = 0;
  // The icon of every window (and the taskbar's), from image files of several sizes; a file
  // that cannot be read is left out.
  virtual void set_default_icon(const std::vector<std::filesystem::path>& images) { (void)images; }
  // The launcher's floating window at (x, y), size x size, shown; absent when the desktop
  // cannot make one. Fails with the reason, such as a session that cannot place windows.
  virtual Result<std::unique_ptr<LauncherSurface>> create_launcher_surface(const std::string& title, int x, int y,
                                                                           int size, LauncherSurface::Events events) {
    (void)title, (void)x, (void)y, (void)size, (void)events;
    return fail("this desktop has no floating windows");
  }
  // Work area of the primary screen.
  virtual ScreenArea screen_area() const = 0;
  // Thread-safe: runs fn on the toolkit thread, after delay_ms when given.
  virtual void post(std::function<void()> fn, unsigned delay_ms = 0) = 0;
  virtual void run() = 0;   // the event loop, until quit
  virtual void quit() = 0;  // ends run()
};

std::unique_ptr<Desktop> make_desktop();

}  // namespace tavro::platform
