#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tavro {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// JSON text with non-ASCII characters written as they are; invalid UTF-8 in a string becomes
// U+FFFD instead of failing. indent < 0 gives the compact form.
std::string to_json_text(const Json& value, int indent = -1);
std::string to_json_text(const OrderedJson& value, int indent = -1);

}  // namespace tavro
