#include "storage/legacy_history.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "base/text.h"
#include "storage/text_form.h"

namespace tavro::storage {

namespace {

constexpr std::string_view kFieldSeparator = " | ";
constexpr std::string_view kIssuesName = "Issues=";

// An integer as the earlier versions' parser read it: an optional sign and decimal digits.
std::optional<std::int64_t> read_integer(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// 100 - 20 per issue, never below 0 (and without overflowing for absurd negative counts).
std::int64_t score_for(std::int64_t issues) {
  if (issues >= 5) return 0;
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  if (issues < -((max - 100) / 20)) return max;
  return 100 - 20 * issues;
}

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::string cut_utf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

bool looks_like_legacy_line(std::string_view line) {
  const std::string_view t = strip_text(line);
  constexpr std::string_view shape = "dddd-dd-dd";
  if (t.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != shape[i]) return false;
  return true;
}

std::vector<std::string> legacy_lines(std::string_view text) {
  text = strip_text(text);
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

LegacyScan parse_legacy_line(std::string_view line, int line_number) {
  LegacyScan scan;
  char id[32];
  std::snprintf(id, sizeof id, "migrated-%04d", line_number);
  scan.id = id;

  std::vector<std::string> fields = split(line, kFieldSeparator);
  scan.start_time = std::string(strip_text(fields.front()));
  if (fields.size() > 1) {
    scan.summary = join(std::vector<std::string>(fields.begin() + 1, fields.end()), kFieldSeparator);
  } else {
    scan.summary = std::string(line);
  }
  for (const auto& field : fields) {
    const auto at = field.find(kIssuesName);
    if (at == std::string::npos) continue;
    // A field that does not hold a number leaves what earlier fields gave.
    const auto issues = read_integer(strip_text(std::string_view(field).substr(at + kIssuesName.size())));
    if (!issues) continue;
    scan.issues = *issues;
    scan.score = score_for(*issues);
  }
  scan.start_time = cut_utf8(std::move(scan.start_time), LEGACY_MAX_TIME);
  scan.summary = cut_utf8(std::move(scan.summary), LEGACY_MAX_SUMMARY);
  return scan;
}

}  // namespace tavro::storage
