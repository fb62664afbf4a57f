/*
 * Serialises through nlohmann's dump, whose false argument leaves non-ASCII characters unescaped.
 */
#include "base/json.h"

namespace tavro {

std::string to_json_text(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tavro
