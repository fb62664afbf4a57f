#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <array>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/hud_scene.h"

namespace tavro::platform::hud {

struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool meets(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

inline constexpr int WIDTH = 400;
inline constexpr int HEIGHT = 530;
inline constexpr std::size_t ROWS = 4;

// The parts of the window that change, each repainted on its own. The layout is the HUD page's,
// measured in its 400 × 530 window.
inline constexpr Rect CLOCK{326, 11, 70, 22};
inline constexpr Rect PILL{150, 9, 140, 26};  // room for the widest text
inline constexpr Rect DOT{160, 17, 9, 9};
inline constexpr Rect RING{19, 67, 84, 84};
inline constexpr Rect SPARK{111, 82, 268, 38};
inline constexpr Rect FIGURES{112, 137, 266, 19};
inline constexpr Rect MEMORY{22, 184, 357, 31};
inline constexpr Rect DISK{22, 221.6, 357, 31};
inline constexpr Rect UP{50, 294, 142, 24};
inline constexpr Rect DOWN{244, 294, 142, 24};
inline constexpr Rect PROCS{22, 369, 357, 100};
inline constexpr double USAGE_BAR_W = 354;
inline constexpr double PROC_BAR_W = 56;
Rect usage_bar(bool disk);
Rect process_row(std::size_t i);
Rect process_bar(std::size_t i);
Rect process_name(std::size_t i);
// The drag area: the header left of the clock.
inline constexpr Rect DRAG{0, 0, 326, 44};

// What moves, as it is shown at this moment.
struct Shown {
  double ring = 0;
  double memory_bar = 0;
  double disk_bar = 0;
  std::array<double, ROWS> process_bars{};
  double dot = 1;
  std::string clock = "--:--:--";
};

// Draws the HUD with cairo and Pango. The parts that never change are drawn once into an image
// and copied; the others are drawn only where the repaint's clip reaches them.
class Painter {
 public:
  Painter();
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // `clips` are the rectangles being repainted. With `drawn` given, the texts drawn are noted
  // in it by the names of the HUD's table of cases.
  void paint(cairo_t* cr, const std::vector<Rect>& clips, const HudScene& scene, const Shown& shown, Json* drawn);

 private:
  enum Font : std::size_t {
    TITLE, PILL_TEXT, CLOCK_TEXT, CPU_VALUE, CAPTION, CARD_TITLE, NOTE, LABEL, FIGURE, ROW_LABEL, USAGE_TEXT,
    USAGE_PCT, NET_VALUE, PROC_NAME, PROC_MONO, FONT_COUNT
  };
  // The texts that change keep a layout each, shaped again only when their text changes.
  enum Slot : std::size_t {
    S_PILL, S_CLOCK, S_CPU, S_GHZ, S_PEAK, S_UPTIME, S_MEMORY_LABEL, S_MEMORY, S_MEMORY_PCT,
    S_DISK_LABEL, S_DISK, S_DISK_PCT, S_UP, S_UP_UNIT, S_DOWN, S_DOWN_UNIT, S_NOTE, S_ROWS,
    SLOT_COUNT = S_ROWS + 3 * ROWS
  };
  struct Shaped {
    PangoLayout* layout = nullptr;
    std::string text;
    double width = 0;
    double height = 0;
    double baseline = 0;
    bool fresh = false;
  };
  Shaped& shaped(Slot slot, Font font, const std::string& text, double max_width = -1);
  // Draws a shaped text with its line box's top at `top`; `right` aligns its right end to x.
  void draw(cairo_t* cr, const Shaped& t, double x, double top, double line, std::uint32_t colour, bool right = false);
  PangoLayout* layout(Font font, const std::string& text);
  // Draws `text` with its line box's top at `top` (the text centred in the box, as a browser
  // does); `right` aligns its right end to x. Returns its width.
  double text(cairo_t* cr, Font font, const std::string& s, double x, double top, double line, std::uint32_t colour,
              bool right = false, double alpha = 1);
  double text_width(Font font, const std::string& s);
  double baseline(Font font);
  void background(cairo_t* cr);
  void pill(cairo_t* cr, const HudScene& s, double dot, bool with_text);
  void pill_dot(cairo_t* cr, const HudScene& s, double dot);
  void ring(cairo_t* cr, const HudScene& s, double shown);
  void spark(cairo_t* cr, const HudScene& s);
  void usage(cairo_t* cr, const HudUsageRow& row, double top, double bar, Json* drawn, const char* key);
  void processes(cairo_t* cr, const std::vector<Rect>& clips, const HudScene& s, const Shown& shown, Json* drawn);

  PangoContext* context_ = nullptr;
  std::array<PangoLayout*, FONT_COUNT> layouts_{};
  std::array<Shaped, SLOT_COUNT> shaped_{};
  cairo_surface_t* background_ = nullptr;
};

}  // namespace tavro::platform::hud
