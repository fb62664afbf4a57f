#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tavro::storage {
class Database;
}

namespace tavro::files {

// The live set of keywords that guards processes and files against Tavro's own actions: the
// critical floor (never editable), the shipped IT defaults (unless switched off) and the user's
// extras. Every call reads the settings afresh, so a change holds at once.
class ProtectedApps {
 public:
  explicit ProtectedApps(storage::Database& db) : db_(db) {}

  Result<std::vector<std::string>> get_protected_keywords() const;
  // {critical, defaults, defaults_on, extras}
  Result<Json> get_config() const;
  Result<Json> set_config(bool defaults_on, const Json& extras);
  Result<std::vector<std::string>> get_user_extras() const;
  Result<bool> defaults_enabled() const;
  // True when the lower-cased name contains a keyword of the live set.
  Result<bool> is_protected(std::string_view name) const;

 private:
  storage::Database& db_;
};

// Splits on commas (semicolons count as commas), trims and lower-cases, drops empty parts and
// repeats; the first occurrence keeps its place.
std::vector<std::string> parse_keyword_list(std::string_view text);

}  // namespace tavro::files
