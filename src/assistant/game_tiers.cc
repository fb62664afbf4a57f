// Processor and graphics tiers from the names the system gives them.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "assistant/game_names.h"
#include "assistant/regex.h"
#include "base/text.h"

namespace tavro::assistant {

namespace {

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Processor tiers start at 1; the 0 of the graphics scale does not pass through here.
int clamp_tier(int tier) { return std::clamp(tier, 1, 10); }

// A low-power part: a "u" within the four characters after the model number, " u ", or a final "u".
bool u_series(std::string_view low, std::string_view model) {
  // The last occurrence is used, in case the same digits also appear earlier in the name. substr
  // cuts the four characters short at the end of the name.
  const auto at = low.rfind(model);
  if (at != std::string_view::npos && contains(low.substr(at + model.size(), 4), "u")) return true;
  return contains(low, " u ") || low.ends_with('u');
}

// Starts from the family digit and corrects it for generation and low power. For "i5-8250u" that
// is 5, no change for generation 8, and 1 off for the "u", giving 4; "i5-12400" gets 5 + 1 = 6.
// Expects lower-case text, and is absent when no such model number is found.
std::optional<int> intel_core_tier(std::string_view low) {
  static const Regex core(R"(i([3579])[-\s]*([0-9]{3,5}))");
  const auto m = core.find(low);
  if (!m) return std::nullopt;
  const int family = (*(*m)[1])[0] - '0';
  const std::string_view model = *(*m)[2];
  // Five digits, or four that begin with 1, carry a two-digit generation: "12400" is 12 and "1135"
  // is 11, but "8250" is 8.
  const bool two_digit_generation = model.size() == 5 || (model.size() == 4 && model[0] == '1');
  const int generation = two_digit_generation ? (model[0] - '0') * 10 + (model[1] - '0') : model[0] - '0';
  int tier = family;
  if (generation >= 12) tier += 1;
  if (generation <= 7) tier -= 1;
  if (u_series(low, model)) tier -= 1;
  return clamp_tier(tier);
}

// The first digit of the model number serves as the generation: "ryzen 5 5600x" gives 6 + 1 = 7,
// and "ryzen 7 2700" gives 7 - 1 = 6.
std::optional<int> ryzen_tier(std::string_view low) {
  static const Regex ryzen(R"(ryzen\s*([3579])\s*([0-9]{3,4}))");
  const auto m = ryzen.find(low);
  if (!m) return std::nullopt;
  // Indexed by the family digit. The pattern admits only 3, 5, 7 and 9, so the zeros are not
  // reached.
  static constexpr std::array<int, 10> BASE = {0, 0, 0, 4, 0, 6, 0, 7, 0, 9};
  int tier = BASE[static_cast<std::size_t>((*(*m)[1])[0] - '0')];
  const int generation = (*(*m)[2])[0] - '0';
  if (generation >= 5) tier += 1;
  if (generation <= 2) tier -= 1;
  return clamp_tier(tier);
}

// A row of a model-number table: met when the number is at least either threshold.
struct Row {
  int a;
  int b;
  int tier;
};

// The first row met wins, so rows must run from the highest tier down; a low row placed first
// would catch the stronger models too. A model below all the rows gets the fallback.
int row_tier(int model, std::span<const Row> rows, int otherwise) {
  for (const Row& r : rows)
    if (model >= r.a || model >= r.b) return r.tier;
  return otherwise;
}

// The marks have to go before matching: "iris(r) xe" becomes "iris xe", and "rtx(tm) 3060" becomes
// "rtx 3060", which the word tests and patterns can then find.
std::string normalised_adapter(std::string_view name) {
  std::string low = ascii_lower(name);
  // Each mark becomes a space rather than nothing, so the words on either side do not run
  // together. The search resumes at the same place, as the replacement cannot form a new mark
  // there.
  for (const std::string_view mark : {"(r)", "(tm)"})
    for (auto at = low.find(mark); at != std::string::npos; at = low.find(mark, at)) low.replace(at, mark.size(), " ");
  std::string out;
  for (const char c : low) {
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

// Model numbers are tried before brand words because they say more. A blank name and an unknown
// one both get the middling 4.
int _cpu_tier(std::string_view name) {
  const std::string low = ascii_lower(name);
  if (trim(low).empty()) return 4;
  if (auto t = intel_core_tier(low)) return *t;
  if (auto t = ryzen_tier(low)) return *t;
  if (contains(low, "celeron") || contains(low, "atom") || contains(low, "pentium")) return 2;
  if (contains(low, "xeon") || contains(low, "threadripper")) return 8;
  return 4;
}

std::optional<GpuTier> recognised_gpu_tier(std::string_view name) {
  const std::string low = normalised_adapter(name);
  // An empty name is a recognised answer, no adapter, so _gpu_tier reports 0 for it and not the 3
  // of an unknown adapter.
  if (low.empty()) return GpuTier{0, false};
  static constexpr std::array<std::string_view, 10> INTEGRATED = {
      "intel", "iris", "uhd", "hd graphics", "vega 7", "vega 8", "vega 10", "radeon graphics", "amd graphics",
      "radeon vega"};
  // Worked out here but used only after the discrete patterns have failed, so a name that also
  // carries an RTX, GTX or RX number counts as discrete.
  const bool integrated =
      std::any_of(INTEGRATED.begin(), INTEGRATED.end(), [&](std::string_view w) { return contains(low, w); });

  static const Regex nvidia(R"((rtx|gtx)\s*([0-9]{3,4}))");
  if (auto m = nvidia.find(low)) {
    // An RTX 3080 misses the first two rows and meets the third through 3070, giving tier 8.
    static constexpr std::array<Row, 5> RTX = {{{4080, 4080, 10}, {4070, 4070, 9}, {3070, 4060, 8}, {3060, 2070, 7},
                                                 {2060, 3050, 6}}};
    static constexpr std::array<Row, 3> GTX = {{{1660, 1660, 5}, {1060, 1060, 4}, {1050, 1050, 3}}};
    // The pattern allows three or four digits, so the conversion can neither fail nor overflow.
    const int model = std::stoi(std::string(*(*m)[2]));
    if (*(*m)[1] == "rtx") return GpuTier{row_tier(model, RTX, 5), true};
    // A GTX 970 is below all the rows and gets 2; an RTX number below its rows gets 5.
    return GpuTier{row_tier(model, GTX, 2), true};
  }
  static const Regex radeon(R"(rx\s*([0-9]{3,4}))");
  if (auto m = radeon.find(low)) {
    static constexpr std::array<Row, 5> RX = {{{7800, 7800, 10}, {7700, 6800, 9}, {6700, 7600, 8}, {6600, 5700, 7},
                                                {5600, 6500, 6}}};
    // An RX 580 is below all the rows and gets 4.
    return GpuTier{row_tier(std::stoi(std::string(*(*m)[1])), RX, 4), true};
  }
  if (integrated) {
    // Tested first because the general "intel" and "iris" words would otherwise leave it at 2.
    if (contains(low, "iris xe")) return GpuTier{3, false};
    if (contains(low, "uhd") || contains(low, "hd graphics")) return GpuTier{1, false};
    return GpuTier{2, false};
  }
  return std::nullopt;
}

GpuTier _gpu_tier(std::string_view name) { return recognised_gpu_tier(name).value_or(GpuTier{3, false}); }

}  // namespace tavro::assistant
