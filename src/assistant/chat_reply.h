#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

// Small builders shared by the chat's handlers.
namespace tavro::assistant {

inline Json chat_reply(std::string_view type, std::string_view content) {
  return Json{{"type", std::string(type)}, {"content", std::string(content)}};
}
inline Json info_reply(std::string_view content) { return chat_reply("info", content); }
inline Json error_reply(std::string_view content) { return chat_reply("error", content); }
inline Json data_reply(std::string_view content) { return chat_reply("data", content); }

// A JSON value as text: strings as they are, numbers in their JSON form.
inline std::string json_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

// "a" + sep + "b" ...
inline void append_line(std::string& out, std::string_view line) {
  out += '\n';
  out += line;
}

}  // namespace tavro::assistant
