/*
 * Compares a PC with a catalogue entry and words the outcome. A query is resolved to a catalogue
 * key, the specs are checked part by part, and the result is a JSON object that summary_text can
 * turn into a chat message. Specs come from the caller or from get_pc_specs, which mixes live
 * memory and disk figures with cached processor and graphics facts. The cache is the only shared
 * state and is touched only under the mutex. The check and the summary are plain functions of
 * their arguments.
 */
#include "assistant/game_advisor.h"

#include <cctype>
#include <utility>
#include <vector>

#include "base/rounding.h"

namespace tavro::assistant {

namespace {

// Bytes in one GiB (2 to the 30th), so the "GB" figures are binary: 17,000,000,000 bytes is 15.8,
// which rounds to 16.
constexpr double GIB = 1073741824.0;

// Returns a pointer into the catalogue itself, not a copy, or null when no key is equal.
const CatalogueEntry* entry_for(std::string_view key) {
  for (const CatalogueEntry& e : KNOWN_APPS)
    if (e.key == key) return &e;
  return nullptr;
}

Json req_json(const Requirement& r) {
  return Json{{"cpu_tier", r.cpu_tier}, {"ram_gb", r.ram_gb},   {"gpu_tier", r.gpu_tier},
              {"gpu_required", r.gpu_required}, {"disk_gb", r.disk_gb}, {"kind", std::string(r.kind)}};
}

std::string or_default(const std::string& text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : text;
}

// "baldur's gate 3" → "Baldur'S Gate 3": a letter after anything but a letter starts a word.
std::string title_case(std::string_view key) {
  std::string out;
  bool after_letter = false;
  for (const char c : key) {
    // The cast matters because passing a negative char to the ctype functions is undefined. In the
    // default C locale, bytes of non-ASCII letters are copied unchanged and count as word breaks.
    const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
    out += letter ? static_cast<char>(after_letter ? std::tolower(static_cast<unsigned char>(c))
                                                   : std::toupper(static_cast<unsigned char>(c)))
                  : c;
    after_letter = letter;
  }
  return out;
}

// A missing key, an index past the end and an entry that is not a string all give an empty string,
// so callers can ask for items without checking the length.
std::string text_list_item(const Json& result, const char* key, std::size_t i) {
  const Json list = result.value(key, Json::array());
  return i < list.size() && list[i].is_string() ? list[i].get<std::string>() : std::string();
}

}  // namespace

// summary_text reads these keys back by name, so a renamed key there would quietly fall to its
// default.
Json specs_json(const PcSpecs& s) {
  return Json{{"cpu_name", s.cpu_name},         {"cpu_cores", s.cpu_cores}, {"cpu_tier", s.cpu_tier},
              {"gpu_name", s.gpu_name},         {"gpu_tier", s.gpu_tier},   {"gpu_discrete", s.gpu_discrete},
              {"ram_gb", s.ram_gb},             {"disk_free_gb", s.disk_free_gb},
              {"disk_total_gb", s.disk_total_gb}};
}

// Forcing skips only the cache lookup; the fresh reading is still stored. The time is taken before
// the hardware is read, so the age of an entry includes the reading itself. A memory or disk probe
// that gives nothing leaves its figures at 0.
PcSpecs GameAdvisor::get_pc_specs(bool force) {
  const auto now = clock_.steady_now();
  PcSpecs specs;
  // Memory and disk are cheap and change: always read live.
  if (auto bytes = probe_.installed_memory()) specs.ram_gb = static_cast<int>(round_whole(double(*bytes) / GIB));
  if (auto disk = probe_.disk_usage(probe_.system_drive())) {
    specs.disk_free_gb = static_cast<int>(round_whole(double(disk->free_bytes) / GIB));
    specs.disk_total_gb = static_cast<int>(round_whole(double(disk->total_bytes) / GIB));
  }
  {
    std::lock_guard lock(mutex_);
    // An entry 299 seconds old is used, one of 300 seconds is read again.
    if (!force && cache_ && now - cache_->read_at < SPECS_TTL) {
      // Copied field by field because the stored specs also hold the memory and disk figures of
      // the earlier read. Assigning the whole struct would overwrite the live ones.
      const PcSpecs& c = cache_->specs;
      specs.cpu_name = c.cpu_name;
      specs.cpu_cores = c.cpu_cores;
      specs.cpu_tier = c.cpu_tier;
      specs.gpu_name = c.gpu_name;
      specs.gpu_tier = c.gpu_tier;
      specs.gpu_discrete = c.gpu_discrete;
      return specs;
    }
  }

  // The machine is read outside the lock; two overlapping misses both read, the later store wins.
  const platform::HardwareFacts facts = hardware_.read_hardware_facts();
  specs.cpu_name = facts.cpu_name;
  // A core count of zero or less falls back to the metrics source, and to 0 if that has none
  // either.
  specs.cpu_cores = facts.cpu_cores > 0 ? facts.cpu_cores : metrics_.physical_cores().value_or(0);
  specs.cpu_tier = _cpu_tier(specs.cpu_name);
  // The highest tier wins, and the strict comparison keeps the first adapter on a tie.
  // Unrecognised adapters get 2 or 3 and are never marked discrete, so an entry that requires a
  // discrete GPU still fails on them.
  int best = 0;
  for (const platform::GraphicsAdapter& adapter : facts.adapters) {
    // An adapter the platform knows to sit on the processor counts as integrated graphics even
    // when its listed name is not one the rules recognise.
    GpuTier tier = recognised_gpu_tier(adapter.name).value_or(adapter.integrated ? GpuTier{2, false} : GpuTier{3, false});
    // Nameless adapters are skipped, so a chosen tier has a name to show with it.
    if (adapter.name.empty()) continue;
    if (tier.tier > best) {
      best = tier.tier;
      specs.gpu_name = adapter.name;
      specs.gpu_tier = tier.tier;
      specs.gpu_discrete = tier.discrete;
    }
  }
  // The earlier lock ended with its block; holding it until here would make this thread lock the
  // same mutex twice.
  std::lock_guard lock(mutex_);
  cache_ = Cached{specs, now};
  return specs;
}

// Given specs are used as they are, without reading the machine or touching the cache.
Json GameAdvisor::check_pc_for(std::string_view query, const std::optional<PcSpecs>& specs) {
  return check_specs(query, specs ? *specs : get_pc_specs());
}

// Each part adds one text to fails, margins or ok. The checks run in the order processor, memory,
// graphics, disk, and that order decides the bottleneck when several parts fall short.
Json check_specs(std::string_view query, const PcSpecs& s) {
  const auto key = resolve_name(query);
  const CatalogueEntry* entry = key ? entry_for(*key) : nullptr;
  // Covers both a name that does not resolve and a key with no entry. The specs are still included
  // because the summary shows them.
  if (!entry) return Json{{"found", false}, {"query", std::string(query)}, {"specs", specs_json(s)}};
  const Requirement& r = entry->req;

  std::vector<std::pair<std::string, std::string>> fails, margins;
  Json ok = Json::array();
  const std::string cpu = or_default(s.cpu_name, "CPU");
  const std::string gpu = or_default(s.gpu_name, "GPU");

  if (s.cpu_tier < r.cpu_tier)
    fails.emplace_back("cpu", "CPU tier " + std::to_string(s.cpu_tier) + " vs required " + std::to_string(r.cpu_tier) +
                                  " (your " + cpu + ")");
  else if (s.cpu_tier == r.cpu_tier)
    ok.push_back("CPU meets minimum — expect low/medium settings");
  else
    ok.push_back("CPU is comfortably above the minimum");

  const std::string ram = std::to_string(s.ram_gb);
  // With 16 GB required, 15 fails, 16 and 17 are borderline, and 18 or more is fine. Memory is the
  // only part that can produce a margin.
  if (s.ram_gb < r.ram_gb)
    fails.emplace_back("ram", ram + " GB RAM vs required " + std::to_string(r.ram_gb) + " GB");
  else if (s.ram_gb < r.ram_gb + 2)
    margins.emplace_back("ram", ram + " GB RAM — tight, close background apps");
  else
    ok.push_back("RAM headroom OK (" + ram + " GB)");

  // Tested before the tier, so integrated graphics fail here however high their tier, and only one
  // graphics text is given.
  if (r.gpu_required && !s.gpu_discrete)
    fails.emplace_back("gpu", "needs a discrete GPU — your " + gpu + " is integrated");
  else if (s.gpu_tier < r.gpu_tier)
    fails.emplace_back("gpu", "GPU tier " + std::to_string(s.gpu_tier) + " vs required " + std::to_string(r.gpu_tier) +
                                  " (your " + gpu + ")");
  else if (s.gpu_tier == r.gpu_tier)
    ok.push_back("GPU meets minimum — expect low settings");
  else
    ok.push_back("GPU OK (" + or_default(s.gpu_name, "-") + ")");

  const std::string free = std::to_string(s.disk_free_gb), install = std::to_string(r.disk_gb);
  // Free space equal to the install size passes.
  if (s.disk_free_gb < r.disk_gb)
    fails.emplace_back("disk", free + " GB free vs " + install + " GB install size");
  else
    ok.push_back("Disk OK (" + free + " GB free, needs " + install + " GB)");

  Json result{{"found", true}, {"query", std::string(query)}, {"name", std::string(entry->key)},
              {"kind", std::string(r.kind)}};
  // Any failure outranks a margin. If processor and disk both fail, the bottleneck is "cpu", the
  // first one added.
  if (!fails.empty()) {
    result["verdict"] = "fail";
    result["bottleneck"] = fails.front().first;
  } else if (!margins.empty()) {
    result["verdict"] = "borderline";
    result["bottleneck"] = margins.front().first;
  } else {
    result["verdict"] = "pass";
    // Null rather than absent, so the key exists for every verdict.
    result["bottleneck"] = nullptr;
  }
  Json fail_texts = Json::array(), margin_texts = Json::array();
  for (const auto& f : fails) fail_texts.push_back(f.second);
  for (const auto& m : margins) margin_texts.push_back(m.second);
  result["fails"] = std::move(fail_texts);
  result["margins"] = std::move(margin_texts);
  result["ok"] = std::move(ok);
  result["specs"] = specs_json(s);
  result["req"] = req_json(r);
  return result;
}

// Works from the JSON alone and gives defaults for missing fields, so even an empty object yields
// a sentence.
std::string summary_text(const Json& result) {
  const Json specs = result.value("specs", Json::object());
  if (!result.value("found", false)) {
    return "I don't have **" + result.value("query", std::string()) + "** in my local catalog. Your PC: " +
           or_default(specs.value("cpu_name", std::string()), "CPU unknown") + ", " +
           std::to_string(specs.value("ram_gb", 0)) + " GB RAM, " +
           or_default(specs.value("gpu_name", std::string()), "GPU unknown") + ", " +
           std::to_string(specs.value("disk_free_gb", 0)) +
           " GB free. If you can share the game's minimum spec I can compare.";
  }
  const std::string name = title_case(result.value("name", std::string()));
  const std::string verdict = result.value("verdict", std::string());
  // Anything other than "pass" or "borderline", including a missing verdict, gets the negative
  // sentence.
  std::string out = verdict == "pass"         ? "✅ Your PC can run **" + name + "**."
                    : verdict == "borderline" ? "⚠️ **" + name + "** will run but it's tight."
                                              : "❌ **" + name + "** probably won't run well on this PC.";
  // Failures are listed before margins. On a pass both lists are empty, so the lines below come
  // straight after the headline.
  for (const char* key : {"fails", "margins"})
    for (const Json& text : result.value(key, Json::array())) out += "\n• " + text.get<std::string>();
  // A pass has all four ok texts in checking order, so these two are the processor and memory
  // lines.
  if (verdict == "pass")
    for (std::size_t i = 0; i < 2; ++i)
      if (const std::string t = text_list_item(result, "ok", i); !t.empty()) out += "\n• " + t;
  return out;
}

}  // namespace tavro::assistant
