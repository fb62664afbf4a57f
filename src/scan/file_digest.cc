#include "scan/file_digest.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tavro::scan {

namespace {

// Pieces small enough to stay in the processor's cache between the read and the comparison,
// and to live on the reading thread's stack: buffers from the heap that large would be mapped
// and unmapped for every thread, and each unmapping interrupts every processor.
constexpr std::size_t PIECE = 64 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
struct StateFree {
  void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};
using HashState = std::unique_ptr<XXH3_state_t, StateFree>;

File open_unbuffered(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);  // we read in large pieces already
  return file;
}

// Opened and moved past its first `skip` bytes; empty when that fails.
File open_from(const std::filesystem::path& path, std::size_t skip) {
  File file = open_unbuffered(path);
  if (file && skip > 0 && std::fseek(file.get(), static_cast<long>(skip), SEEK_SET) != 0) file.reset();
  return file;
}

std::string key_text(XXH128_hash_t hash) {
  std::string key(16, '\0');
  std::memcpy(key.data(), &hash.low64, 8);
  std::memcpy(key.data() + 8, &hash.high64, 8);
  return key;
}

}  // namespace

std::optional<FileHead> read_head(const std::filesystem::path& path, std::size_t limit) {
  const File file = open_unbuffered(path);
  if (!file) return std::nullopt;
  // One byte more than asked tells whether the file ends within the head.
  FileHead head;
  head.bytes.resize(limit + 1);
  const std::size_t n = std::fread(head.bytes.data(), 1, head.bytes.size(), file.get());
  if (std::ferror(file.get())) return std::nullopt;
  head.whole = n <= limit;
  head.bytes.resize(std::min(n, limit));
  return head;
}

std::optional<std::string> content_key_of_file(const std::filesystem::path& path, std::string_view known_start) {
  const File file = open_from(path, known_start.size());
  if (!file) return std::nullopt;
  const HashState state(XXH3_createState());
  if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) return std::nullopt;
  if (XXH3_128bits_update(state.get(), known_start.data(), known_start.size()) != XXH_OK) return std::nullopt;
  alignas(64) unsigned char buf[PIECE];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, PIECE, file.get());
    if (n > 0 && XXH3_128bits_update(state.get(), buf, n) != XXH_OK) return std::nullopt;
    if (n < PIECE) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return key_text(XXH3_128bits_digest(state.get()));
}

std::string content_key_of_bytes(std::string_view bytes) { return key_text(XXH3_128bits(bytes.data(), bytes.size())); }

Sameness same_content(const std::filesystem::path& first, const std::filesystem::path& second, std::size_t skip,
                      std::size_t length) {
  const std::filesystem::path* const others[] = {&second};
  return same_content_as(first, others, skip, length).front();
}

std::vector<Sameness> same_content_as(const std::filesystem::path& first,
                                      std::span<const std::filesystem::path* const> others, std::size_t skip,
                                      std::size_t length) {
  std::vector<Sameness> verdicts(others.size(), Sameness::same);
  const File a = open_from(first, skip);
  if (!a) {
    std::fill(verdicts.begin(), verdicts.end(), Sameness::first_unreadable);
    return verdicts;
  }
  // The files still equal to the first so far, open where their comparison has reached.
  std::vector<File> files;
  std::vector<std::size_t> open_ones;
  files.reserve(others.size());
  for (std::size_t i = 0; i < others.size(); ++i) {
    files.push_back(open_from(*others[i], skip));
    if (files.back()) open_ones.push_back(i);
    else verdicts[i] = Sameness::second_unreadable;
  }
  alignas(64) unsigned char buf_a[PIECE];
  alignas(64) unsigned char buf_b[PIECE];
  for (std::size_t left = length; left > 0 && !open_ones.empty();) {
    const std::size_t want = std::min(left, PIECE);
    const std::size_t na = std::fread(buf_a, 1, want, a.get());
    if (std::ferror(a.get())) {
      for (const std::size_t i : open_ones) verdicts[i] = Sameness::first_unreadable;
      break;
    }
    std::erase_if(open_ones, [&](std::size_t i) {
      std::FILE* b = files[i].get();
      const std::size_t nb = std::fread(buf_b, 1, want, b);
      if (std::ferror(b)) {
        verdicts[i] = Sameness::second_unreadable;
        return true;
      }
      // A file that changed size since it was listed is not the other's twin.
      if (na != nb || std::memcmp(buf_a, buf_b, na) != 0) {
        verdicts[i] = Sameness::different;
        return true;
      }
      if (na < want && length != SIZE_MAX) {
        verdicts[i] = Sameness::different;
        return true;
      }
      return false;
    });
    if (na < want) break;  // both at their ends: what is left open is the same
    if (length != SIZE_MAX) left -= na;
  }
  return verdicts;
}

}  // namespace tavro::scan
