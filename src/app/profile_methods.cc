/*
 * Adds bridge methods that describe the installation, open the error log, apply a first-run mode,
 * and save, apply and delete named profiles. Profiles live together as one JSON object in the
 * setting "profiles_json", read and written whole through read_store and write_store. A profile is
 * a snapshot of the settings in PROFILE_KEYS, and "active_profile" holds the name of the one last
 * saved or applied. Expected refusals, such as an unknown name, are answered with "ok" false and a
 * message.
 */
#include "app/profile_methods.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "app/unwrap.h"
#include "assistant/intents_text.h"
#include "base/file_text.h"
#include "base/json.h"
#include "storage/database.h"
#include "storage/product.h"

namespace tavro::app {

namespace fs = std::filesystem;

namespace {

// One choice of the first run and the settings it writes. The values are texts, not booleans,
// because that is the form in which they are stored.
struct FirstRunMode {
  std::string_view name;
  std::string_view ai_enabled;
  std::string_view protected_apps_defaults;
};

// The names must stay in lower case, since the mode that was sent is lowered before it is compared
// with them.
constexpr std::array<FirstRunMode, 3> FIRST_RUN_MODES = {{
    {"work", "true", "true"},
    {"personal", "true", "false"},
    {"minimal", "false", "false"},
}};

bool is_profile_key(std::string_view key) { return std::ranges::find(PROFILE_KEYS, key) != PROFILE_KEYS.end(); }

// The profile store: name -> snapshot. Empty, missing or unreadable text counts as no profiles.
OrderedJson read_store(storage::Database& db) {
  const std::string text = unwrap(db.get_setting("profiles_json"));
  // With exceptions turned off, text that cannot be parsed gives a discarded value, which the next
  // line treats as an empty store.
  OrderedJson store = OrderedJson::parse(text, nullptr, false);
  if (store.is_discarded() || !store.is_object()) return OrderedJson::object();
  return store;
}

void write_store(storage::Database& db, const OrderedJson& store) {
  // Bytes that are not valid UTF-8 are written as the replacement character; with the default
  // handler dump would throw.
  unwrap(db.set_setting("profiles_json", store.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)));
}

// A development run is one started from inside the folder it was built in (a CMake build
// folder has its CMakeCache.txt); an installed or packaged program has none above it.
bool runs_packaged(const fs::path& executable) {
  // With no known path there is nothing to search, and the answer is "not packaged".
  if (executable.empty()) return false;
  std::error_code ec;
  // For /opt/a/bin/x this looks in /opt/a/bin, /opt/a, /opt and then /. A folder that cannot be
  // examined counts as one without the file, and the search goes on upwards.
  for (fs::path dir = executable.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "CMakeCache.txt", ec)) return false;
    // The parent of the root is the root itself, so without this the loop would never end.
    if (dir == dir.parent_path()) break;
  }
  return true;
}

// The version of the compiler that built the program. Clang defines __GNUC__ too, so the first
// branch has to exclude it.
std::string runtime_version() {
#if defined(__GNUC__) && !defined(__clang__)
  return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." + std::to_string(__GNUC_PATCHLEVEL__);
#elif defined(__clang__)
  return std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#else
  return "0.0.0";
#endif
}

}  // namespace

// The handlers keep references to the database, the paths, the environment and the launcher, so
// all four must outlive the method table.
void add_profile_methods(MethodTable& methods, storage::Database& db, const DataPaths& paths,
                         const platform::Environment& env, platform::AppLaunch& launch) {
  methods.add("get_about", {}, [&paths, &env](const MethodArgs&) {
    std::error_code ec;
    // A log that is missing or cannot be measured sets ec, and its size is then reported as 0.
    const auto size = fs::file_size(paths.error_log, ec);
    return Json{{"version", std::string(APP_VERSION)},
                {"base", paths.base.string()},
                {"logs", paths.logs.string()},
                {"reports", paths.reports.string()},
                {"db", paths.database.string()},
                {"error_log", paths.error_log.string()},
                {"error_log_bytes", ec ? 0 : static_cast<std::int64_t>(size)},
                {"frozen", runs_packaged(env.executable())},
                {"runtime", runtime_version()}};
  });

  methods.add("open_error_log", {}, [&paths, &launch](const MethodArgs&) {
    std::error_code ec;
    // A log that does not exist yet is created empty, so that there is a file to open.
    if (!fs::exists(paths.error_log, ec)) {
      fs::create_directories(paths.error_log.parent_path(), ec);
      // The result of creating the folder is not looked at, because a missing folder makes this
      // open fail. Append mode keeps the content if the log has appeared since the check.
      std::ofstream created(paths.error_log, std::ios::app);
      if (!created) return Json{{"ok", false}, {"msg", "Could not create " + paths.error_log.string()}};
    }
    if (auto opened = launch.open_uri(file_uri(paths.error_log)); !opened)
      return Json{{"ok", false}, {"msg", opened.error().message}};
    return Json{{"ok", true}};
  });

  methods.add("get_first_run_mode", {}, [&db](const MethodArgs&) {
    return Json{{"mode", unwrap(db.get_setting("onboarded_mode"))}};
  });

  methods.add("apply_first_run_mode", {{"mode", std::nullopt}}, [&db](const MethodArgs& a) {
    // Blanks around the name and its case do not matter: " Work " selects "work".
    const std::string mode = assistant::unicode_lower(assistant::unicode_trim(a.text(0)));
    const auto found = std::ranges::find(FIRST_RUN_MODES, std::string_view(mode), &FirstRunMode::name);
    // Returns before anything is written, so an unknown mode leaves the settings as they were.
    if (found == FIRST_RUN_MODES.end()) return Json{{"ok", false}, {"msg", "Unknown mode."}};
    Json applied = Json::object();
    applied["ai_enabled"] = std::string(found->ai_enabled);
    applied["protected_apps_defaults"] = std::string(found->protected_apps_defaults);
    applied["onboarded_mode"] = mode;
    // The mode's name is saved together with its settings, and get_first_run_mode reads it back
    // from there.
    unwrap(db.set_settings(applied));
    return Json{{"ok", true}, {"mode", mode}, {"applied", applied}};
  });

  methods.add("list_profiles", {}, [&db](const MethodArgs&) {
    std::vector<std::string> names;
    const OrderedJson store = read_store(db);
    for (const auto& [name, snapshot] : store.items()) names.push_back(name);
    std::ranges::sort(names);  // UTF-8 byte order is code-point order
    return Json{{"profiles", names}, {"active", unwrap(db.get_setting("active_profile"))}};
  });

  methods.add("save_profile", {{"name", std::nullopt}}, [&db](const MethodArgs& a) {
    const std::string raw = a.text(0);
    const std::string name(assistant::unicode_trim(raw));
    // The limit counts code points, not bytes: 40 letters "é" take 80 bytes and are accepted. A
    // name of blanks alone is trimmed to length 0 and refused.
    const std::size_t length = assistant::code_point_count(name);
    if (length == 0 || length > 40) return Json{{"ok", false}, {"msg", "Name must be 1-40 chars."}};
    const auto settings = unwrap(db.get_all_settings());
    OrderedJson snapshot = OrderedJson::object();
    for (const std::string_view key : PROFILE_KEYS) {
      const auto it = settings.find(std::string(key));
      // A setting that is not stored is recorded as empty text, so the snapshot has an entry for
      // each profile key. Applying the profile later writes that empty text.
      snapshot[std::string(key)] = it == settings.end() ? std::string() : it->second;
    }
    OrderedJson store = read_store(db);
    // Saving under an existing name replaces that profile's snapshot without asking.
    store[name] = snapshot;
    write_store(db, store);
    // Set after the store is written, so the active name refers to a profile that is already
    // there.
    unwrap(db.set_setting("active_profile", name));
    return Json{{"ok", true}, {"name", name}, {"snapshot", snapshot}};
  });

  methods.add("apply_profile", {{"name", std::nullopt}}, [&db](const MethodArgs& a) {
    // The name is used exactly as sent, while save_profile stores it trimmed; a name with blanks
    // around it will not match.
    const std::string name = a.text(0);
    const OrderedJson store = read_store(db);
    const auto it = store.find(name);
    // An empty snapshot is treated like a missing profile, so applying it cannot change the active
    // name.
    if (it == store.end() || !it->is_object() || it->empty()) return Json{{"ok", false}, {"msg", "No such profile."}};
    Json applied = Json::object();
    // Entries outside PROFILE_KEYS are skipped, so a stored profile cannot change other settings.
    // Values that are not texts are written as their JSON form: true becomes "true" and 5 becomes
    // "5".
    for (const auto& [key, value] : it->items())
      if (is_profile_key(key)) applied[key] = value.is_string() ? value.get<std::string>() : value.dump();
    applied["active_profile"] = name;
    unwrap(db.set_settings(applied));  // the entries and the active name in one transaction
    // Taken out again so that the answer lists just the profile's own entries.
    applied.erase("active_profile");
    return Json{{"ok", true}, {"applied", applied}};
  });

  methods.add("delete_profile", {{"name", std::nullopt}}, [&db](const MethodArgs& a) {
    const std::string name = a.text(0);
    OrderedJson store = read_store(db);
    if (!store.contains(name)) return Json{{"ok", false}, {"msg", "No such profile."}};
    store.erase(name);
    write_store(db, store);
    // Deleting the active profile clears the active name, but the settings it had applied stay in
    // force.
    if (unwrap(db.get_setting("active_profile")) == name) unwrap(db.set_setting("active_profile", ""));
    return Json{{"ok", true}};
  });
}

}  // namespace tavro::app
