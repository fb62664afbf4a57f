#pragma once

#include <string>
#include <string_view>

namespace tavro::scan {

// Text made safe for HTML element content and for quoted attribute values alike. Invalid UTF-8
// (a file name on Linux may hold any bytes) becomes U+FFFD, so the page stays valid UTF-8.
std::string html_escape(std::string_view text);

}  // namespace tavro::scan
