#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/agent_api.h"
#include "app/desktop_bridge.h"
#include "app/hud_window.h"
#include "platform/desktop.h"

namespace tavro::storage {
class Database;
}
namespace tavro::launcher {
class FloatingLauncher;
}

namespace tavro::app {

// The desktop run phase: the main window bound to the facade, the hidden HUD window, the tray,
// close-to-tray and quit-all. Runs on the toolkit thread, except handle_request.
class DesktopShell {
 public:
  struct Pages {
    std::string main;
    std::string hud;
  };

  DesktopShell(platform::Desktop& desktop, AgentAPI& api, storage::Database& db, Pages pages, bool test_hooks);
  ~DesktopShell();
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // Creates the windows and the tray and binds the facade.
  void start();
  // A request from a later start ("show"); any thread.
  void handle_request(const std::string& request);
  // Stops the tray, destroys the main window and ends the event loop.
  void quit_all();

  platform::WebWindow* main_window() { return main_.get(); }
  platform::WebWindow* hud_window() { return hud_.get(); }

 private:
  void show_main();
  void start_tray();
  void start_launcher();
  void show_launcher();
  void place_hud();
  bool on_main_closing();
  void test_hook(const std::string& line) const;
  void report_page();

  platform::Desktop& desktop_;
  AgentAPI& api_;
  storage::Database& db_;
  Pages pages_;
  bool test_hooks_;
  std::unique_ptr<platform::WebWindow> main_;
  std::unique_ptr<platform::WebWindow> hud_;
  std::unique_ptr<WindowPushTarget> main_push_;
  std::unique_ptr<HudWindow> hud_ops_;
  std::vector<platform::TrayItem> tray_items_;  // kept for the test hook, tray or not
  std::shared_ptr<launcher::FloatingLauncher> launcher_;
  bool tray_started_ = false;
  bool quitting_ = false;
};

}  // namespace tavro::app
