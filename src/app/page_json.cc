/*
 * Turns text from a page into JSON values and calls, refusing bad input with a message.
 * parse_page_call relies on parse_page_json, which checks the size, then the nesting, and parses
 * last. The order matters: the size limit bounds the depth scan, and the depth scan protects the
 * parser and later users of the value.
 */
#include "app/page_json.h"

#include <string>

namespace tavro::app {

// Walks the text once, without recursion and without judging whether it is valid JSON. For
// [{"a":"]["}] the result is 2, because the brackets inside the string are skipped.
int json_nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // At this point the result is limit + 1, which is enough for the caller to refuse the text.
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      // Stray closing brackets must not take the depth below zero, or they would hide the same
      // number of opening ones that follow.
      if (depth > 0) --depth;
    }
  }
  return deepest;
}

Result<Json> parse_page_json(std::string_view text) {
  if (text.size() > PAGE_JSON_MAX_BYTES)
    return fail("The message is too large (" + std::to_string(text.size()) + " bytes; at most " +
                std::to_string(PAGE_JSON_MAX_BYTES) + ")");
  if (json_nesting_depth(text, PAGE_JSON_MAX_DEPTH) > PAGE_JSON_MAX_DEPTH)
    return fail("The message is nested too deeply (at most " + std::to_string(PAGE_JSON_MAX_DEPTH) + " levels)");
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 9: ..." without the tag.
    std::string what = e.what();
    if (const auto tag_end = what.find("] "); what.starts_with("[json.exception") && tag_end != std::string::npos)
      what.erase(0, tag_end + 2);
    return fail("The message is not valid JSON: " + what);
  }
}

Result<PageCall> parse_page_call(std::string_view text) {
  auto parsed = parse_page_json(text);
  if (!parsed) return std::unexpected(parsed.error());
  Json& body = *parsed;
  if (!body.is_object()) return fail("A call is {\"method\": text, \"args\": list}, not " + std::string(body.type_name()));
  PageCall call;
  // The parts can be moved out because the parsed body is local to this function.
  if (const auto id = body.find("id"); id != body.end()) call.id = std::move(*id);
  const auto method = body.find("method");
  if (method == body.end() || !method->is_string()) return fail("A call needs a method name (\"method\": text)");
  call.method = method->get<std::string>();
  const auto args = body.find("args");
  // The type of "args" is not checked here; MethodTable::call refuses what is neither a list nor
  // null.
  call.args = args == body.end() ? Json::array() : std::move(*args);
  return call;
}

}  // namespace tavro::app
