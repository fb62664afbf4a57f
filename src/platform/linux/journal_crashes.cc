// Crashes as the journal records them: core dumps, kernel faults, out-of-memory kills, and boots
// that ended without an orderly shutdown.

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/linux/journal_handle.h"
#include "platform/linux/journal_reader.h"

namespace tavro::platform {

namespace {

constexpr std::string_view COREDUMP_MESSAGE_ID = "fc2e22bc6ee647b6b90729ab34a250b1";
// The journal's own "Journal stopped" and the service manager's "System is shutting down".
constexpr std::array<std::string_view, 2> SHUTDOWN_MESSAGE_IDS{"d93fb3c9c24d451a97cea615ce59c00b",
                                                                "98268866d1d54a499c4e98921d93bc40"};
constexpr std::array<std::string_view, 6> SHUTDOWN_TEXTS{
    "Journal stopped",         "System is powering down", "System is rebooting",
    "System is halting",       "Reached target System Power Off", "Reached target System Reboot"};
// The first lines a kernel writes when it fails (the lines that follow are its trace).
constexpr std::array<std::string_view, 6> KERNEL_FAULT_TEXTS{
    "Oops:", "Kernel panic", "BUG:", "kernel BUG at", "general protection fault", "Unable to handle kernel"};
// The search is case-sensitive, so the first text does not match the "out of memory" of the cgroup
// line and both are needed.
constexpr std::array<std::string_view, 2> OOM_TEXTS{"Out of memory: Killed process",
                                                    "Memory cgroup out of memory: Killed process"};
// How far back from a boot's last entry an orderly shutdown is looked for.
constexpr int SHUTDOWN_TAIL = 60;
// Bounds the journal walks in unclean_boots, which keeps the newest boots; 100 boots give at most
// 99 pairs to judge.
constexpr std::size_t MAX_BOOTS = 100;

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& needles) {
  return std::any_of(needles.begin(), needles.end(), [&](std::string_view n) { return text.find(n) != text.npos; });
}

void add(std::vector<CrashEntry>& out, CrashKind kind, LogEntry entry, std::int64_t previous = 0) {
  out.push_back(CrashEntry{kind, std::move(entry), previous});
}

// Walks from the newest entry back, so when there are more than `cap` dumps the oldest are left
// out.
void core_dumps(JournalHandle& j, std::int64_t since_us, std::size_t cap, std::vector<CrashEntry>& out) {
  j.match_any("MESSAGE_ID", {COREDUMP_MESSAGE_ID});
  std::size_t n = 0;
  for (bool more = j.last(); more && n < cap; more = j.previous()) {
    if (j.time_us() < since_us) break;
    add(out, CrashKind::kCoreDump, j.entry());
    ++n;
  }
}

// Kernel faults and kills are warnings or worse; a fault's trace lines are not crashes of their own.
void kernel_lines(JournalHandle& j, std::int64_t since_us, std::size_t cap, std::vector<CrashEntry>& out) {
  // Drops the MESSAGE_ID match left by core_dumps, which would otherwise narrow this search as
  // well.
  j.clear_matches();
  j.match("_TRANSPORT", "kernel");
  // Matches on the same field are alternatives, while different fields must both hold: kernel
  // transport and a priority from 0 to 4.
  for (std::string_view p : {"0", "1", "2", "3", "4"}) j.match("PRIORITY", p);
  std::size_t faults = 0;
  std::size_t kills = 0;
  // Goes on while either kind has room, so many faults cannot hide the kills, or the reverse.
  for (bool more = j.last(); more && (faults < cap || kills < cap); more = j.previous()) {
    if (j.time_us() < since_us) break;
    const std::string message = j.field("MESSAGE").value_or("");
    if (contains_any(message, OOM_TEXTS)) {
      // The count keeps rising past the cap while faults are still being collected; only the first
      // `cap` kills are stored.
      if (kills++ < cap) add(out, CrashKind::kOomKill, j.entry());
    } else if (contains_any(message, KERNEL_FAULT_TEXTS)) {
      if (faults++ < cap) add(out, CrashKind::kKernelFault, j.entry());
    }
  }
  // The user-space killer acts before the kernel has to.
  j.match_any("SYSLOG_IDENTIFIER", {"systemd-oomd"});
  std::size_t oomd = 0;
  // Both killers share one cap: with a cap of 5 and 3 kernel kills, at most 2 are added here. If
  // the kernel's kills already filled it, the loop does not start.
  for (bool more = j.last(); more && kills + oomd < cap; more = j.previous()) {
    if (j.time_us() < since_us) break;
    if (j.field("MESSAGE").value_or("").starts_with("Killed ")) {
      add(out, CrashKind::kOomKill, j.entry());
      ++oomd;
    }
  }
}

struct Boot {
  std::string id;
  std::int64_t first_us = 0;
  std::int64_t last_us = 0;
  bool orderly = false;
  LogEntry first;
};

// The handle must already be matched to a single boot; last() then starts from that boot's final
// entry.
bool ended_orderly(JournalHandle& j) {
  int seen = 0;
  for (bool more = j.last(); more && seen < SHUTDOWN_TAIL; more = j.previous(), ++seen) {
    const std::string id = j.field("MESSAGE_ID").value_or("");
    if (std::find(SHUTDOWN_MESSAGE_IDS.begin(), SHUTDOWN_MESSAGE_IDS.end(), id) != SHUTDOWN_MESSAGE_IDS.end()) return true;
    if (contains_any(j.field("MESSAGE").value_or(""), SHUTDOWN_TEXTS)) return true;
  }
  return false;
}

std::vector<std::string> boot_ids(JournalHandle& j) {
  std::vector<std::string> ids;
  if (j.lib().query_unique(j.get(), "_BOOT_ID") < 0) return ids;
  const void* data = nullptr;
  std::size_t size = 0;
  constexpr std::string_view prefix = "_BOOT_ID=";
  while (j.lib().enumerate_unique(j.get(), &data, &size) > 0) {
    // The library's buffer is valid only until the next call, so the id is copied out.
    std::string_view v(static_cast<const char*>(data), size);
    if (v.starts_with(prefix)) ids.emplace_back(v.substr(prefix.size()));
  }
  return ids;
}

// A boot is judged by the one that followed it, so the running boot never is.
void unclean_boots(JournalHandle& j, std::int64_t since_us, std::size_t cap, std::vector<CrashEntry>& out) {
  std::vector<Boot> boots;
  for (const std::string& id : boot_ids(j)) {
    j.match_any("_BOOT_ID", {id});
    if (!j.first()) continue;
    Boot b{id, j.time_us(), 0, false, j.entry()};
    if (!j.last()) continue;
    b.last_us = j.time_us();
    boots.push_back(std::move(b));
  }
  // Ids are not listed in time order, and the pairing below needs neighbours to be consecutive
  // boots.
  std::sort(boots.begin(), boots.end(), [](const Boot& a, const Boot& b) { return a.first_us < b.first_us; });
  if (boots.size() > MAX_BOOTS) boots.erase(boots.begin(), boots.end() - MAX_BOOTS);
  std::size_t n = 0;
  // Pairs each boot with the one before it, newest first: with three boots i is 2, then 1. With
  // none or one the body never runs.
  for (std::size_t i = boots.size(); i-- > 1 && n < cap;) {
    const Boot& next = boots[i];
    if (next.first_us < since_us) break;
    Boot& prev = boots[i - 1];
    j.match_any("_BOOT_ID", {prev.id});
    if (ended_orderly(j)) continue;
    // The entry reported is the first of the following boot, so the crash carries that boot's
    // time; the last sign of the failed boot goes along as `previous`.
    add(out, CrashKind::kUncleanShutdown, next.first, prev.last_us);
    ++n;
  }
}

}  // namespace

// The cap holds for each of the four kinds separately, so up to four times `per_kind` entries can
// come back, newest first. Each helper sets its own matches on the shared handle, and a journal
// that cannot be opened is an error even when `per_kind` is 0.
Result<std::vector<CrashEntry>> LinuxEventSource::crashes(std::int64_t since_us, std::size_t per_kind) const {
  auto j = JournalHandle::open(where_);
  if (!j) return std::unexpected(j.error());
  std::vector<CrashEntry> out;
  if (per_kind == 0) return out;
  core_dumps(*j, since_us, per_kind, out);
  kernel_lines(*j, since_us, per_kind, out);
  unclean_boots(*j, since_us, per_kind, out);
  std::stable_sort(out.begin(), out.end(),
                   [](const CrashEntry& a, const CrashEntry& b) { return a.entry.realtime_us > b.entry.realtime_us; });
  return out;
}

}  // namespace tavro::platform
