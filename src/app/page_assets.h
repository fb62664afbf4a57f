#pragma once

#include <string_view>

namespace tavro::app {

// The main page and the HUD page, built into the binary.
std::string_view embedded_main_page();
std::string_view embedded_hud_page();

}  // namespace tavro::app
