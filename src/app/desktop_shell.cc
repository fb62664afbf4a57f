/*
 * Ties the main page, the HUD, the tray and the launcher to one facade and decides what closing
 * the main window means. start() makes the main window first, since the web form of the HUD shares
 * its process, and then adds the HUD, the tray and the launcher. Work that may begin on another
 * thread is posted to the desktop loop before it touches a window. The quitting flag, once set,
 * turns later requests to show or minimise the main window into no-ops.
 */
#include "app/desktop_shell.h"

#include <iostream>

#include "base/file_text.h"
#include "launcher/floating_launcher.h"
#include "monitor/hud_api.h"
#include "monitor/hud_system.h"
#include "storage/database.h"
#include "storage/product.h"

namespace tavro::app {

namespace {
constexpr int kHudWidth = 400;
constexpr int kHudHeight = 530;
constexpr int kHudMargin = 16;

platform::WindowSpec hud_window_spec() {
  platform::WindowSpec spec;
  spec.title = monitor::HUD_TITLE;
  spec.width = kHudWidth;
  spec.height = kHudHeight;
  spec.resizable = false;
  spec.background = "#0D1117";
  spec.hidden = true;
  return spec;
}
}  // namespace

DesktopShell::DesktopShell(platform::Desktop& desktop, AgentAPI& api, storage::Database& db, Pages pages,
                           bool test_hooks)
    : desktop_(desktop), api_(api), db_(db), pages_(std::move(pages)), test_hooks_(test_hooks) {}

// The facade holds callbacks that capture this object and a raw pointer to main_push_, so both are
// withdrawn before the members go. After quit_all this merely repeats the clearing; it matters
// when the shell ends without it.
DesktopShell::~DesktopShell() {
  api_.set_main_window_ops(std::nullopt);
  api_.set_window(nullptr);
}

// std::endl flushes, so a program reading the output through a pipe gets each line at once.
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
  // The facade gets a plain pointer; the shell keeps ownership and must clear it before main_push_
  // or the window is destroyed.
  api_.set_window(main_push_.get());
  // Each operation is posted, so a caller need not be on the toolkit thread. The quitting check
  // happens when the task runs, which covers a quit that came in between.
  api_.set_main_window_ops(AgentAPI::MainWindowOps{
      .show_and_restore = [this] { desktop_.post([this] { show_main(); }); },
      .minimize = [this] { desktop_.post([this] { if (main_ && !quitting_) main_->minimize(); }); },
  });

  start_hud();
  start_tray();
  start_launcher();
}


// The HUD draws itself natively: a web view repainting once a second costs more processor time
// than a monitor may. Its polling runs here, once a second while it is on screen.
void DesktopShell::start_hud() {
  // The web HUD is used in two cases: TAVRO_HUD_WEB is exactly "1", or the desktop returns no
  // native view.
  if (api_.environment().get("TAVRO_HUD_WEB").value_or("") != "1") hud_view_ = desktop_.create_hud_view(hud_window_spec());
  if (!hud_view_) {
    start_web_hud();
    return;
  }
  hud_view_ops_ = std::make_unique<HudWindow<platform::HudView>>(desktop_, *hud_view_);
  hud_poll_ = std::make_unique<HudWindowPoll>(
      [this] { return hud_stats(); },
      [this](const platform::HudScene& scene) {
        desktop_.post([this, scene] {
          if (hud_view_) hud_view_->show_scene(scene);
        });
      },
      "/");
  // Placing waits 300 ms after the window shows. The HUD may be hidden again in that time, so
  // place_hud checks visibility before it starts the polling.
  hud_view_->on_shown = [this] {
    hud_view_ops_->note_shown();
    desktop_.post([this] { place_hud(); }, 300);
  };
  hud_view_->on_hidden = [this] {
    hud_view_ops_->note_hidden();
    hud_view_->set_polling(false);
    hud_poll_->stop();
  };
  // Polling stops even when closing is refused and the HUD is merely hidden; the next showing
  // starts it again through place_hud.
  hud_view_->on_closing = [this] {
    hud_view_->set_polling(false);
    hud_poll_->stop();
    return hud_view_ops_->closing_allowed();
  };
  api_.attach_hud(*hud_view_ops_);
  // The window is asked for hidden already; this hides it once more 1.5 s later in case something
  // showed it during start-up.
  desktop_.post(
      [this] {
        hud_view_ops_->hide();
        test_hook("hud hidden at start");
      },
      1500);
}

// Test hook: with TAVRO_TEST_HUD_STATS naming a file, the HUD shows the record in that file
// (read again at every poll) instead of the machine's figures.
Json DesktopShell::hud_stats() {
  if (test_hooks_) {
    if (const auto file = api_.environment().get("TAVRO_TEST_HUD_STATS"); file && !file->empty()) {
      const auto text = read_file_text(*file);
      if (!text) return Json{{"error", "no scripted stats"}};
      // With exceptions turned off, malformed text gives a discarded JSON value instead of
      // throwing in the middle of a poll.
      return Json::parse(*text, nullptr, false);
    }
  }
  return api_.hud_api().get_stats();
}

void DesktopShell::start_web_hud() {
  platform::WindowSpec hud_spec = hud_window_spec();
  hud_spec.html = pages_.hud;
  hud_spec.channel = "tavro_hud";
  // Needs main_ to exist, which is why start() creates the main window before the HUD.
  hud_spec.share_process_with = main_.get();
  hud_ = desktop_.create_window(hud_spec);
  hud_ops_ = std::make_unique<HudWindow<platform::WebWindow>>(desktop_, *hud_);
  connect_window_bridge(
      [this](std::string method, Json args, std::function<void(CallResult)> done) {
        api_.call_hud_async(std::move(method), std::move(args), std::move(done));
      },
      desktop_, *hud_);
  hud_->on_shown = [this] {
    hud_ops_->note_shown();
    desktop_.post([this] { place_hud(); }, 300);
  };
  // Here the page runs its own polling, so it has to be stopped by script; the native HUD stops
  // hud_poll_ instead.
  hud_->on_closing = [this] {
    hud_->eval("_hudPollStop()");
    return hud_ops_->closing_allowed();
  };
  // The HUD system's own closing rule makes closing the HUD only hide it.
  api_.attach_hud(*hud_ops_);
  // Never left showing at start-up.
  desktop_.post([this] { hud_ops_->hide(); }, 1500);
}

void DesktopShell::start_launcher() {
  api_.launcher().attach(&desktop_, [this] { desktop_.post([this] { show_main(); }); });
  // These callbacks touch windows directly, without posting, and so rely on being called on the
  // toolkit thread.
  launcher::LauncherCallbacks callbacks;
  callbacks.open = [this] {
    test_hook("launcher: open");
    show_main();
  };
  callbacks.scan = [this] {
    test_hook("launcher: scan");
    // The scan runs asynchronously and its result is dropped here, so the window comes up without
    // waiting for it.
    api_.call_async("start_scan", Json::array({false}), [](CallResult) {});
    show_main();
  };
  callbacks.quit = [this] {
    test_hook("launcher: quit");
    quit_all();
  };
  callbacks.chat = [this] {
    test_hook("launcher: chat");
    show_main();
    api_._js("showPage", Json("assistant"));
  };
  callbacks.monitor = [this] {
    test_hook("launcher: monitor");
    api_.hud_system().toggle_hud();
  };
  if (test_hooks_) callbacks.note_for_testing = [this](const std::string& note) { test_hook("launcher " + note); };
  launcher_ = api_.launcher().start_launcher(std::move(callbacks));
  test_hook(launcher_ ? "launcher started" : "launcher not started");
}

// The launcher may never have started or may have ended since, so both are checked before it is
// shown.
void DesktopShell::show_launcher() {
  if (launcher_ && launcher_->alive()) launcher_->show();
}

// Last step of showing either HUD: keep it on top, move it to the corner, then start the polling.
// Exactly one of hud_view_ and hud_ is set, and the native one is tested first.
void DesktopShell::place_hud() {
  if (hud_view_) {
    if (!hud_view_->visible()) return;
    monitor::_set_topmost(*hud_view_ops_);
    monitor::_position_top_right(*hud_view_ops_, kHudWidth, kHudHeight, kHudMargin);
    hud_view_->set_polling(true);
    hud_poll_->start();
    return;
  }
  if (!hud_->visible()) return;
  monitor::_set_topmost(*hud_ops_);
  monitor::_position_top_right(*hud_ops_, kHudWidth, kHudHeight, kHudMargin);
  desktop_.post([this] { hud_->eval("_hudPollStart()"); });
}

void DesktopShell::start_tray() {
  auto open_assistant = [this] {
    show_main();
    show_launcher();
    api_._js("showPage", Json("assistant"));
  };
  std::vector<platform::TrayItem> items = {
      {"Open Dovrakel",
       [this] {
         show_main();
         show_launcher();
       }},
      {"Open Assistant", open_assistant},
      {"Quick Chat", open_assistant},
      {"Run Full Scan",
       [this] {
         // An absent scan method is skipped, but the window is still shown.
         if (api_.methods().has("start_scan")) api_.call_async("start_scan", Json::array({false}), [](CallResult) {});
         show_main();
       }},
      {"", {}},
      {"Quit", [this] { quit_all(); }},
  };
  // The copy has to be taken before items is moved into the tray below.
  tray_items_ = items;
  auto tray = desktop_.create_tray(std::string(APP_ID), std::string(APP_ID), "tavro", std::move(items));
  // A missing tray does not stop the program. tray_started_ stays false, and on_main_closing then
  // picks another way to keep the window reachable.
  if (!tray) {
    std::cout << "Tray unavailable: " << tray.error().message << std::endl;
    return;
  }
  tray_started_ = true;
}

void DesktopShell::show_main() {
  if (main_ && !quitting_) main_->restore_and_raise();
}

// The text is captured by value because the caller's string may be gone when the task runs.
// Outside test mode only "show" has an effect, and unknown requests are ignored. A request "tray
// Quit" loses its first five characters and runs the item labelled "Quit".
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
      // Posted rather than called, so the question is put after this handler has returned;
      // report_page does nothing if the item has just quit the program.
      desktop_.post([this] { report_page(); });
    } else if (test_hooks_ && request == "hud-repaints" && hud_view_) {
      test_hook("hud repaints " + hud_view_->repaints_for_testing());
    } else if (test_hooks_ && request == "hud-polls" && hud_poll_) {
      test_hook("hud polls " + std::to_string(hud_poll_->polls()));
    } else if (test_hooks_ && request == "hud-drawn" && hud_view_) {
      test_hook("hud drawn " + hud_view_->drawn_for_testing());
    } else if (test_hooks_ && request == "state") {
      test_hook(std::string("main window ") + (main_ && main_->visible() ? "visible" : "hidden"));
      if (launcher_ && launcher_->has_window())
        test_hook(std::string("launcher ") + (launcher_->window_visible() ? "visible" : "hidden"));
    }
  });
}

void DesktopShell::report_page() {
  if (!main_ || quitting_) return;
  // The script gives no value back. It throws on any page but the assistant, so the success flag
  // alone carries the answer.
  main_->eval("if (document.getElementById('content')?.dataset.page !== 'assistant') throw new Error('elsewhere')",
              [this](bool on_assistant) {
                test_hook(std::string("page ") + (on_assistant ? "assistant" : "not assistant") + ", main window " +
                          (main_->visible() ? "visible" : "hidden"));
              });
}

// Returning false refuses the close, true lets it go on. Only the stored text "true" keeps the
// program running; an absent setting or any other text quits.
bool DesktopShell::on_main_closing() {
  const auto setting = db_.get_setting("tray_on_close");
  if (setting && *setting == "true") {
    const bool launcher_running = launcher_ && launcher_->alive();
    // The launcher can hide along with the window here, because the tray's "Open Dovrakel" brings
    // both back.
    if (tray_started_) {
      main_->hide();
      if (launcher_running) launcher_->hide();
      test_hook("main window hidden to the tray");
    } else if (launcher_running) {
      // Without a tray the launcher is the way back, so it stays.
      main_->hide();
      test_hook("main window hidden, the launcher stays");
    } else {
      // Neither a tray nor a launcher: hiding would leave no way back.
      main_->minimize();
      test_hook("main window minimised");
    }
    return false;
  }
  quit_all();
  return true;
}

// The flag is set first so that a second call, for instance from a close handler, returns at once.
// The facade lets go of its callbacks and push target before the window they refer to is
// destroyed.
void DesktopShell::quit_all() {
  if (quitting_) return;
  quitting_ = true;
  if (launcher_) launcher_->stop();
  if (tray_started_) desktop_.remove_tray();
  api_.set_main_window_ops(std::nullopt);
  api_.set_window(nullptr);
  if (main_) main_->destroy();
  // The hidden HUD window refuses to close and would keep a "last window closed" loop alive,
  // so the loop is ended here explicitly; the process then leaves main().
  desktop_.quit();
}

}  // namespace tavro::app
