/*
 * Turns a name typed by the user into one started application by way of three stages. The alias
 * table comes first, then PATH with a few spellings of the name, and last the desktop's menu
 * entries, ranked by a score. A stage that finds nothing hands over to the next, but a whitelisted
 * program that is present and fails to start ends the search with its error. Everything is started
 * through the platform::AppLaunch passed in, and nothing is kept between calls.
 */
#include "assistant/app_launcher.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "assistant/intents_text.h"

namespace tavro::assistant {

namespace {

constexpr std::string_view ELLIPSIS = "\u2026";

std::string opening(std::string_view what) { return "Opening " + std::string(what) + std::string(ELLIPSIS); }

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Programs that act as soon as they start, with no window to cancel from: a request to "open"
// one of them must not power the machine off.
bool acts_on_start(const std::filesystem::path& file) {
  // Compared with the file name PATH resolved, not with the typed words, so "/usr/sbin/reboot" is
  // caught as "reboot".
  static const std::set<std::string, std::less<>> names{"halt",     "init",    "poweroff", "reboot",
                                                        "shutdown", "telinit", "yes"};
  return names.contains(unicode_lower(file.filename().string()));
}

// Keeps words of three or more code points: "vlc on my pc" yields just "vlc". Shorter ones would
// occur inside too many menu names.
std::vector<std::string> words_of(std::string_view low) {
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    if (code_point_count(word) > 2) out.push_back(word);
    word.clear();
  };
  for (std::size_t i = 0; i < low.size();) {
    // A run of white space ends a word; unicode_trim of one character tells whether it is one.
    std::size_t len = 1;
    while (i + len < low.size() && (static_cast<unsigned char>(low[i + len]) & 0xC0) == 0x80) ++len;
    const std::string_view ch = low.substr(i, len);
    if (unicode_trim(ch).empty()) {
      flush();
    } else {
      word += ch;
    }
    i += len;
  }
  // The last word has no white space after it to end it.
  flush();
  return out;
}

enum class Outcome { kStarted, kMissing, kFailed };

struct Attempt {
  Outcome outcome;
  std::string error;
};

// A target with a URI is decided by open_uri alone. Otherwise the first usable program wins; one
// that turns out to be missing at the start is passed over, while any other error stops the loop.
Attempt start_target(platform::AppLaunch& launch, const LaunchTarget& target) {
  if (!target.uri.empty()) {
    auto r = launch.open_uri(target.uri);
    if (r) return {Outcome::kStarted, {}};
    return {r.error().not_found ? Outcome::kMissing : Outcome::kFailed, r.error().message};
  }
  for (const LaunchProgram& program : target.programs) {
    if (!launch.find_on_path(program.argv.front())) continue;
    // Without this check a terminal would open only to fail on the program it is told to run.
    if (!program.needs.empty() && !launch.find_on_path(program.needs)) continue;
    auto r = launch.start_detached(program.argv.front(), {program.argv.begin() + 1, program.argv.end()});
    if (r) return {Outcome::kStarted, {}};
    if (!r.error().not_found) return {Outcome::kFailed, r.error().message};
  }
  return {Outcome::kMissing, {}};
}

}  // namespace

const LaunchTarget* resolve_app(std::string_view name) {
  const std::string key(unicode_trim(unicode_lower(name)));
  // The exact pass covers the whole table first; otherwise "notepad++" would stop at the earlier
  // alias "notepad", which it contains.
  for (const AppAlias& a : APP_LAUNCH) {
    if (a.alias == key) return &APP_TARGETS[a.target];
  }
  // A short key sits inside unrelated aliases ("pad" in "notepad"), and an empty one sits inside
  // all of them.
  if (code_point_count(key) < 4) return nullptr;
  for (const AppAlias& a : APP_LAUNCH) {
    if (contains(key, a.alias) || contains(a.alias, key)) return &APP_TARGETS[a.target];
  }
  return nullptr;
}

int score_desktop_app(std::string_view stem, std::string_view low) {
  if (stem == low) return 100;
  // Shorter names rank higher: the request "studio" gives "visual studio code" 85 - 18 = 67. From
  // 85 code points on the score is 0 or less.
  if (contains(stem, low)) return 85 - static_cast<int>(code_point_count(stem));
  if (contains(low, stem)) return 75;
  const std::vector<std::string> words = words_of(low);
  // all_of is true for an empty list, so a request made only of short words would otherwise score
  // 65.
  if (words.empty()) return 0;
  const auto in_stem = [&](const std::string& w) { return contains(stem, w); };
  if (std::all_of(words.begin(), words.end(), in_stem)) return 65;
  if (std::any_of(words.begin(), words.end(), in_stem)) return 40;
  return 0;
}

LaunchReply find_and_launch(platform::AppLaunch& launch, std::string_view name) {
  const std::string raw(unicode_trim(name));
  const std::string low = unicode_lower(raw);
  const std::string not_found = "I couldn't find **" + raw + "** on this PC. Try saying the exact app name.";
  // An empty name would be contained in every menu entry.
  if (raw.empty()) return {not_found, false};

  if (const LaunchTarget* target = resolve_app(low)) {
    const Attempt a = start_target(launch, *target);
    if (a.outcome == Outcome::kStarted) return {opening(target->label), true};
    if (a.outcome == Outcome::kFailed) return {"Could not open " + target->label + ": " + a.error, false};
  }

  std::string squeezed = low;
  std::erase(squeezed, ' ');
  // The typed spelling goes first; the squeezed one lets "Libre Office" reach "libreoffice". A
  // candidate that fails to start just gives way to the next.
  for (const std::string& candidate : {raw, raw + ".exe", squeezed, squeezed + ".exe"}) {
    const auto file = launch.find_on_path(candidate);
    if (!file || acts_on_start(*file)) continue;
    if (launch.start_detached(file->string(), {})) return {opening(raw), true};
  }

  const std::vector<platform::DesktopApp> apps = launch.list_desktop_apps();
  // Points into apps, so that list must stay unchanged until the reply is built.
  const platform::DesktopApp* best = nullptr;
  int best_score = 0;
  for (const platform::DesktopApp& app : apps) {
    const int score = score_desktop_app(unicode_lower(app.name), low);
    // Starting from 0 with a strict comparison drops entries that do not fit and leaves a tie to
    // the one listed first.
    if (score > best_score) {
      best = &app;
      best_score = score;
    }
  }
  if (best == nullptr) return {not_found, false};
  auto r = launch.open_desktop_app(*best);
  if (!r) return {"Found " + raw + " but couldn't open it: " + r.error().message, false};
  return {opening(best->name), true};
}

}  // namespace tavro::assistant
