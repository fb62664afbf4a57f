#pragma once

#include <string_view>

namespace tavro {

inline constexpr std::string_view APP_NAME = "Tavro";
inline constexpr std::string_view APP_ID = "Dovrakel";
inline constexpr std::string_view APP_VERSION = "1.1.0";
// The product website; the update manifest is WEBSITE_URL + "/version.json".
inline constexpr std::string_view WEBSITE_URL = "https://tavro.dovrakel.app";

}  // namespace tavro
