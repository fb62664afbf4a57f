/*
 * Builds the JSON answers about the machine: hardware, scheduled tasks, installed software,
 * updates, boot times and drive health. Each query takes platform records from source_, copies
 * their fields out, and reports a failed read as an `error` text in the answer. Hardware is the
 * only cached answer: the first successful record is kept and shared between threads under two
 * mutexes. It also differs in shape, since it has no `ok` field and shows failure by `error`
 * alone.
 */
#include "diagnostics/inventory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/rounding.h"
#include "base/text.h"

namespace tavro::diagnostics {

namespace {

constexpr double GiB = 1073741824.0;
constexpr double MiB = 1048576.0;

// Returns text so that trailing zeros survive: 16 with one decimal gives "16.0".
std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, round_to(value, decimals));
  return buf;
}

// Text of blanks alone counts as empty, and any other text comes back trimmed.
std::string or_default(const std::string& text, const char* fallback) {
  std::string t(trim(text));
  return t.empty() ? fallback : t;
}

// A cut-off over 270 years back lists everything anyway; the bound keeps the cut-off within
// what the clock can hold.
constexpr long long MAX_DAYS = 100'000;
// Negative days put the cut-off ahead, where nothing was installed; the clock ends in 2262, so
// the bound ahead is smaller.
constexpr long long MAX_DAYS_AHEAD = 36'500;

std::optional<long long> whole_days(const Json& arg) {
  long long days = 0;
  if (arg.is_boolean()) {
    days = arg.get<bool>() ? 1 : 0;
  } else if (arg.is_number_integer()) {
    // An unsigned value is bounded before the cast, because one beyond the signed range would turn
    // negative.
    days = arg.is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(arg.get<std::uint64_t>(), MAX_DAYS))
                                    : arg.get<long long>();
  } else if (arg.is_number_float()) {
    // Cuts the fraction toward zero, so 30.9 gives 30. NaN and infinity are refused, and the clamp
    // comes before the cast because converting an out-of-range double is undefined.
    const double cut = std::trunc(arg.get<double>());
    if (!std::isfinite(cut)) return std::nullopt;
    days = static_cast<long long>(std::clamp(cut, double(-MAX_DAYS), double(MAX_DAYS)));
  } else if (arg.is_string()) {
    std::string_view text = trim(arg.get_ref<const std::string&>());
    // from_chars takes no plus sign, so one is dropped. "+-5" keeps its plus and is therefore
    // refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), days);
    // "30abc" stops at the "a" and is refused. A number too long for 64 bits is still read to its
    // end, so it passes this check and becomes the bound of its sign on the next line.
    if (text.empty() || end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) days = text.front() == '-' ? -MAX_DAYS : MAX_DAYS;
    else if (ec != std::errc()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // The final clamp gives every kind of argument the same limits: -50000 ends as -36500.
  return std::clamp(days, -MAX_DAYS_AHEAD, MAX_DAYS);
}

}  // namespace

std::string uptime_text(std::chrono::system_clock::time_point boot, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // The clock can be set back to before the recorded boot; the answer is then empty rather than
  // negative.
  if (now < boot) return "";
  const auto minutes_up = duration_cast<minutes>(now - boot).count();
  const auto hours = minutes_up / 60;
  // From one day on the minutes are dropped: 1500 minutes is 25 hours and reads "1d 1h", while 95
  // minutes reads "1h 35m".
  if (hours >= 24) return std::to_string(hours / 24) + "d " + std::to_string(hours % 24) + "h";
  return std::to_string(hours) + "h " + std::to_string(minutes_up % 60) + "m";
}

std::string memory_type_label(int code) {
  switch (code) {
    case 20:
    case 21: return "DDR";
    case 24: return "DDR3";
    case 26: return "DDR4";
    case 29: return "LPDDR3";
    case 30: return "LPDDR4";
    case 34: return "DDR5";
    case 35: return "LPDDR5";
    // Codes without a case read "DDR4", including the 0 that build_hardware passes when no module
    // is listed.
    default: return "DDR4";
  }
}

Json InventoryQueries::build_hardware(const platform::HardwareInventory& hw) const {
  Json cpu = Json::object();
  cpu["name"] = or_default(hw.cpu.name, "Unknown CPU");
  // A known count is a JSON number and an unknown one is the text "?", so readers must accept both
  // types.
  cpu["cores"] = hw.cpu.cores > 0 ? Json(hw.cpu.cores) : Json("?");
  cpu["threads"] = hw.cpu.threads > 0 ? Json(hw.cpu.threads) : Json("?");
  cpu["mhz"] = hw.cpu.max_mhz;
  cpu["ghz"] = hw.cpu.max_mhz > 0 ? fixed(hw.cpu.max_mhz / 1000.0, 2) : "?";

  Json ram = Json::object();
  ram["total_gb"] = hw.total_memory_bytes > 0 ? fixed(double(hw.total_memory_bytes) / GiB, 1) : "?";
  ram["slots"] = hw.modules.size();
  // Speed and type describe the first module only, even when the modules differ.
  ram["speed_mhz"] = hw.modules.empty() ? 0 : hw.modules[0].speed_mhz;
  ram["type"] = memory_type_label(hw.modules.empty() ? 0 : hw.modules[0].smbios_type);

  Json gpus = Json::array();
  // Without a hardware_ object the list of adapters stays empty.
  if (hardware_) {
    // Each card's output goes to the adapter with its PCI IDs; two identical adapters take the
    // cards in order.
    std::vector<bool> used(hw.displays.size(), false);
    for (const auto& adapter : hardware_->read_hardware_facts().adapters) {
      Json g = Json::object();
      g["name"] = or_default(adapter.name, "Unknown GPU");
      g["vram_mb"] = adapter.video_memory_bytes ? round_whole(double(*adapter.video_memory_bytes) / MiB) : 0;
      g["res"] = "—";
      for (size_t i = 0; i < hw.displays.size(); ++i) {
        const auto& d = hw.displays[i];
        // An adapter with vendor 0 takes no display, since it could otherwise match one whose IDs
        // are zero too.
        if (used[i] || adapter.vendor_id == 0 || d.vendor_id != adapter.vendor_id || d.device_id != adapter.device_id)
          continue;
        // Marked before the width is looked at, so a display without a width is still used up and
        // the next identical adapter moves on to the next display.
        used[i] = true;
        if (d.width > 0) g["res"] = std::to_string(d.width) + "\u00D7" + (d.height > 0 ? std::to_string(d.height) : "?");
        break;
      }
      gpus.push_back(std::move(g));
    }
  }
  Json disks = Json::array();
  for (const auto& d : hw.disks)
    disks.push_back({{"model", or_default(d.model, "Unknown Disk")},
                     {"size_gb", round_whole(double(d.size_bytes) / GiB)},
                     {"type", d.media.empty() ? "Fixed" : d.media}});
  Json os = {{"caption", or_default(hw.os.caption, "Linux")},
             {"version", hw.os.version},
             {"build", hw.os.build},
             {"uptime", hw.os.boot_time ? uptime_text(*hw.os.boot_time, clock_.now()) : ""}};
  Json machine = {{"maker", std::string(trim(hw.machine.maker))},
                  {"model", std::string(trim(hw.machine.model))},
                  {"domain", hw.machine.domain},
                  {"bios_mfr", std::string(trim(hw.machine.bios_maker))}};
  return {{"cpu", cpu}, {"ram", ram}, {"gpus", gpus}, {"disks", disks}, {"os", os}, {"machine", machine}};
}

Json InventoryQueries::get_hardware_info() {
  // Copies the shared pointer under the lock, so the JSON itself can be copied after the lock is
  // released.
  const auto cached = [this]() -> std::shared_ptr<const Json> {
    std::lock_guard lock(cache_mutex_);
    return cached_;
  };
  if (auto record = cached()) return *record;
  // Lets one caller at a time read the hardware. Callers that find a cached record return earlier
  // and never wait for this lock.
  std::lock_guard reading(read_mutex_);
  if (auto record = cached()) return *record;  // read by the caller this one waited for
  auto hw = source_.read_hardware();
  // A failure is not cached, so the next call reads again.
  if (!hw) return {{"error", hw.error().message}};
  auto record = std::make_shared<const Json>(build_hardware(*hw));
  std::lock_guard lock(cache_mutex_);
  // The record is not refreshed later, so its uptime stays that of the first successful read.
  cached_ = record;
  return *record;
}

Json InventoryQueries::get_scheduled_tasks() const {
  auto tasks = source_.scheduled_tasks();
  if (!tasks) return {{"ok", false}, {"tasks", Json::array()}, {"error", tasks.error().message}};
  Json list = Json::array();
  for (const auto& t : *tasks) {
    if (list.size() >= 50) break;
    list.push_back({{"name", t.name}, {"path", t.path}, {"state", t.state}, {"execute", t.execute}, {"author", t.author}});
  }
  return {{"ok", true}, {"tasks", list}};
}

Json InventoryQueries::get_installed_software(const Json& days_arg) const {
  // The argument becomes a whole number before it is used: text such as "30" works as 30, a
  // fraction is cut, and anything else ("30abc", "30.5", null) is refused.
  const auto days = whole_days(days_arg);
  if (!days) return {{"ok", false}, {"items", Json::array()}, {"days", days_arg}, {"error", "days must be a whole number."}};
  // Negative days move the cut-off ahead of now.
  const auto cutoff = clock_.now() - std::chrono::days(*days);
  auto items = source_.installed_since(cutoff);
  if (!items) return {{"ok", false}, {"items", Json::array()}, {"days", days_arg}, {"error", items.error().message}};
  Json list = Json::array();
  for (const auto& p : *items) {
    // Skipped before the count is checked, so nameless packages take none of the 50 places.
    if (p.name.empty()) continue;
    if (list.size() >= 50) break;
    list.push_back({{"name", p.name}, {"date", p.date}, {"publisher", p.publisher}, {"version", p.version},
                    {"size_kb", p.size_kb}, {"source", p.source.empty() ? "dpkg" : p.source}});
  }
  // `days` returns the argument as it was given: the text "30" stays text, and a clamped number
  // shows its original value.
  return {{"ok", true}, {"items", list}, {"days", days_arg}};
}

Json InventoryQueries::get_windows_update_status() const {
  auto state = source_.update_state();
  // Here -1 keeps an unread state apart from 0 pending updates.
  if (!state) return {{"ok", false}, {"last_update", "Unknown"}, {"pending", -1}, {"error", state.error().message}};
  return {{"ok", true}, {"last_update", state->last_update}, {"last_title", state->last_title}, {"pending", state->pending}};
}

Json InventoryQueries::get_boot_times() const {
  auto boots = source_.boot_times();
  if (!boots) return {{"ok", false}, {"items", Json::array()}, {"error", boots.error().message}};
  Json list = Json::array();
  for (const auto& b : *boots) {
    // Keeps the first ten in the source's order.
    if (list.size() >= 10) break;
    list.push_back({{"date", b.date}, {"boot_ms", b.boot_ms}});
  }
  return {{"ok", true}, {"items", list}};
}

Json InventoryQueries::get_smart_info() const {
  auto drives = source_.drive_health();
  if (!drives) return {{"ok", false}, {"items", Json::array()}, {"error", drives.error().message}};
  Json list = Json::array();
  // Unlike the other lists, this one has no cap, so every drive reported is included.
  for (const auto& d : *drives)
    list.push_back({{"instance", d.instance}, {"predict_failure", d.predict_failure}, {"reason", d.reason},
                    {"media", d.media}, {"health", d.health}, {"status", d.status}, {"source", d.source}});
  return {{"ok", true}, {"items", list}};
}

}  // namespace tavro::diagnostics
