#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "app/method_table.h"

#include "base/json.h"
#include "base/result.h"

namespace tavro::app {

// Everything a page sends is read through here, on both transports. The page never sends more
// than a few levels of nesting; a deeper text would overflow the stack of whatever walks the
// value later (copying, writing out, destroying), so it is refused before it is parsed.
inline constexpr std::size_t PAGE_JSON_MAX_BYTES = 8u << 20;
inline constexpr int PAGE_JSON_MAX_DEPTH = 64;

// Runs one call of the page and answers through done (on any thread).
using BridgeCaller = std::function<void(std::string method, Json args, std::function<void(CallResult)> done)>;

// The nesting depth of a JSON text (brackets outside strings); stops counting past `limit`.
int json_nesting_depth(std::string_view text, int limit);

// Parses a text from a page. The error says what is wrong: too large, too deep, or where the
// text stops being JSON (a bad string, an out-of-range number, a syntax error).
Result<Json> parse_page_json(std::string_view text);

// A call as both transports take it: {"method": text, "args": list}, "args" optional. `id` is
// whatever the desktop page sent along (null when absent).
struct PageCall {
  Json id;
  std::string method;
  Json args;
};
Result<PageCall> parse_page_call(std::string_view text);

}  // namespace tavro::app
