/*
 * Pins down the exact text sent to the model and the reading of what comes back, without any
 * server. The first two tests compare whole prompts from build_chat_prompt, so a changed line
 * break or heading shows up. The others check the JSON body that wraps a prompt and the answers
 * that parse_generate_response accepts or rejects.
 */
#include "assistant/model_client_prompt.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/json.h"

namespace tavro::assistant {
namespace {

// Held as a std::string so that the expected prompts can be joined to it with +.
const std::string OPENING(OLLAMA_SYSTEM_OPENING);

// Ten turns go in, numbered 0 to 9, and only turns 2 to 9 may come out, oldest first.
TEST(ModelPrompt, CarriesEveryPartInOrderWithTheLastEightTurns) {
  std::vector<ChatTurn> history;
  for (int i = 0; i < 10; ++i) history.push_back({i % 2 == 0 ? "user" : "assistant", "turn " + std::to_string(i)});
  // Turn 7 must therefore still appear as "Assistant: turn 7" in the expected text.
  history[7].role = "system";  // anything but "user" speaks as the assistant

  const std::string prompt = build_chat_prompt("Disk: 120 GB free", "Known facts:\n- plays games",
                                               "Health score 80/100", history, "why is my PC slow?");

  EXPECT_EQ(prompt, OPENING +
                        "\n\nKNOWLEDGE BASE:\nDisk: 120 GB free"
                        "\n\nKnown facts:\n- plays games"
                        "\n\nCURRENT STATE: Health score 80/100"
                        "\nUser: turn 2\nAssistant: turn 3\nUser: turn 4\nAssistant: turn 5"
                        "\nUser: turn 6\nAssistant: turn 7\nUser: turn 8\nAssistant: turn 9"
                        "\n\nUser: why is my PC slow?\nAssistant:");
}

// Empty facts and an empty state vanish together with their heading and line breaks. The knowledge
// heading stays even with nothing under it, and a turn with empty text still gets its "User: "
// line.
TEST(ModelPrompt, LeavesOutEmptySections) {
  struct Case {
    std::string knowledge, facts, context;
    std::vector<ChatTurn> history;
    std::string expected_tail;  // after the opening
  };
  const std::vector<Case> cases = {
      {"", "", "", {}, "\n\nKNOWLEDGE BASE:\n\n\nUser: hi\nAssistant:"},
      {"K", "", "C", {}, "\n\nKNOWLEDGE BASE:\nK\n\nCURRENT STATE: C\n\nUser: hi\nAssistant:"},
      {"K", "F", "", {}, "\n\nKNOWLEDGE BASE:\nK\n\nF\n\nUser: hi\nAssistant:"},
      {"K",
       "",
       "",
       {{"user", ""}, {"assistant", "yes"}},
       "\n\nKNOWLEDGE BASE:\nK\nUser: \nAssistant: yes\n\nUser: hi\nAssistant:"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(build_chat_prompt(c.knowledge, c.facts, c.context, c.history, "hi"), OPENING + c.expected_tail)
        << "case " << i;
  }
}

// The body must be plain ASCII whatever the prompt holds, and bad bytes in the prompt must not
// make building it fail.
TEST(ModelPrompt, GenerateBodyIsAsciiJsonWithKeysInOrder) {
  const std::string body = build_generate_body("qwen2.5:3b", "ディスク \xff ok", {0.4, 150});

  // Read as unsigned char, because with a signed char bytes from 0x80 up would be negative and
  // pass the comparison.
  for (unsigned char byte : body) ASSERT_LT(byte, 0x80) << body;
  EXPECT_NE(body.find("\\u30c7"), std::string::npos) << body;
  const Json parsed = Json::parse(body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  // Sorted keys would put "options" second, so this order holds only while the JSON type keeps
  // keys as they were inserted.
  EXPECT_EQ(keys, (std::vector<std::string>{"model", "prompt", "stream", "options"}));
  EXPECT_EQ(parsed["model"], "qwen2.5:3b");
  EXPECT_EQ(parsed["prompt"], "ディスク \xEF\xBF\xBD ok");  // broken UTF-8 becomes U+FFFD
  EXPECT_EQ(parsed["stream"], false);
  EXPECT_EQ(parsed["options"].dump(), R"({"temperature":0.4,"num_predict":150})");
}

// Separates two outcomes: a response that is a string gives an answer, trimmed and possibly empty,
// while broken JSON, a missing key or another type gives no answer.
TEST(ModelPrompt, ResponseParsing) {
  struct Case {
    std::string body;
    std::optional<std::string> answer;
  };
  const std::vector<Case> cases = {
      {R"({"response":"  It is fine.\n ","done":true})", "It is fine."},
      {R"({"response":" \t\n "})", ""},
      {R"({"response":"\u00e9t\u00e9"})", "été"},
      {"not json", std::nullopt},
      {R"({"response":"cut)", std::nullopt},
      {"", std::nullopt},
      {R"({"response":42})", std::nullopt},
      {R"({"response":null})", std::nullopt},
      {R"({"done":true})", std::nullopt},
      {R"(["response"])", std::nullopt},
      {R"("response")", std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(parse_generate_response(cases[i].body), cases[i].answer) << "case " << i << ": " << cases[i].body;
}

}  // namespace
}  // namespace tavro::assistant
