#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavro::assistant {

struct HttpLimits {
  std::chrono::milliseconds connect{4000};
  std::chrono::milliseconds total{4000};
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Plain HTTP for the loopback model server: one libcurl handle per request, no proxy, no
// redirects. A refused connection, a time limit, a stop request or a transport error is a
// failed Result; any HTTP status (error statuses included) is a response.
//
// A stop request on `stop` ends the transfer within a few milliseconds, so threads blocked in a
// request can be joined promptly at quit.
Result<HttpResponse> http_get(const std::string& url, const HttpLimits& limits, std::stop_token stop = {});
Result<HttpResponse> http_post_json(const std::string& url, std::string_view body, const HttpLimits& limits,
                                    std::stop_token stop = {});

}  // namespace tavro::assistant
