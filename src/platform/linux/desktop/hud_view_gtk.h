#pragma once

#include <memory>

#include "platform/desktop.h"

namespace tavro::platform {

// The HUD's natively drawn window (GTK, cairo, Pango).
std::unique_ptr<HudView> make_gtk_hud_view(const WindowSpec& spec);

}  // namespace tavro::platform
