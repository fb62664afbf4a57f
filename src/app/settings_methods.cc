/*
 * Registers the bridge methods that read and write settings, and one that gives out a notice once.
 * The settings handlers hold the database by reference, so it must outlive them. Values to save
 * pass the writable list, then the rule check, and reach the database in a single call.
 */
#include "app/settings_methods.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "app/settings_rules.h"
#include "app/unwrap.h"
#include "storage/database.h"
#include "storage/product.h"

namespace tavro::app {

void add_settings_methods(MethodTable& methods, storage::Database& db, std::optional<Json> startup_notice) {
  struct NoticeBox {
    std::mutex mutex;
    std::optional<Json> notice;
  };
  // Shared ownership keeps the box alive after this function returns; copies of the handler share
  // the same notice and mutex.
  auto box = std::make_shared<NoticeBox>();
  box->notice = std::move(startup_notice);
  methods.add("take_startup_notice", {}, [box](const MethodArgs&) {
    std::lock_guard lock(box->mutex);
    Json out = box->notice.value_or(Json(nullptr));
    box->notice.reset();
    return out;
  });

  methods.add("get_settings", {}, [&db](const MethodArgs&) {
    Json out = Json::object();
    for (const auto& [key, value] : unwrap(db.get_all_settings())) out[key] = value;
    out["version"] = std::string(APP_VERSION);  // the running version, whatever is stored
    return out;
  });

  methods.add("save_settings", {{"settings", std::nullopt}}, [&db](const MethodArgs& a) {
    Json allowed = Json::object();
    for (const auto& [key, value] : a.object(0).items()) {
      if (std::ranges::find(WRITABLE_SETTINGS, key) == WRITABLE_SETTINGS.end()) continue;
      // One wrong value refuses the whole call: nothing of it is stored.
      if (auto problem = setting_value_problem(key, value)) return Json{{"ok", false}, {"msg", *problem}};
      allowed[key] = value;
    }
    // When every key was dropped, this passes an empty object. A database failure throws.
    unwrap(db.set_settings(allowed));
    return Json{{"ok", true}};
  });
}

}  // namespace tavro::app
