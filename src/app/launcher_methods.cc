// The launcher's bridge methods. Unlike most methods they answer bare values.
#include "app/agent_api.h"
#include "base/json.h"
#include "launcher/floating_launcher.h"
#include "launcher/icon.h"
#include "platform/login_item.h"
#include "scan/scan_service.h"
#include "storage/database.h"

namespace tavro::app {

namespace {

std::string base64(const std::string& bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(digits[(v >> shift) & 63]);
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(digits[(v >> 18) & 63]);
    out.push_back(digits[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace

void AgentAPI::add_launcher_methods() {
  // The page's favicon: the application icon at 32 pixels, as a data address.
  methods_.add("get_app_icon", {}, [](const MethodArgs&) {
    auto png = launcher::encode_png(launcher::draw_icon(32));
    if (!png) throw std::runtime_error(png.error().message);
    return Json("data:image/png;base64," + base64(*png));
  });

  methods_.add("get_launcher_enabled", {}, [this](const MethodArgs&) { return Json(launcher_->is_enabled()); });

  methods_.add("set_launcher_enabled", {{"enabled", std::nullopt}}, [this](const MethodArgs& a) {
    const bool enabled = a.boolean(0);
    launcher_->set_enabled(enabled);
    auto current = launcher_->get_launcher();
    if (enabled && !(current && current->alive())) {
      // A launcher started from the page: Open and Scan bring the main window back; it has no
      // chat or HUD tile action, and Exit only closes the launcher.
      auto show = launcher_->show_main();
      launcher::LauncherCallbacks callbacks;
      callbacks.open = [show] {
        if (show) show();
      };
      callbacks.scan = [this, show] {
        try {
          (void)scans_->start_scan(false);
        } catch (...) {
        }
        if (show) show();
      };
      callbacks.quit = [] {};
      launcher_->start_launcher(std::move(callbacks));
    } else if (!enabled && current) {
      current->stop();
    }
    return Json(true);
  });

  methods_.add("toggle_launcher_visibility", {}, [this](const MethodArgs&) {
    auto current = launcher_->get_launcher();
    if (!current || !current->alive()) return Json("disabled");
    if (current->has_window() && !current->window_visible()) {
      current->show();
      return Json("visible");
    }
    current->hide();
    return Json("hidden");
  });

  // For the Settings section: whether a launcher runs, and why not when it cannot.
  methods_.add("get_launcher_state", {}, [this](const MethodArgs&) {
    auto current = launcher_->get_launcher();
    std::string reason;
    if (!launcher_->attached()) reason = "Tavro runs in browser mode here, without windows of its own on the desktop.";
    else if (current && !current->alive() && !current->failure().empty()) reason = current->failure();
    return Json{{"enabled", launcher_->is_enabled()},
                {"running", current && current->alive()},
                {"visible", current && current->alive() && current->window_visible()},
                {"reason", reason}};
  });

  methods_.add("get_launcher_startup", {}, [this](const MethodArgs&) { return Json(login_item_->enabled()); });

  methods_.add("set_launcher_startup", {{"enabled", std::nullopt}}, [this](const MethodArgs& a) {
    const bool enabled = a.boolean(0);
    (void)services_.db.set_setting("launcher_startup", enabled ? "1" : "0");
    // Failures to write the entry are not reported, as the method always answers true.
    if (enabled) (void)login_item_->enable(services_.platform.env.executable());
    else (void)login_item_->disable();
    return Json(true);
  });

  methods_.add("reset_launcher_position", {}, [this](const MethodArgs&) {
    (void)services_.db.set_setting("launcher_pos", Json{{"x", 50}, {"y", 50}}.dump());
    // A running launcher moves at once, with its transparent margin over the screen's corner.
    if (auto current = launcher_->get_launcher(); current && current->has_window()) current->move_to(-28, -28);
    return Json(true);
  });
}

}  // namespace tavro::app
