/*
 * Extracts single values from text the caller has already read out of /proc and os-release. The
 * "key: value" files go through one line scanner, field, on which the memory and processor readers
 * build; the stat readers instead split around the parentheses of the process name. Input that
 * does not fit gives an empty optional or an empty string, so a process that vanished or a odd
 * file costs the caller one value.
 */
#include "platform/linux/proc_parse.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"

namespace tavro::platform::proc {

namespace {

// The value of the first "key:" line, trimmed.
std::optional<std::string_view> field(std::string_view text, std::string_view key) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The whole trimmed key must match, so the padding in "model name\t: ..." does no harm and a
    // longer key with the same beginning is passed over.
    if (trim(line.substr(0, colon)) != key) continue;
    // The result is a view into the given text and is valid only as long as that text. Later
    // colons stay part of the value.
    return trim(line.substr(colon + 1));
  }
  return std::nullopt;
}

std::optional<std::int64_t> kilobytes(std::string_view text, std::string_view key) {
  const auto value = field(text, key);
  if (!value) return std::nullopt;
  std::int64_t kb = 0;
  const auto [ptr, ec] = std::from_chars(value->data(), value->data() + value->size(), kb);
  if (ec != std::errc() || kb < 0) return std::nullopt;
  // Whatever follows the number must be "kB" or nothing. "123456 kB" gives 123456 × 1024 =
  // 126,418,944 bytes.
  const std::string_view unit = trim(std::string_view(ptr, value->data() + value->size() - ptr));
  if (!unit.empty() && unit != "kB") return std::nullopt;
  return kb * 1024;
}

std::string unquote(std::string_view value) {
  // The size check keeps a lone quote from being taken for both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

std::optional<std::int64_t> resident_bytes_from_status(std::string_view status) {
  return kilobytes(status, "VmRSS");
}

std::optional<std::int64_t> mem_total_from_meminfo(std::string_view meminfo) {
  return kilobytes(meminfo, "MemTotal");
}

std::optional<std::string> name_from_stat(std::string_view stat) {
  // The name may itself hold spaces and parentheses, hence the last ")": "42 (a (b) c) S" gives "a
  // (b) c".
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  return std::string(stat.substr(open + 1, close - open - 1));
}

std::string name_from_comm(std::string_view comm) {
  while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.remove_suffix(1);
  return std::string(comm);
}

std::string pretty_name_from_os_release(std::string_view os_release) {
  std::string name;
  for (const std::string& raw : split(os_release, "\n")) {
    const std::string_view line = trim(raw);
    if (line.starts_with("PRETTY_NAME=")) {
      // 12 is the length of "PRETTY_NAME=". An empty value does not end the search, so NAME can
      // still serve.
      std::string pretty = unquote(line.substr(12));
      if (!pretty.empty()) return pretty;
    } else if (line.starts_with("NAME=") && name.empty()) {
      name = unquote(line.substr(5));
    }
  }
  return name;
}

std::string model_from_cpuinfo(std::string_view cpuinfo) {
  // The order of the keys decides, not the order of the lines. Case matters: the "processor : 0"
  // lines of x86 do not match "Processor".
  for (const char* key : {"model name", "Hardware", "Processor"}) {
    if (const auto value = field(cpuinfo, key); value && !value->empty()) return std::string(*value);
  }
  return {};
}

std::optional<StatFigures> figures_from_stat(std::string_view stat) {
  auto name = name_from_stat(stat);
  if (!name) return std::nullopt;
  // Fields after the name, numbered from 3 ("state") as proc(5) numbers them. Some of those
  // skipped (priority, nice) may be negative; only the ones read here are unsigned.
  std::string_view rest = stat.substr(stat.rfind(')') + 1);
  // Indexed by field number, so the last slot used is 24 and the first ones stay unused.
  std::uint64_t fields[25] = {};
  for (int number = 3; number <= 24; ++number) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    // Parent pid (4), user and system ticks (14, 15), threads (20), start time (22) and resident
    // pages (24). In "42 (sh) S 1 ..." field 3 is "S" and field 4 is "1".
    if (number != 4 && number != 14 && number != 15 && number != 20 && number != 22 && number != 24) continue;
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), fields[number]);
    // The whole word must be a number; one bad field discards all the figures.
    if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
  }
  // The values follow the declaration order of StatFigures, not the field numbers; reordering its
  // members would silently mix up the figures.
  return StatFigures{std::move(*name), fields[14], fields[15], fields[22], static_cast<std::int64_t>(fields[24]),
                     fields[20], static_cast<int>(fields[4])};
}

std::optional<std::string> long_name_from_cmdline(std::string_view cmdline, std::string_view comm) {
  constexpr std::size_t CUT = 15;
  // A shorter name was not cut, so there is nothing to restore.
  if (comm.size() != CUT) return std::nullopt;
  // Arguments in cmdline are separated by NUL bytes; the first one is the program.
  std::string_view program = cmdline.substr(0, std::min(cmdline.find('\0'), cmdline.size()));
  if (const std::size_t slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
  // "gnome-terminal-" with "/usr/libexec/gnome-terminal-server" gives "gnome-terminal-server". A
  // first argument that does not begin with comm, such as a script's interpreter, gives nothing.
  if (program.size() <= CUT || !program.starts_with(comm)) return std::nullopt;
  return std::string(program);
}

}  // namespace tavro::platform::proc
