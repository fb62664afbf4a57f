#pragma once

// Journal files made at test time from export text (tests/fixtures/journal/*.export), so that the
// tests read real journal files with the real reader.
//
// The text is the journal export format with two conveniences: a __REALTIME_TIMESTAMP of "@-N"
// means N seconds before the test's "now", and a field written NAME~=text is stored in binary form
// with the escapes \n, \r, \t, \\ and \xNN decoded (line breaks, invalid UTF-8). Entries without a
// _BOOT_ID or __MONOTONIC_TIMESTAMP get ones (the boot's monotonic clock follows the wall time).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "platform/linux/linux_platform.h"

namespace tavro::tests {

inline constexpr const char* JOURNAL_REMOTE = "/lib/systemd/systemd-journal-remote";
inline constexpr const char* DEFAULT_BOOT = "00000000000000000000000000000b01";

inline std::filesystem::path journal_fixture_dir() { return std::filesystem::path(TAVRO_SOURCE_DIR) / "tests/fixtures/journal"; }

inline std::string read_fixture(const std::string& name) {
  std::ifstream in(journal_fixture_dir() / name, std::ios::binary);
  if (!in) throw std::runtime_error("no fixture " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    if (c == 'n') out.push_back('\n');
    else if (c == 'r') out.push_back('\r');
    else if (c == 't') out.push_back('\t');
    else if (c == 'x' && i + 2 < text.size() + 0) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else out.push_back(c);
  }
  return out;
}

inline std::string binary_field(const std::string& name, const std::string& value) {
  std::string out = name + "\n";
  std::uint64_t n = value.size();
  for (int b = 0; b < 8; ++b) out.push_back(static_cast<char>((n >> (8 * b)) & 0xff));
  return out + value + "\n";
}

// The export text with the conveniences resolved, entries in time order.
inline std::string resolve_export(const std::string& text, std::int64_t now_us) {
  struct Entry {
    std::int64_t time = 0;
    std::string body;
  };
  std::vector<Entry> entries;
  std::istringstream in(text);
  std::string line;
  Entry cur;
  bool open = false, boot = false, mono = false;
  auto finish = [&] {
    if (!open) return;
    if (!boot) cur.body += std::string("_BOOT_ID=") + DEFAULT_BOOT + "\n";
    // The wall time itself, so that entries of one boot keep their order across files.
    if (!mono) cur.body += "__MONOTONIC_TIMESTAMP=" + std::to_string(cur.time) + "\n";
    entries.push_back(cur);
    cur = {};
    open = boot = mono = false;
  };
  while (std::getline(in, line)) {
    if (line.empty()) {
      finish();
      continue;
    }
    if (line[0] == '#') continue;
    open = true;
    const auto eq = line.find('=');
    if (eq == std::string::npos) throw std::runtime_error("bad export line: " + line);
    std::string name = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (name == "__REALTIME_TIMESTAMP") {
      cur.time = value.starts_with("@") ? now_us + std::stoll(value.substr(1)) * 1'000'000 : std::stoll(value);
      cur.body += "__REALTIME_TIMESTAMP=" + std::to_string(cur.time) + "\n";
    } else if (name.ends_with("~")) {
      cur.body += binary_field(name.substr(0, name.size() - 1), unescape(value));
    } else {
      boot = boot || name == "_BOOT_ID";
      mono = mono || name == "__MONOTONIC_TIMESTAMP";
      cur.body += line + "\n";
    }
  }
  finish();
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
  std::string out;
  for (const Entry& e : entries) out += e.body + "\n";
  return out;
}

// Writes the export text as the journal file `folder/name.journal` with systemd-journal-remote.
inline std::filesystem::path make_journal(const std::filesystem::path& folder, const std::string& name,
                                          const std::string& export_text, std::int64_t now_us) {
  std::filesystem::create_directories(folder);
  const auto input = folder / (name + ".export");
  fakes::write_text_file(input, resolve_export(export_text, now_us));
  const auto output = folder / (name + ".journal");
  auto runner = platform::make_linux_process_runner();
  auto ran = runner->run({JOURNAL_REMOTE, "-o", output.string(), input.string()}, {});
  std::filesystem::remove(input);
  if (!ran || ran->exit_code != 0)
    throw std::runtime_error("systemd-journal-remote failed: " + (ran ? ran->err : ran.error().message));
  return output;
}

}  // namespace tavro::tests
