#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavro::app {

// HTTPS with certificate and host-name verification, for the update check and its download.
struct TlsOptions {
  std::string user_agent;
  std::filesystem::path ca_file;  // empty: the system's trusted roots
};

// The body of a GET, within `limit` in all.
Result<std::string> https_get_text(const std::string& url, const TlsOptions& tls, std::chrono::milliseconds limit);

// Downloads into `file`, calling progress(bytes read, total announced by the server or 0)
// after each piece. The transfer fails when nothing arrives for `stall`; a failed transfer
// removes what was written.
Result<std::int64_t> https_download(const std::string& url, const TlsOptions& tls, std::chrono::milliseconds stall,
                                    const std::filesystem::path& file,
                                    const std::function<void(std::int64_t read, std::int64_t total)>& progress);

}  // namespace tavro::app
