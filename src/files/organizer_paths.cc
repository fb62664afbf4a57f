#include "files/organizer_paths.h"

#include <openssl/evp.h>

#include <system_error>

#include "base/text.h"
#include "base/unicode_text.h"

namespace tavro::files {

namespace fs = std::filesystem;

namespace {

// Decodes one UTF-8 sequence at `i`; returns its code point and moves `i` past it.
char32_t next_code_point(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<std::size_t>(len);
  return cp;
}

// Letters and digits of any script: everything past ASCII that is not punctuation, a symbol
// or a space of the common blocks counts, which keeps kana, kanji and accented letters.
bool name_char(char32_t cp) {
  if (cp < 0x80) return std::isalnum(static_cast<int>(cp)) || cp == '-' || cp == '_';
  if (cp <= 0xBF) return cp == 0xAA || cp == 0xB5 || cp == 0xBA;
  if (cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;   // punctuation, symbols, arrows, shapes
  if (cp >= 0x3000 && cp <= 0x303F) return cp == 0x3005 || cp == 0x3006 || cp == 0x3007;  // CJK punctuation
  if (cp >= 0xFE00 && cp <= 0xFE0F) return false;   // variation selectors
  if (cp >= 0xFF00 && cp <= 0xFF0F) return false;   // full-width punctuation
  if (cp >= 0x1F000) return false;                  // emoji and other pictographs
  return true;
}

}  // namespace

fs::path normalize_folder(const fs::path& path) {
  std::error_code ec;
  fs::path abs = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec) abs = path;
  abs = abs.lexically_normal();
  if (!abs.empty() && abs.filename().empty() && abs != abs.root_path()) abs = abs.parent_path();
  return abs;
}

std::string folder_key(const fs::path& folder) {
  const std::string text = utf8_lower(normalize_folder(folder).string());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
  return to_hex(digest, size).substr(0, 16);
}

std::string log_stem(const fs::path& folder) {
  const std::string name = normalize_folder(folder).filename().string();
  std::string kept;
  int count = 0;
  for (std::size_t i = 0; i < name.size() && count < 40;) {
    const std::size_t start = i;
    if (name_char(next_code_point(name, i))) {
      kept.append(name, start, i - start);
      ++count;
    }
  }
  return (kept.empty() ? std::string("folder") : kept) + "-" + folder_key(folder);
}

fs::path log_path_for(const fs::path& folder, const fs::path& log_dir) {
  const fs::path legacy = normalize_folder(folder) / LEGACY_LOG_NAME;
  std::error_code ec;
  if (fs::is_regular_file(legacy, ec)) return legacy;
  return log_dir / (log_stem(folder) + ".json");
}

fs::path journal_path_for(const fs::path& folder, const fs::path& log_dir) {
  return log_dir / (log_stem(folder) + ".journal");
}

}  // namespace tavro::files
