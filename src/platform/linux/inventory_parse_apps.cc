// Readers of what Flatpak, snapd and the kernel's DRM outputs leave on disk.
#include <cctype>

#include "base/text.h"
#include "platform/linux/inventory_parse.h"

namespace tavro::platform::inventory {

namespace {

// Decodes the five predefined XML entities in a single pass, so "&amp;lt;" becomes "&lt;" and is
// not decoded again to "<". Any other reference, numeric ones included, stays as written. Trimming
// comes last, on the decoded text.
std::string xml_text(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out.push_back(raw[i]);
      continue;
    }
    static constexpr std::pair<std::string_view, char> ENTITIES[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool done = false;
    for (const auto& [entity, c] : ENTITIES)
      if (raw.substr(i).starts_with(entity)) {
        out.push_back(c);
        // The loop's own ++i steps over the last character of the entity, hence one less than its
        // length.
        i += entity.size() - 1;
        done = true;
        break;
      }
    if (!done) out.push_back('&');
  }
  return std::string(trim(out));
}

// The text of the first <tag>…</tag> (no attributes) in `xml`, from `from` on.
std::string element_text(std::string_view xml, std::string_view tag, size_t from = 0, size_t until = std::string_view::npos) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const size_t at = xml.find(open, from);
  // `until` bounds only where the opening tag may start; an unclosed element gives "" as an absent
  // one does.
  if (at == std::string_view::npos || at >= until) return "";
  const size_t start = at + open.size();
  const size_t end = xml.find(close, start);
  if (end == std::string_view::npos) return "";
  return xml_text(xml.substr(start, end - start));
}

// Strips one pair of matching outer quotes and keeps blanks inside them; escapes are not
// interpreted. The size test keeps a lone quote character from being taken as both ends of a pair.
std::string unquote(std::string_view value) {
  value = trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace

// Only digits may stand before the 'x', while the height ends at the first non-digit: "1920x1080i"
// gives 1920 and 1080. An empty file has no 'x' and yields nothing.
std::optional<std::pair<int, int>> preferred_mode(std::string_view modes) {
  const std::string_view line = trim(modes.substr(0, modes.find('\n')));
  const size_t x = line.find('x');
  if (x == std::string_view::npos || x == 0) return std::nullopt;
  int width = 0, height = 0;
  size_t i = 0;
  for (; i < x; ++i) {
    // Testing the width before it is multiplied keeps the next step at 1000009 or less, well
    // inside an int.
    if (!std::isdigit(static_cast<unsigned char>(line[i])) || width > 100000) return std::nullopt;
    width = width * 10 + (line[i] - '0');
  }
  for (i = x + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && height <= 100000; ++i)
    height = height * 10 + (line[i] - '0');
  // If i has not moved past x + 1, no digit followed the 'x'.
  if (i == x + 1 || width <= 0 || height <= 0) return std::nullopt;
  return std::pair{width, height};
}

std::string keyfile_value(std::string_view text, std::string_view group, std::string_view key) {
  bool in_group = false;
  for (const std::string& raw : split(text, "\n")) {
    const std::string_view line = trim(raw);
    if (line.starts_with("[")) {
      in_group = line == "[" + std::string(group) + "]";
      continue;
    }
    if (!in_group || !line.starts_with(key)) continue;
    // A prefix match is not enough: for the key "name", a line "names=a" leaves "s=a", which does
    // not start with "=", and the search goes on. Blanks around "=" are accepted, and the first
    // match in the group wins.
    const std::string_view rest = trim(line.substr(key.size()));
    if (rest.starts_with("=")) return std::string(trim(rest.substr(1)));
  }
  return "";
}

// Takes the first release tag that carries a quoted version, in document order, so a release
// without one is passed over for the next. Text decoding goes through xml_text.
std::string metainfo_release_version(std::string_view xml) {
  for (size_t at = xml.find("<release"); at != std::string_view::npos; at = xml.find("<release", at + 1)) {
    const size_t end = xml.find('>', at);
    if (end == std::string_view::npos) return "";
    const std::string_view tag = xml.substr(at, end - at);
    if (tag.size() > 8 && tag[8] != ' ' && tag[8] != '\t' && tag[8] != '\n') continue;  // <releases>
    // The offsets count from the blank before the name: in `<release version="1.2"` v is 8, the
    // quote is at 17 and the value runs from 18 up to the closing quote at 21, three characters.
    const size_t v = tag.find(" version=");
    if (v == std::string_view::npos || v + 10 >= tag.size()) continue;
    const char quote = tag[v + 9];
    const size_t close = tag.find(quote, v + 10);
    if ((quote != '"' && quote != '\'') || close == std::string_view::npos) continue;
    return xml_text(tag.substr(v + 10, close - v - 10));
  }
  return "";
}

std::string metainfo_developer(std::string_view xml) {
  if (std::string name = element_text(xml, "developer_name"); !name.empty()) return name;
  // The newer form: <developer id="…"><name>…</name></developer>.
  const size_t at = xml.find("<developer");
  if (at == std::string_view::npos) return "";
  // The name is looked for only from the developer tag up to its closing tag, since the
  // application's own <name> uses the same element.
  return element_text(xml, "name", at, xml.find("</developer>", at));
}

std::string flatpak_deploy_origin(std::string_view deploy) {
  const size_t nul = deploy.find('\0');
  // The record is binary, so its first string ends at a NUL. A missing, immediate or distant NUL
  // (past 200 bytes) means that it does not begin with a usable name.
  if (nul == std::string_view::npos || nul == 0 || nul > 200) return "";
  const std::string_view name = deploy.substr(0, nul);
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return "";
  return std::string(name);
}

std::string snap_yaml_value(std::string_view yaml, std::string_view key) {
  for (const std::string& line : split(yaml, "\n")) {
    // Indented lines belong to nested blocks, so a "type:" below another key is not mistaken for
    // the snap's own.
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || !line.starts_with(key)) continue;
    const std::string_view rest = std::string_view(line).substr(key.size());
    if (rest.starts_with(":")) return unquote(rest.substr(1));
  }
  return "";
}

std::map<std::string, std::string> publishers_from_snap_list(std::string_view output) {
  std::map<std::string, std::string> out;
  bool header = true;
  for (const std::string& line : split(output, "\n")) {
    std::vector<std::string> cols;
    for (const std::string& w : split(line, " "))
      if (!trim(w).empty()) cols.emplace_back(trim(w));
    if (header) {
      // Everything up to and including the row that starts with "Name" is dropped; output without
      // that row gives an empty map.
      header = cols.empty() || cols[0] != "Name" ? header : false;
      continue;
    }
    if (cols.size() < 5) continue;
    // Columns are split on blanks: name, version, revision, tracking, publisher, so the publisher
    // is the fifth.
    std::string publisher = cols[4];
    // "canonical✓", "someone*": the marks are not part of the name.
    for (bool cut = true; cut;) {
      // Passes repeat until no mark is cut, which removes several in a row. A publisher consisting
      // of nothing but a mark is kept, as a cut must leave some text.
      cut = false;
      for (std::string_view mark : {"\u2713", "\u272A", "*"})
        if (publisher.size() > mark.size() && std::string_view(publisher).ends_with(mark)) {
          publisher.resize(publisher.size() - mark.size());
          cut = true;
        }
    }
    // A lone "-" stands for no publisher, so the snap gets no entry and the caller's lookup leaves
    // the field unset.
    if (publisher != "-") out[cols[0]] = publisher;
  }
  return out;
}

}  // namespace tavro::platform::inventory
