#include "assistant/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tavro::assistant {

namespace {

// A misbehaving server must not make us hold an unbounded answer in memory.
constexpr std::size_t MAX_BODY_BYTES = 16u << 20;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const std::size_t bytes = size * count;
  if (body->size() + bytes > MAX_BODY_BYTES) return 0;  // makes libcurl fail the transfer
  body->append(data, bytes);
  return bytes;
}

Result<Easy> make_handle(const std::string& url, const HttpLimits& limits, std::string& body) {
  init_curl_once();
  Easy easy(curl_easy_init());
  if (!easy) return fail("could not create an HTTP handle");
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");  // a proxy from the environment must not see loopback traffic
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM: requests run on many threads
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  return easy;
}

// Runs the transfer through a multi handle so that a stop request can wake the wait at once.
Result<HttpResponse> perform(CURL* easy, std::string& body, std::stop_token stop) {
  Multi multi(curl_multi_init());
  if (!multi) return fail("could not create an HTTP handle");
  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return fail("could not start the HTTP request");
  struct Detach {
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl_multi_remove_handle(multi, easy); }
  } detach{multi.get(), easy};
  // Destroyed first: once it is gone no other thread can touch the multi handle.
  std::stop_callback wake(stop, [handle = multi.get()] { curl_multi_wakeup(handle); });

  for (;;) {
    if (stop.stop_requested()) return fail("request stopped");
    int running = 0;
    if (CURLMcode rc = curl_multi_perform(multi.get(), &running); rc != CURLM_OK) return fail(curl_multi_strerror(rc));
    if (running == 0) break;
    // libcurl shortens this wait to its own time limits.
    if (CURLMcode rc = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr); rc != CURLM_OK)
      return fail(curl_multi_strerror(rc));
  }

  int left = 0;
  CURLcode code = CURLE_FAILED_INIT;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) code = message->data.result;
  }
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  HttpResponse response;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(body);
  return response;
}

}  // namespace

Result<HttpResponse> http_get(const std::string& url, const HttpLimits& limits, std::stop_token stop) {
  std::string body;
  auto easy = make_handle(url, limits, body);
  if (!easy) return std::unexpected(easy.error());
  curl_easy_setopt(easy->get(), CURLOPT_HTTPGET, 1L);
  return perform(easy->get(), body, std::move(stop));
}

Result<HttpResponse> http_post_json(const std::string& url, std::string_view payload, const HttpLimits& limits,
                                    std::stop_token stop) {
  std::string body;
  auto easy = make_handle(url, limits, body);
  if (!easy) return std::unexpected(easy.error());
  HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!headers) return fail("could not build the request headers");
  // Without this libcurl waits a second for "100 Continue" before sending a larger body.
  if (!curl_slist_append(headers.get(), "Expect:")) return fail("could not build the request headers");
  CURL* h = easy->get();
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  return perform(h, body, std::move(stop));
}

}  // namespace tavro::assistant
