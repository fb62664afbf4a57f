/*
 * Joins a function name, taken as it stands, and an optional JSON argument into one call.
 */
#include "app/push_target.h"

namespace tavro::app {

std::string push_script(std::string_view function, const std::optional<Json>& argument) {
  std::string script(function);
  script += '(';
  if (argument) script += to_json_text(*argument);
  script += ')';
  return script;
}

}  // namespace tavro::app
