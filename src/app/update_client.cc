/*
 * Fetches over HTTPS with libcurl, either a short text into memory or a file to disk. Both entry
 * points take a handle from verified_handle, add their own time limits and write callback, and run
 * it through perform, which turns curl errors and statuses outside 200 to 299 into failures. The
 * callbacks run during perform, so the objects they write to must live until it returns.
 */
#include "app/update_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

namespace tavro::app {

namespace {

// 1u << 20 is 1048576 bytes, the most append_text lets a body reach.
constexpr std::size_t MAX_MANIFEST_BYTES = 1u << 20;
constexpr long PIECE_BYTES = 131072;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

Result<Easy> verified_handle(const std::string& url, const TlsOptions& tls) {
  // Global set-up must not run twice at once, so call_once makes concurrent first callers wait for
  // one run.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Easy easy(curl_easy_init());
  if (!easy) return fail("could not create an HTTPS handle");
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects have their own protocol list; without this line a redirect could lead to plain HTTP.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, tls.user_agent.c_str());
  if (!tls.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, tls.ca_file.c_str());
  return easy;
}

Result<void> perform(CURL* h) {
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = curl_easy_perform(h);
  // curl may leave the buffer empty, so the general text for the code stands in.
  if (rc != CURLE_OK) return fail(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // This is the status of the last response after redirects. It is checked after the transfer, so
  // the body of a 404 has already gone to the callback.
  if (status < 200 || status >= 300) return fail("the server answered HTTP " + std::to_string(status));
  return {};
}

std::size_t append_text(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  // Taking fewer bytes than offered makes curl abort, so a body over the limit fails instead of
  // being cut short.
  if (body->size() + size * count > MAX_MANIFEST_BYTES) return 0;
  body->append(data, size * count);
  return size * count;
}

// State kept between calls of write_piece. It owns nothing: https_download closes the file, and
// progress points to the caller's function.
struct Download {
  std::FILE* file = nullptr;
  CURL* handle = nullptr;
  std::int64_t read = 0;
  const std::function<void(std::int64_t, std::int64_t)>* progress = nullptr;
};

std::size_t write_piece(char* data, std::size_t size, std::size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const std::size_t bytes = size * count;
  if (std::fwrite(data, 1, bytes, d->file) != bytes) return 0;
  d->read += static_cast<std::int64_t>(bytes);
  curl_off_t total = -1;
  curl_easy_getinfo(d->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  // curl reports -1 for an unknown length, which is passed on as 0.
  if (*d->progress) (*d->progress)(d->read, total > 0 ? static_cast<std::int64_t>(total) : 0);
  return bytes;
}

}  // namespace

Result<std::string> https_get_text(const std::string& url, const TlsOptions& tls, std::chrono::milliseconds limit) {
  auto easy = verified_handle(url, tls);
  if (!easy) return std::unexpected(easy.error());
  std::string body;
  curl_easy_setopt(easy->get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(easy->get(), CURLOPT_WRITEFUNCTION, append_text);
  curl_easy_setopt(easy->get(), CURLOPT_WRITEDATA, &body);
  if (auto done = perform(easy->get()); !done) return std::unexpected(done.error());
  return body;
}

Result<std::int64_t> https_download(const std::string& url, const TlsOptions& tls, std::chrono::milliseconds stall,
                                    const std::filesystem::path& file,
                                    const std::function<void(std::int64_t, std::int64_t)>& progress) {
  auto easy = verified_handle(url, tls);
  if (!easy) return std::unexpected(easy.error());
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return fail("could not create " + file.string());
  Download d{out, easy->get(), 0, &progress};
  CURL* h = easy->get();
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(stall.count()));
  // A transfer that stalls for the whole limit fails; a slow but moving one goes on.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // The option takes whole seconds, and 0 would switch the check off: a stall of 500 ms becomes 1,
  // and 2500 ms becomes 2.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<long long>(1, stall.count() / 1000)));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, PIECE_BYTES);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_piece);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &d);
  auto done = perform(h);
  // Closing flushes what is still buffered, so a full disk may show only here. It is done on
  // failure too, before the file is removed.
  const bool closed = std::fclose(out) == 0;
  std::error_code ec;
  if (!done || !closed) {
    std::filesystem::remove(file, ec);
    if (!done) return std::unexpected(done.error());
    return fail("could not write " + file.string());
  }
  // A transfer cut short of what the server announced is a failure too.
  curl_off_t announced = -1;
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  // With no announced length there is nothing to compare, and the count of bytes read is returned
  // as it is.
  if (announced > 0 && d.read != announced) {
    std::filesystem::remove(file, ec);
    return fail("the download ended after " + std::to_string(d.read) + " of " + std::to_string(announced) + " bytes");
  }
  return d.read;
}

}  // namespace tavro::app
