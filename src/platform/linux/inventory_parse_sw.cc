/*
 * Parses what the package tools, systemd and cron write: dpkg's status file, log and path queries,
 * apt's history and simulated upgrade, systemctl's timer list and crontabs. Each parser is a
 * single pass over text the caller has already obtained, and none depends on another having run.
 * Lines or items that do not fit the expected shape are skipped, so a partly odd input still
 * yields the rest. Only the timer parser can return a failure, when its input is neither blank nor
 * a JSON array.
 */
#include "platform/linux/inventory_parse.h"

#include <cctype>

#include "base/json.h"
#include "base/text.h"

namespace tavro::platform::inventory {

namespace {

std::string without_arch(std::string_view name) {
  const size_t colon = name.find(':');
  return std::string(colon == std::string_view::npos ? name : name.substr(0, colon));
}

// Splits on runs of spaces and tabs, so repeated or trailing blanks never produce an empty word.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// "MAILTO=me" or "PATH = /usr/bin:/bin": a name of letters, digits and "_", then "=".
bool is_variable_setting(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
  if (i == 0 || std::isdigit(static_cast<unsigned char>(line[0]))) return false;
  while (i < line.size() && line[i] == ' ') ++i;
  return i < line.size() && line[i] == '=';
}

}  // namespace

std::map<std::string, PackageFacts> packages_from_dpkg_status(std::string_view status) {
  std::map<std::string, PackageFacts> packages;
  std::string name, state;
  PackageFacts facts;
  auto end_stanza = [&] {
    // Packages in any other state, such as "deinstall ok config-files", are dropped. A later
    // installed stanza with the same name replaces the earlier one.
    if (!name.empty() && state == "install ok installed") packages[name] = facts;
    name.clear();
    state.clear();
    facts = {};
  };
  for (const std::string& raw : split(status, "\n")) {
    std::string_view line = raw;
    // With CRLF input a blank line would otherwise still hold '\r' and not end its stanza.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      end_stanza();
      continue;
    }
    if (line.front() == ' ' || line.front() == '\t') continue;  // a continued field
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const std::string value(trim(line.substr(colon + 1)));
    if (key == "Package") name = value;
    else if (key == "Status") state = value;
    else if (key == "Version") facts.version = value;
    else if (key == "Maintainer") facts.maintainer = value;
    else if (key == "Installed-Size") facts.installed_size_kb = std::atoll(value.c_str());
  }
  // The last stanza may have no blank line after it.
  end_stanza();
  return packages;
}

std::vector<InstallEvent> installs_from_dpkg_log(std::string_view log) {
  // "2024-03-02 10:15:07 install firefox-esr:amd64 <none> 115.8.0esr-1~deb12u1"
  std::vector<InstallEvent> events;
  for (const std::string& line : split(log, "\n")) {
    const std::vector<std::string> w = words(line);
    // The action must be the third word, so "status" and "upgrade" lines are passed over. The
    // lengths fit "2024-03-02" and "10:15:07"; w[4] is the previous version and is not kept.
    if (w.size() < 6 || w[2] != "install" || w[0].size() != 10 || w[1].size() != 8) continue;
    events.push_back({w[0] + " " + w[1], without_arch(w[3]), w[5]});
  }
  return events;
}

// Walks the log as a small state machine: Start-Date opens a run, the lines after it fill it in,
// and End-Date stores it. A run that never reached End-Date is not returned, and each finished run
// replaces the one before, so the last in the log wins.
std::optional<AptRun> last_run_from_apt_history(std::string_view log) {
  std::optional<AptRun> last;
  AptRun run;
  bool open = false;
  int installs = 0, upgrades = 0, removes = 0;
  auto count = [](std::string_view list) {
    // "pkg:amd64 (1.0, 1.1), other:amd64 (2.0)" — one entry per closing bracket.
    int n = 0;
    for (char c : list) n += c == ')';
    return n;
  };
  for (const std::string& raw : split(log, "\n")) {
    std::string_view line = trim(raw);
    auto value_of = [&](std::string_view key) { return std::string(trim(line.substr(key.size()))); };
    if (line.starts_with("Start-Date:")) {
      std::vector<std::string> w = words(value_of("Start-Date:"));
      // Resetting here keeps the title and counts of an unfinished run out of the next one.
      run = {};
      installs = upgrades = removes = 0;
      open = w.size() >= 2 && w[0].size() == 10 && w[1].size() >= 5;
      // Seconds are cut off: "2024-03-02  10:15:07" becomes "2024-03-02 10:15".
      if (open) run.start = w[0] + " " + w[1].substr(0, 5);
    } else if (!open) {
      continue;
    } else if (line.starts_with("Commandline:")) {
      run.title = value_of("Commandline:");
    } else if (line.starts_with("Install:")) {
      installs += count(line);
    } else if (line.starts_with("Upgrade:")) {
      upgrades += count(line);
    } else if (line.starts_with("Remove:") || line.starts_with("Purge:")) {
      removes += count(line);
    } else if (line.starts_with("End-Date:")) {
      // A run without a command line is named by its counts, for example "3 installed, 0 upgraded,
      // 1 removed".
      if (run.title.empty())
        run.title = std::to_string(installs) + " installed, " + std::to_string(upgrades) + " upgraded, " +
                    std::to_string(removes) + " removed";
      last = run;
      open = false;
    }
  }
  return last;
}

// A simulation also prints "Conf" lines for the packages it installs; counting "Inst" alone counts
// each of them once.
int pending_from_apt_simulation(std::string_view output) {
  int pending = 0;
  for (const std::string& line : split(output, "\n"))
    if (line.starts_with("Inst ")) ++pending;
  return pending;
}

Result<std::vector<TimerEntry>> timers_from_systemctl_json(std::string_view json_text) {
  // Blank output counts as no timers rather than as a parse failure.
  if (trim(json_text).empty()) return std::vector<TimerEntry>{};
  Json doc = Json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return fail("systemctl printed no timer list.");
  std::vector<TimerEntry> timers;
  for (const Json& t : doc) {
    if (!t.is_object() || !t.contains("unit") || !t["unit"].is_string()) continue;
    TimerEntry entry;
    entry.unit = t["unit"].get<std::string>();
    if (t.contains("activates") && t["activates"].is_string()) entry.activates = t["activates"].get<std::string>();
    // A timer with no next elapse is not going to fire again until it is restarted.
    const bool waits = t.contains("next") && t["next"].is_number() && t["next"].get<double>() > 0;
    entry.state = waits ? "Ready" : "Idle";
    timers.push_back(std::move(entry));
  }
  return timers;
}

std::vector<std::string> owned_paths_from_dpkg_query(std::string_view output) {
  // "systemd: /lib/systemd/system/fstrim.timer" or "diversion by ..." lines.
  std::vector<std::string> paths;
  for (const std::string& raw : split(output, "\n")) {
    const std::string_view line = trim(raw);
    const size_t sep = line.find(": /");
    // Diversion lines can contain ": /" too, so they are excluded by their first word.
    if (sep == std::string_view::npos || line.starts_with("diversion")) continue;
    // Skips the colon and the space but keeps the slash: "systemd: /lib/a" gives "/lib/a".
    paths.emplace_back(line.substr(sep + 2));
  }
  return paths;
}

std::vector<CronEntry> cron_entries(std::string_view crontab) {
  std::vector<CronEntry> entries;
  for (const std::string& raw : split(crontab, "\n")) {
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    // Must come before the fields are counted: "A = 1 2 3 4 5" has seven words and would pass as a
    // schedule with a command.
    if (is_variable_setting(line)) continue;
    // Shorthands such as "@daily" take one field in place of the usual five.
    const size_t fields = w[0].front() == '@' ? 1 : 5;
    // At least one word must remain for the command. Joining with single spaces below means runs
    // of blanks inside a command are not preserved.
    if (w.size() <= fields) continue;
    std::vector<std::string> schedule(w.begin(), w.begin() + static_cast<long>(fields));
    std::vector<std::string> command(w.begin() + static_cast<long>(fields), w.end());
    entries.push_back({join(schedule, " "), join(command, " ")});
  }
  return entries;
}

}  // namespace tavro::platform::inventory
