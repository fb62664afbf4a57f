// Median time of match_intent per chat message over 1000 varied messages, beside the same table
// matched naively with std::regex (byte-wise ECMAScript, case-insensitive) as the peer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "assistant/intents.h"
#include "assistant/intents_text.h"

namespace {

using tavro::assistant::INTENT_TABLE;

// Messages people type, the ones each row is for and the ones that reach the model.
const char* const SEEDS[] = {
    "go to the dashboard",
    "show me storage",
    "open the system monitor",
    "take me to insights",
    "open the file organizer",
    "show windows events",
    "go to troubleshooting",
    "open settings",
    "open windows settings",
    "hello",
    "thanks!",
    "こんにちは",
    "ありがとう。",
    "remember that I like dark mode",
    "i'm a developer",
    "i play minecraft",
    "forget that i play chess",
    "what do you know about me?",
    "show memory",
    "memory",
    "disk?",
    "why is my disk space low?",
    "cpu usage",
    "ram used",
    "空き容量は？",
    "cpu使用率",
    "open instagram",
    "スキャンして",
    "使い方",
    "run a full scan",
    "start a quick scan",
    "quick scan",
    "scan my pc",
    "stop scanning",
    "how is my pc health",
    "how much space is left",
    "check my memory",
    "what is my processor speed",
    "how long has this pc been running",
    "when was the last reboot",
    "what are the issues you found",
    "list my startup apps",
    "show insights",
    "run diagnostics",
    "clean up temp files",
    "minimize the window",
    "what's new today?",
    "explain this error",
    "why did chrome crash",
    "what can you do?",
    "can my pc run elden ring?",
    "is my laptop good to play fortnite",
    "i'm going to install blender, is it ok?",
    "requirements for cyberpunk 2077",
    "will baldur's gate 3 run on my pc?",
    "find resume.docx",
    "find budget report",
    "find and open budget",
    "show running processes",
    "what is my ip address",
    "show system info",
    "recent files",
    "who am i",
    "list files in documents",
    "explain issue #2",
    "why is my pc so slow",
    "open my downloads folder",
    "close the notepad app",
    "launch firefox",
    "tell me a joke",
    "what is the capital of france",
    "write a haiku about autumn leaves",
    "my computer makes a weird noise when it starts, what could it be",
    "Traceback (most recent call last):\n  File \"main.py\", line 3, in <module>\nKeyError: 'x'",
    "can you recommend a good laptop for video editing under 1000 dollars",
};

// Filler that corpus() puts before or after a seed, so that messages differ in length and script
// while the seed's text stays inside them.
const char* const WORDS[] = {"please",   "now",    "quickly", "my",   "the",    "again", "today",  "for me", "thanks",
                             "computer", "really", "ok",      "これ", "すぐに", "maybe", "folder", "app"};

// Walks the seeds in turn and alters each by a random variant; variant 0 leaves the seed as it is.
// The fixed generator seed and the plain remainders give the same 1000 messages on each run, so
// figures can be compared between runs. An added or reordered rng() call changes the messages that
// come after it.
std::vector<std::string> corpus() {
  std::mt19937 rng(20260314);
  std::vector<std::string> out;
  const std::size_t seeds = std::size(SEEDS);
  for (int i = 0; out.size() < 1000; ++i) {
    std::string m = SEEDS[static_cast<std::size_t>(i) % seeds];
    const unsigned variant = rng() % 6;
    const auto add_word = [&] { m.append(" ").append(WORDS[rng() % std::size(WORDS)]); };
    if (variant == 1) m.insert(0, std::string(WORDS[rng() % std::size(WORDS)]).append(" "));
    if (variant == 2) add_word();
    // Works byte by byte. In the default C locale only ASCII letters change, so the UTF-8 bytes of
    // the Japanese seeds come through intact. The unsigned char parameter keeps the value in the
    // range toupper accepts.
    if (variant == 3) std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::toupper(c); });
    if (variant == 4) m.insert(0, "  ").append("  ?!");
    if (variant == 5) {
      // The count is picked once, from 0 to 11, and each add_word() then takes a further number
      // for its word.
      for (unsigned k = rng() % 12; k > 0; --k) add_word();
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Times a block of calls per message and divides, so that the clock's own resolution weighs little
// on a short call: 20 calls in 60 us count as 3 us. The median is then taken over messages, at
// index 500 of 1000, the upper of the two middle values. The list must not be empty.
template <class F>
double median_us(const std::vector<std::string>& messages, F&& match, int repeats) {
  std::vector<double> per_message;
  per_message.reserve(messages.size());
  for (const std::string& m : messages) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) match(m);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    per_message.push_back(took.count() / repeats);
  }
  std::nth_element(per_message.begin(), per_message.begin() + per_message.size() / 2, per_message.end());
  return per_message[per_message.size() / 2];
}

}  // namespace

int main() {
  const std::vector<std::string> messages = corpus();

  // Compiled once, ahead of the timing, so the peer's figure covers matching and not the building
  // of the expressions.
  std::vector<std::regex> naive;
  for (const auto& row : INTENT_TABLE) {
    std::string p(row.pattern);
    // Writes out the placeholder wherever it occurs; 5 is its length. The replacement does not
    // contain the placeholder, so searching again from the same position comes to an end. The
    // group keeps the alternatives apart from the rest of the pattern and, being non-capturing,
    // leaves capture numbers unchanged.
    for (auto at = p.find("%NAV%"); at != std::string::npos; at = p.find("%NAV%", at)) {
      p.replace(at, 5, "(?:go to|navigate to|take me to|open|show)");
    }
    // A pattern that std::regex cannot parse throws here and ends the run before anything is
    // timed.
    naive.emplace_back(p, std::regex::ECMAScript | std::regex::icase);
  }
  std::size_t matched = 0;
  std::size_t naive_matched = 0;
  for (const std::string& m : messages) matched += tavro::assistant::match_intent(m).has_value();
  // Lower-casing and trimming happen inside the timed call, so they count towards the peer. Rows
  // are tried in table order up to the first hit; a message that matches nothing pays for every
  // pattern.
  const auto naive_match = [&](const std::string& m) {
    const std::string low(tavro::assistant::unicode_trim(tavro::assistant::unicode_lower(m)));
    for (const std::regex& r : naive) {
      if (std::regex_search(low, r)) return true;
    }
    return false;
  };
  for (const std::string& m : messages) naive_matched += naive_match(m);

  // The two sides use different repeat counts, 20 and 3, yet stay comparable because median_us
  // reports the time of one call.
  const double ours = median_us(
      messages, [](const std::string& m) { return tavro::assistant::match_intent(m); }, 20);
  const double peer = median_us(messages, naive_match, 3);
  std::printf("messages: %zu (matched: %zu; std::regex peer matched: %zu)\n", messages.size(), matched, naive_matched);
  std::printf("match_intent median: %.2f us per message (limit 50 us)\n", ours);
  std::printf("std::regex peer median: %.2f us per message; ratio peer/ours: %.1fx\n", peer, peer / ours);
  // Only the 50 us limit decides the exit status; the peer's time and the two match counts are
  // just printed.
  return ours < 50.0 ? 0 : 1;
}
