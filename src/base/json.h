#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tavro {

// Objects keep their keys in the order they were written: results, records and payloads are
// built in a fixed order, and that order is what the page and the stored files see.
using Json = nlohmann::ordered_json;
using OrderedJson = Json;

// JSON text with non-ASCII characters written as they are; invalid UTF-8 in a string becomes
// U+FFFD instead of failing. indent < 0 gives the compact form.
std::string to_json_text(const Json& value, int indent = -1);

}  // namespace tavro
