/*
 * Builds the list of protected keywords from two stored settings and the fixed scan tables, and
 * matches names against it. Text for the user's extras goes through parse_keyword_list both on
 * saving and on loading, so the stored form is normalised before it is compared. A settings error
 * is handed straight back to the caller, never replaced by a partial list.
 */
#include "files/protected_apps.h"

#include <algorithm>

#include "base/unicode_text.h"
#include "scan/tables.h"
#include "storage/database.h"

namespace tavro::files {

namespace {

std::vector<std::string> sorted(auto const& table) {
  std::vector<std::string> out(table.begin(), table.end());
  std::sort(out.begin(), out.end());
  return out;
}

std::string lower(std::string_view s) { return utf8_lower(s); }

}  // namespace

std::vector<std::string> parse_keyword_list(std::string_view text) {
  std::string all(text);
  std::replace(all.begin(), all.end(), ';', ',');
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound is inclusive and a missing comma counts as the end, so the last part is taken and
  // start then passes the size. "Foo; bar,foo" gives "foo" and "bar".
  while (start <= all.size()) {
    const std::size_t comma = std::min(all.find(',', start), all.size());
    std::string part = lower(utf8_trim(std::string_view(all).substr(start, comma - start)));
    if (!part.empty() && std::find(out.begin(), out.end(), part) == out.end()) out.push_back(std::move(part));
    start = comma + 1;
  }
  return out;
}

Result<bool> ProtectedApps::defaults_enabled() const {
  auto v = db_.get_setting("protected_apps_defaults");
  if (!v) return std::unexpected(v.error());
  // Anything except "false", in any letter case, leaves the defaults on, an empty value included.
  return lower(*v) != "false";
}

Result<std::vector<std::string>> ProtectedApps::get_user_extras() const {
  auto v = db_.get_setting("protected_apps_extra");
  if (!v) return std::unexpected(v.error());
  return parse_keyword_list(*v);
}

Result<std::vector<std::string>> ProtectedApps::get_protected_keywords() const {
  auto on = defaults_enabled();
  if (!on) return std::unexpected(on.error());
  auto extras = get_user_extras();
  if (!extras) return std::unexpected(extras.error());
  // The critical table goes in before the switch is looked at, so turning the defaults off cannot
  // remove it.
  std::vector<std::string> out(scan::CRITICAL_PROCESSES.begin(), scan::CRITICAL_PROCESSES.end());
  if (*on) out.insert(out.end(), scan::IT_PATTERN.begin(), scan::IT_PATTERN.end());
  for (std::string& e : *extras)
    if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(std::move(e));
  return out;
}

Result<Json> ProtectedApps::get_config() const {
  auto on = defaults_enabled();
  if (!on) return std::unexpected(on.error());
  auto extras = get_user_extras();
  if (!extras) return std::unexpected(extras.error());
  Json config = Json::object();
  config["critical"] = sorted(scan::CRITICAL_PROCESSES);
  config["defaults"] = sorted(scan::IT_PATTERN);
  config["defaults_on"] = *on;
  config["extras"] = *extras;
  return config;
}

Result<Json> ProtectedApps::set_config(bool defaults_on, const Json& extras) {
  if (auto r = db_.set_setting("protected_apps_defaults", defaults_on ? "true" : "false"); !r)
    return std::unexpected(r.error());
  std::string joined;
  if (extras.is_array()) {
    for (const Json& e : extras) {
      if (!joined.empty()) joined += ',';
      // A non-string element goes in as its JSON text, so 42 becomes "42". An element with a comma
      // inside splits into several keywords, and extras that is no array stores an empty list.
      joined += e.is_string() ? e.get<std::string>() : e.dump();
    }
  }
  std::string stored;
  for (const std::string& k : parse_keyword_list(joined)) stored += (stored.empty() ? "" : ",") + k;
  if (auto r = db_.set_setting("protected_apps_extra", stored); !r) return std::unexpected(r.error());
  return get_config();
}

Result<bool> ProtectedApps::is_protected(std::string_view name) const {
  auto keywords = get_protected_keywords();
  if (!keywords) return std::unexpected(keywords.error());
  const std::string low = lower(name);
  // A plain substring test: "sql" protects "mysqld". Only the name is lower-cased here, so table
  // entries must already be lower case to match.
  return std::any_of(keywords->begin(), keywords->end(),
                     [&](const std::string& k) { return low.find(k) != std::string::npos; });
}

}  // namespace tavro::files
