#pragma once

#include <optional>
#include <string>
#include <string_view>

// Chat phrasings of the user memory: stated facts, forget targets and the categories of facts.
namespace tavro::assistant {

inline constexpr std::size_t MAX_FACT_CHARS = 200;
inline constexpr std::size_t MIN_BODY_CHARS = 3;
inline constexpr int PROMPT_MAX_ITEMS = 6;
inline constexpr int PROMPT_MAX_CHARS = 400;
inline constexpr double PROMPT_MIN_CONFIDENCE = 0.4;
inline constexpr double EXPLICIT_CONFIDENCE = 0.9;
inline constexpr double OBSERVED_CONFIDENCE = 0.45;
inline constexpr double GAME_INTEREST_CONFIDENCE = 0.5;
inline constexpr double GAME_VERDICT_CONFIDENCE = 0.4;
inline constexpr std::string_view PROMPT_BLOCK_HEADER = "What you know about this user:";

// The first category whose words the fact holds as whole words ("games", "hardware", "apps",
// "habits", "preferences", "role"); absent when none.
std::optional<std::string> categorise(std::string_view fact);

// The fact a chat message states ("remember that I study chemistry" → "user studies chemistry"),
// absent when it states none.
std::optional<std::string> extract_explicit_fact(std::string_view message);
// What a "forget that …" message asks to forget, as a stored fact would read; absent when unclear.
std::optional<std::string> extract_forget_target(std::string_view message);

}  // namespace tavro::assistant
