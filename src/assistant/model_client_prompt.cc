/*
 * Builds the text and JSON that go to the model server and reads its JSON answer back. The
 * functions keep no state: the chat prompt is plain text that build_generate_body can wrap into a
 * request, and parse_generate_reply takes the reply apart, giving an absent value for unusable
 * input.
 */
#include "assistant/model_client_prompt.h"

#include "base/json.h"
#include "base/text.h"

namespace tavro::assistant {

std::string build_chat_prompt(std::string_view knowledge, std::string_view facts, std::string_view context,
                              std::span<const ChatTurn> history, std::string_view message) {
  std::string prompt(OLLAMA_SYSTEM_OPENING);
  prompt += "\n\nKNOWLEDGE BASE:\n";
  prompt += knowledge;
  if (!facts.empty()) {
    prompt += "\n\n";
    prompt += facts;
  }
  if (!context.empty()) {
    prompt += "\n\nCURRENT STATE: ";
    prompt += context;
  }
  // With 10 turns the oldest 2 are dropped. The size check is needed because last() with a count
  // above the span's size is undefined.
  if (history.size() > OLLAMA_HISTORY_TURNS) history = history.last(OLLAMA_HISTORY_TURNS);
  for (const ChatTurn& turn : history) {
    prompt += turn.role == "user" ? "\nUser: " : "\nAssistant: ";
    prompt += turn.content;
  }
  prompt += "\n\nUser: ";
  prompt += message;
  prompt += "\nAssistant:";
  return prompt;
}

std::string build_generate_body(std::string_view model, std::string_view prompt, const GenerateOptions& options) {
  Json body;
  body["model"] = model;
  body["prompt"] = prompt;
  // Makes the server send one complete JSON object; a series of objects would not parse as a whole
  // in parse_generate_reply.
  body["stream"] = false;
  body["options"] = Json{{"temperature", options.temperature}, {"num_predict", options.num_predict}};
  // Text from the user may carry broken UTF-8; it must not make the request fail.
  return body.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::optional<std::string> parse_generate_response(std::string_view body) {
  auto reply = parse_generate_reply(body);
  if (!reply) return std::nullopt;
  return std::move(reply->response);
}

std::optional<GenerateReply> parse_generate_reply(std::string_view body) {
  // With exceptions off, broken JSON gives a discarded value, which is no object and so leaves at
  // the next check.
  const Json parsed = Json::parse(body, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto found = parsed.find("response");
  if (found == parsed.end() || !found->is_string()) return std::nullopt;
  GenerateReply reply{std::string(trim(found->get_ref<const std::string&>())), std::nullopt};
  if (const auto model = parsed.find("model"); model != parsed.end() && model->is_string())
    reply.model = model->get<std::string>();
  return reply;
}

}  // namespace tavro::assistant
