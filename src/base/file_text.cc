/*
 * Reads and replaces whole files in binary mode, so no line ending is translated, and turns paths
 * into URIs. The write fills and closes a temporary file beside the target before renaming it;
 * failures come back as values rather than as exceptions thrown by this code.
 */
#include "base/file_text.h"

#include <fstream>
#include <atomic>
#include <sstream>
#include <thread>

namespace tavro {

std::optional<std::string> read_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

std::string file_uri(const std::filesystem::path& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // Bytes are taken as unsigned so that those from 0x80 up give valid hex indexes: a blank becomes
  // %20 and the two bytes C3 A9 become %C3%A9.
  for (unsigned char c : path.string()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace tavro

namespace tavro {

Result<void> write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> counter{0};
  // The counter makes successive calls on one thread use different names.
  const auto tag = std::hash<std::thread::id>{}(std::this_thread::get_id()) ^ (counter.fetch_add(1) * 2654435761u);
  const fs::path temporary = path.string() + ".tmp-" + std::to_string(tag);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail("Could not create " + temporary.string());
    std::error_code ec;
    // The mode is narrowed while the file is still empty, and the rename carries it over to path.
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings buffered write errors out before the check below.
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temporary, ec);
      return fail("Could not write " + temporary.string());
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return fail("Could not write " + path.string() + ": " + ec.message());
  }
  return {};
}

}  // namespace tavro
