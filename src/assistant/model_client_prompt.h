#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavro::assistant {

// One turn of the chat conversation as the dispatcher keeps it.
struct ChatTurn {
  std::string role;  // "user" or "assistant"
  std::string content;
};

inline constexpr std::size_t OLLAMA_HISTORY_TURNS = 8;

inline constexpr std::string_view OLLAMA_SYSTEM_OPENING =
    "You are Dovrakel's built-in assistant. Answer concisely in 2-3 sentences. Only answer questions about this "
    "app, PC health, storage, performance, startup apps, events, and diagnostics. Politely redirect if asked "
    "about unrelated topics.";

struct GenerateOptions {
  double temperature = 0.4;
  int num_predict = 150;
};

// The chat prompt: the fixed opening, the knowledge text, the user facts and the current state,
// then the last OLLAMA_HISTORY_TURNS turns, then the message. Empty facts and context leave out
// their sections; any role other than "user" is written as the assistant's.
std::string build_chat_prompt(std::string_view knowledge, std::string_view facts, std::string_view context,
                              std::span<const ChatTurn> history, std::string_view message);

// The non-streaming generation request, as ASCII JSON (non-ASCII characters as \u escapes).
// Keys in the order model, prompt, stream, options.
std::string build_generate_body(std::string_view model, std::string_view prompt, const GenerateOptions& options);

// The answer in a generation response: its "response" text with surrounding white space removed.
// Absent when the body is not a JSON object with a string "response".
std::optional<std::string> parse_generate_response(std::string_view body);

// The same answer with the name of the model that gave it (absent when the reply has none).
struct GenerateReply {
  std::string response;
  std::optional<std::string> model;
};
std::optional<GenerateReply> parse_generate_reply(std::string_view body);

}  // namespace tavro::assistant
