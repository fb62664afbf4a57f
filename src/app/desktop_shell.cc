#include "app/desktop_shell.h"

#include <iostream>

#include "monitor/hud_system.h"
#include "storage/database.h"
#include "storage/product.h"

namespace tavro::app {

namespace {
constexpr int kHudWidth = 400;
constexpr int kHudHeight = 530;
constexpr int kHudMargin = 16;
}  // namespace

DesktopShell::DesktopShell(platform::Desktop& desktop, AgentAPI& api, storage::Database& db, Pages pages,
                           bool test_hooks)
    : desktop_(desktop), api_(api), db_(db), pages_(std::move(pages)), test_hooks_(test_hooks) {}

DesktopShell::~DesktopShell() {
  api_.set_main_window_ops(std::nullopt);
  api_.set_window(nullptr);
}

void DesktopShell::test_hook(const std::string& line) const {
  if (test_hooks_) std::cout << "test-hook: " << line << std::endl;
}

void DesktopShell::start() {
  platform::WindowSpec main_spec;
  main_spec.title = std::string(APP_NAME);
  main_spec.width = 1100;
  main_spec.height = 720;
  main_spec.min_width = 900;
  main_spec.min_height = 580;
  main_spec.resizable = true;
  main_spec.background = "#0B1120";
  main_spec.html = pages_.main;
  main_ = desktop_.create_window(main_spec);
  main_->on_closing = [this] { return on_main_closing(); };
  main_->on_page_ready = [this] { test_hook("main page ready"); };
  main_->on_first_paint = [this] { test_hook("main page painted"); };
  main_->on_back_requested = [this] { main_->reload_page(); };
  // The window icon is set 1 s after the window shows, once the application icon exists.
  connect_window_bridge(
      [this](std::string method, Json args, std::function<void(CallResult)> done) {
        api_.call_async(std::move(method), std::move(args), std::move(done));
      },
      desktop_, *main_,
      [this](const std::string& method, bool delivered) {
        test_hook("reply " + method + (delivered ? " delivered" : " undelivered"));
      });
  main_push_ = std::make_unique<WindowPushTarget>(desktop_, *main_);
  api_.set_window(main_push_.get());
  api_.set_main_window_ops(AgentAPI::MainWindowOps{
      .show_and_restore = [this] { desktop_.post([this] { show_main(); }); },
      .minimize = [this] { desktop_.post([this] { if (main_ && !quitting_) main_->minimize(); }); },
  });

  platform::WindowSpec hud_spec;
  hud_spec.title = "Tavro Monitor";
  hud_spec.width = kHudWidth;
  hud_spec.height = kHudHeight;
  hud_spec.resizable = false;
  hud_spec.background = "#0D1117";
  hud_spec.hidden = true;
  hud_spec.html = pages_.hud;
  hud_spec.channel = "tavro_hud";
  hud_spec.share_process_with = main_.get();
  hud_ = desktop_.create_window(hud_spec);
  hud_ops_ = std::make_unique<HudWindow>(desktop_, *hud_);
  connect_window_bridge(
      [this](std::string method, Json args, std::function<void(CallResult)> done) {
        api_.call_hud_async(std::move(method), std::move(args), std::move(done));
      },
      desktop_, *hud_);
  hud_->on_shown = [this] {
    hud_ops_->note_shown();
    desktop_.post([this] { place_hud(); }, 300);
  };
  hud_->on_closing = [this] {
    hud_->eval("_hudPollStop()");
    return hud_ops_->closing_allowed();
  };
  // The HUD system's own closing rule makes closing the HUD only hide it.
  api_.attach_hud(*hud_ops_);
  // Never left showing at start-up.
  desktop_.post([this] { hud_ops_->hide(); }, 1500);

  start_tray();
}

void DesktopShell::place_hud() {
  if (!hud_->visible()) return;
  monitor::_set_topmost(*hud_ops_);
  monitor::_position_top_right(*hud_ops_, kHudWidth, kHudHeight, kHudMargin);
  desktop_.post([this] { hud_->eval("_hudPollStart()"); });
}

void DesktopShell::start_tray() {
  auto open_assistant = [this] {
    show_main();
    api_._js("showPage", Json("assistant"));
  };
  std::vector<platform::TrayItem> items = {
      {"Open Dovrakel", [this] { show_main(); }},
      {"Open Assistant", open_assistant},
      {"Quick Chat", [this] { api_.quick_chat(); }},
      {"Run Full Scan",
       [this] {
         if (api_.methods().has("start_scan")) api_.call_async("start_scan", Json::array({false}), [](CallResult) {});
         show_main();
       }},
      {"", {}},
      {"Quit", [this] { quit_all(); }},
  };
  tray_items_ = items;
  auto tray = desktop_.create_tray(std::string(APP_ID), std::string(APP_ID), "tavro", std::move(items));
  if (!tray) {
    std::cout << "Tray unavailable: " << tray.error().message << std::endl;
    return;
  }
  tray_started_ = true;
}

void DesktopShell::show_main() {
  if (main_ && !quitting_) main_->restore_and_raise();
}

void DesktopShell::handle_request(const std::string& request) {
  desktop_.post([this, request] {
    if (request == "show") {
      show_main();
      test_hook("shown by a later start");
    } else if (test_hooks_ && request == "close") {
      if (main_) main_->request_close();  // as the window's close button would
    } else if (test_hooks_ && request == "toggle-hud") {
      api_.hud_system().toggle_hud();
    } else if (test_hooks_ && request.starts_with("tray ")) {
      // Runs a tray item as a click on it would, then reports the page the main window shows.
      for (const platform::TrayItem& item : tray_items_)
        if (item.action && item.label == request.substr(5)) item.action();
      desktop_.post([this] { report_page(); });
    } else if (test_hooks_ && request == "state") {
      test_hook(std::string("main window ") + (main_ && main_->visible() ? "visible" : "hidden"));
    }
  });
}

void DesktopShell::report_page() {
  if (!main_ || quitting_) return;
  main_->eval("if (document.getElementById('content')?.dataset.page !== 'assistant') throw new Error('elsewhere')",
              [this](bool on_assistant) {
                test_hook(std::string("page ") + (on_assistant ? "assistant" : "not assistant") + ", main window " +
                          (main_->visible() ? "visible" : "hidden"));
              });
}

bool DesktopShell::on_main_closing() {
  const auto setting = db_.get_setting("tray_on_close");
  if (setting && *setting == "true") {
    main_->hide();  // and the launcher, once there is one
    test_hook("main window hidden to the tray");
    return false;
  }
  quit_all();
  return true;
}

void DesktopShell::quit_all() {
  if (quitting_) return;
  quitting_ = true;
  // The launcher stops first, once there is one.
  if (tray_started_) desktop_.remove_tray();
  api_.set_main_window_ops(std::nullopt);
  api_.set_window(nullptr);
  if (main_) main_->destroy();
  // The hidden HUD window refuses to close and would keep a "last window closed" loop alive,
  // so the loop is ended here explicitly; the process then leaves main().
  desktop_.quit();
}

}  // namespace tavro::app
