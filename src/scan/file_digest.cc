#include "scan/file_digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/text.h"

namespace tavro::scan {

namespace {

constexpr std::size_t PIECE = 256 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
struct DigestFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

File open_unbuffered(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);  // we read in large pieces already
  return file;
}

Digest digest_start() {
  Digest ctx(EVP_MD_CTX_new());
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) ctx.reset();
  return ctx;
}

std::optional<std::string> digest_finish(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx, digest, &len) != 1) return std::nullopt;
  return to_hex(digest, len);
}

// One reading buffer per thread, made once and never cleared: the reads overwrite it anyway.
unsigned char* piece_buffer() {
  thread_local const std::unique_ptr<unsigned char[]> buf = std::make_unique_for_overwrite<unsigned char[]>(PIECE);
  return buf.get();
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

std::optional<std::string> content_digest_of_file(const std::filesystem::path& path, std::string_view known_start) {
  const File file = open_unbuffered(path);
  if (!file) return std::nullopt;
  if (!known_start.empty() && std::fseek(file.get(), static_cast<long>(known_start.size()), SEEK_SET) != 0) {
    return std::nullopt;
  }
  const Digest ctx = digest_start();
  if (!ctx) return std::nullopt;
  if (!known_start.empty() && EVP_DigestUpdate(ctx.get(), known_start.data(), known_start.size()) != 1) {
    return std::nullopt;
  }
  unsigned char* const buf = piece_buffer();
  for (;;) {
    const std::size_t n = std::fread(buf, 1, PIECE, file.get());
    if (n > 0 && EVP_DigestUpdate(ctx.get(), buf, n) != 1) return std::nullopt;
    if (n < PIECE) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return digest_finish(ctx.get());
}

std::optional<std::string> content_digest_of_bytes(std::string_view bytes) {
  const Digest ctx = digest_start();
  if (!ctx || EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) return std::nullopt;
  return digest_finish(ctx.get());
}

}  // namespace tavro::scan
