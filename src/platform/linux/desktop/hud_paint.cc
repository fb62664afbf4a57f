/*
 * Draws the HUD with cairo and Pango, redrawing only the parts that the clip rectangles meet. What
 * does not change is drawn once into a background image; each paint lays that image down first and
 * puts the changing values over it. Those values go through text slots that keep their measured
 * layout until the text changes. Positions are fixed numbers shared between the background and the
 * methods that draw over it, so a part that moves has to move in both. When a Json object is
 * passed in, the texts of the repainted parts are recorded there.
 */
#include "platform/linux/desktop/hud_paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavro::platform::hud {

namespace {

constexpr std::uint32_t PAGE = 0x07090D;
constexpr std::uint32_t CARD = 0x0E1219;
constexpr std::uint32_t HEAD = 0x0A0D13;
constexpr std::uint32_t LINE = 0x1A2230;
constexpr std::uint32_t TRACK = 0x141C28;
constexpr std::uint32_t TEXT = 0xDDE4F0;
constexpr std::uint32_t MUTED = 0x7A8AA0;
constexpr std::uint32_t UP_COLOUR = 0xF5A524;
constexpr std::uint32_t DOWN_COLOUR = 0x5B9CF6;
constexpr const char* SANS = "Segoe UI, DejaVu Sans, Noto Sans, sans-serif";
constexpr const char* MONO = "Cascadia Code, Consolas, DejaVu Sans Mono, monospace";

// One row of the table below, whose order must match Painter::Font because the constructor indexes
// it by that enum. Letter spacing is a share of the font size.
struct FontSpec {
  const char* family;
  double px;
  int weight;
  double letter_spacing_em;
};
// By Painter::Font. The page's semibold weights (600, 650) are asked for as bold: the fonts a
// browser falls back to here have no semibold face, and it then draws them bold.
constexpr FontSpec FONTS[] = {
    {SANS, 13, 700, 0},  // title
    {SANS, 11, 700, 0},  // pill
    {MONO, 12, 400, 0},  // clock
    {MONO, 20, 700, 0},  // ring's centre
    {SANS, 10, 400, 0},  // "CPU %"
    {SANS, 11, 700, 0.08},  // card titles
    {SANS, 11, 400, 0},  // notes
    {SANS, 11, 400, 0},  // small labels
    {MONO, 12, 700, 0},  // figures under the sparkline
    {SANS, 13, 700, 0},  // "Memory", "Disk /"
    {MONO, 12, 400, 0},  // "6.4 / 16 GB"
    {MONO, 13, 700, 0},  // "40%"
    {MONO, 16, 700, 0},  // network values
    {SANS, 13, 400, 0},  // process names
    {MONO, 13, 400, 0},  // process figures
};

// Splits 0xRRGGBB into the 0 to 1 channels cairo wants: 0xF5A524 gives 245/255, 165/255 and
// 36/255.
void colour(cairo_t* cr, std::uint32_t c, double alpha = 1) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, alpha);
}

// Leaves a closed path for the caller to fill, stroke or clip with; cairo joins the four corner
// arcs by straight lines. The radius is held to half the shorter side, so a bar fill 1 px wide and
// 5 px high gets 0.5 instead of 2.5 and its corners do not cross.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

void card(cairo_t* cr, double x, double y, double w, double h) {
  // A 1 px line is centred on its path, so the half-pixel inset keeps the border inside the given
  // rectangle and sharp at whole coordinates. The outer corner radius comes to 9.5 + 0.5 = 10.
  rounded(cr, x + 0.5, y + 0.5, w - 1, h - 1, 9.5);
  colour(cr, CARD);
  cairo_fill_preserve(cr);
  colour(cr, LINE);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// The application's mark: a gauge arc, a heartbeat line and a dot, on a 24 × 24 grid.
void mark(cairo_t* cr, double x, double y, double size) {
  // Scale, line caps and joins are changed below; save and restore keep them from reaching later
  // drawing.
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, size / 24, size / 24);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // From (5.9, 17.1) over the top to (18.1, 17.1) on a circle of radius 8.5 around (12, 11.1).
  const double cy = 17.1 - std::sqrt(8.5 * 8.5 - 6.1 * 6.1);
  const double a0 = std::atan2(17.1 - cy, 5.9 - 12);
  const double a1 = std::atan2(17.1 - cy, 18.1 - 12);
  cairo_new_path(cr);
  // y grows downwards, so angles grow clockwise. The arc starts near 136° and the added full turn
  // takes its end to about 404°, a sweep of some 268° over the top and not the short way along the
  // bottom.
  cairo_arc(cr, 12, cy, 8.5, a0, a1 + 2 * std::numbers::pi);
  // Widths are in grid units and shrink with the scale: at size 16 this is 2.6 × 16 / 24, about
  // 1.7 px.
  cairo_set_line_width(cr, 2.6);
  colour(cr, 0x2DD4C0);
  cairo_stroke(cr);
  const double beat[][2] = {{6, 12}, {9.3, 12}, {10.8, 8.8}, {12.8, 15.2}, {14.2, 12}, {16.7, 12}};
  cairo_move_to(cr, beat[0][0], beat[0][1]);
  for (const auto& p : beat) cairo_line_to(cr, p[0], p[1]);
  cairo_set_line_width(cr, 2);
  colour(cr, 0x8AF0FF);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_arc(cr, 16.9, 12, 1.35, 0, 2 * std::numbers::pi);
  colour(cr, 0xFFFFFF);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The network arrows, 18 × 18 from a 24 × 24 grid.
void arrow(cairo_t* cr, double x, double y, bool up, std::uint32_t c) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, 18.0 / 24, 18.0 / 24);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 2.2);
  // The shaft and the head are two subpaths of one path, so a single stroke draws both.
  if (up) {
    cairo_move_to(cr, 12, 19);
    cairo_line_to(cr, 12, 5);
    cairo_move_to(cr, 6, 11);
    cairo_line_to(cr, 12, 5);
    cairo_line_to(cr, 18, 11);
  } else {
    cairo_move_to(cr, 12, 5);
    cairo_line_to(cr, 12, 19);
    cairo_move_to(cr, 6, 13);
    cairo_line_to(cr, 12, 19);
    cairo_line_to(cr, 18, 13);
  }
  colour(cr, c);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void bar(cairo_t* cr, const Rect& r, double pct, std::uint32_t c) {
  rounded(cr, r.x, r.y, r.w, r.h, r.h / 2);
  colour(cr, TRACK);
  cairo_fill(cr);
  // Values outside 0 to 100 are held to the track. At 0 the function ends with the empty track
  // drawn, which is what background() uses it for.
  const double w = r.w * std::clamp(pct, 0.0, 100.0) / 100;
  if (w <= 0) return;
  // The fill is cut by the track's rounded ends, as the page's overflow does.
  cairo_save(cr);
  rounded(cr, r.x, r.y, r.w, r.h, r.h / 2);
  cairo_clip(cr);
  rounded(cr, r.x, r.y, w, r.h, r.h / 2);
  colour(cr, c);
  cairo_fill(cr);
  cairo_restore(cr);
}

void fill_rect(cairo_t* cr, const Rect& r, std::uint32_t c) {
  cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  colour(cr, c);
  cairo_fill(cr);
}

bool touched(const std::vector<Rect>& clips, const Rect& r) {
  // An empty clip list touches nothing, so paint() would then lay down the background alone.
  return std::any_of(clips.begin(), clips.end(), [&](const Rect& c) { return c.meets(r); });
}

// True when every clip that meets `r` lies inside `inner`.
bool only_within(const std::vector<Rect>& clips, const Rect& r, const Rect& inner) {
  return std::all_of(clips.begin(), clips.end(), [&](const Rect& c) {
    return !c.meets(r) ||
           (c.x >= inner.x && c.y >= inner.y && c.x + c.w <= inner.x + inner.w && c.y + c.h <= inner.y + inner.h);
  });
}

// Row i has its text line at PROC_TOP + i × PROC_STRIDE, so row 2 starts at 370.6 + 49.1 = 419.7.
// The functions below derive their rectangles from these values, which keeps repaint areas and
// drawing together.
constexpr double PROC_TOP = 370.6;
constexpr double PROC_STRIDE = 24.55;
constexpr double PROC_LINE = 17.55;

}  // namespace

Rect usage_bar(bool disk) { return {23, disk ? 246.3 : 208.8, USAGE_BAR_W, 5}; }
// Reaches 1 px above and below the text line. Row 0 ends at 389.15 and row 1 starts at 394.15, so
// repainting one row does not touch the next.
Rect process_row(std::size_t i) { return {22, PROC_TOP - 1 + PROC_STRIDE * static_cast<double>(i), 357, PROC_LINE + 2}; }
// The offset centres the 4 px bar on the text line: 6.8 + 2 is about half of 17.55.
Rect process_bar(std::size_t i) { return {197, PROC_TOP + 6.8 + PROC_STRIDE * static_cast<double>(i), PROC_BAR_W, 4}; }
Rect process_name(std::size_t i) { return {23, PROC_TOP + PROC_STRIDE * static_cast<double>(i), 166, PROC_LINE}; }

// Prepares one layout for each font, so that drawing a text later needs no new font setup. The
// Painter owns the context and the layouts; the font map is Pango's shared default and is not
// released.
Painter::Painter() {
  context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
  for (std::size_t i = 0; i < FONT_COUNT; ++i) {
    PangoLayout* l = pango_layout_new(context_);
    PangoFontDescription* d = pango_font_description_from_string(FONTS[i].family);
    // An absolute size is in device units and not points, so 13 px stays 13 px whatever the
    // screen's resolution setting.
    pango_font_description_set_absolute_size(d, FONTS[i].px * PANGO_SCALE);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(FONTS[i].weight));
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    // Pango takes the spacing in its own units, 1024 to the pixel: 0.08 em at 11 px is 0.88 px, or
    // 901 units.
    if (FONTS[i].letter_spacing_em > 0) {
      PangoAttrList* attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(
                                        static_cast<int>(FONTS[i].letter_spacing_em * FONTS[i].px * PANGO_SCALE)));
      pango_layout_set_attributes(l, attrs);
      pango_attr_list_unref(attrs);
    }
    layouts_[i] = l;
  }
}

Painter::~Painter() {
  for (PangoLayout* l : layouts_) g_object_unref(l);
  // A slot has no layout until its text is first drawn, and the background does not exist before
  // the first paint, so both are tested.
  for (Shaped& t : shaped_)
    if (t.layout) g_object_unref(t.layout);
  g_object_unref(context_);
  if (background_) cairo_surface_destroy(background_);
}

// Returns the font's shared layout with the new text in it. The next call for the same font
// overwrites it, so the result must be measured or drawn before then, and the caller does not own
// it.
PangoLayout* Painter::layout(Font font, const std::string& s) {
  PangoLayout* l = layouts_[font];
  pango_layout_set_width(l, -1);
  pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_text(l, s.c_str(), static_cast<int>(s.size()));
  return l;
}

// Returns the slot's text measured and ready to draw, doing the shaping again only when the text
// differs or `fresh` has been cleared. Font and maximum width are taken when the slot is first
// used and ignored afterwards, so a slot must keep to one font and one width.
Painter::Shaped& Painter::shaped(Slot slot, Font font, const std::string& text, double max_width) {
  Shaped& t = shaped_[slot];
  if (!t.layout) {
    t.layout = pango_layout_copy(layouts_[font]);
    if (max_width > 0) {
      // Text wider than this ends in an ellipsis, which keeps a long process name out of the bar
      // beside it.
      pango_layout_set_width(t.layout, static_cast<int>(max_width * PANGO_SCALE));
      pango_layout_set_ellipsize(t.layout, PANGO_ELLIPSIZE_END);
    }
  } else if (t.fresh && t.text == text) {
    return t;
  }
  t.text = text;
  t.fresh = true;
  pango_layout_set_text(t.layout, text.c_str(), static_cast<int>(text.size()));
  PangoRectangle logical;
  pango_layout_get_extents(t.layout, nullptr, &logical);
  t.width = logical.width / static_cast<double>(PANGO_SCALE);
  t.height = logical.height / static_cast<double>(PANGO_SCALE);
  t.baseline = pango_layout_get_baseline(t.layout) / static_cast<double>(PANGO_SCALE);
  return t;
}

// Centres the text in a line box as a browser does: a text 16 px high in a 20 px line starts 2 px
// below `top`. With `right` set, x is the text's right edge.
void Painter::draw(cairo_t* cr, const Shaped& t, double x, double top, double line, std::uint32_t c, bool right) {
  cairo_move_to(cr, right ? x - t.width : x, top + (line - t.height) / 2);
  colour(cr, c);
  pango_cairo_show_layout(cr, t.layout);
}

double Painter::text_width(Font font, const std::string& s) {
  PangoRectangle logical;
  pango_layout_get_extents(layout(font, s), nullptr, &logical);
  return logical.width / static_cast<double>(PANGO_SCALE);
}

double Painter::baseline(Font font) {
  return pango_layout_get_baseline(layout(font, "0")) / static_cast<double>(PANGO_SCALE);
}

// Measures and draws in one go without a slot, which suits the background's texts that are drawn
// once. It returns the width so that the caller can place the next text after it.
double Painter::text(cairo_t* cr, Font font, const std::string& s, double x, double top, double line,
                     std::uint32_t c, bool right, double alpha) {
  PangoLayout* l = layout(font, s);
  PangoRectangle logical;
  pango_layout_get_extents(l, nullptr, &logical);
  const double w = logical.width / static_cast<double>(PANGO_SCALE);
  const double h = logical.height / static_cast<double>(PANGO_SCALE);
  cairo_move_to(cr, right ? x - w : x, top + (line - h) / 2);
  colour(cr, c, alpha);
  pango_cairo_show_layout(cr, l);
  return w;
}

// Draws what stays the same for the Painter's life. A changing value must not be drawn here, since
// its old text would show beneath the new one.
void Painter::background(cairo_t* cr) {
  fill_rect(cr, {0, 0, WIDTH, HEIGHT}, PAGE);
  fill_rect(cr, {0, 0, WIDTH, 43}, HEAD);
  fill_rect(cr, {0, 43, WIDTH, 1}, LINE);
  rounded(cr, 10.5, 9, 25, 25, 6.5);
  colour(cr, 0x0B1118);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 45 / 255.0, 212 / 255.0, 192 / 255.0, 0.28);
  cairo_stroke(cr);
  mark(cr, 15, 13.5, 16);
  text(cr, TITLE, "Tavro Monitor", 44, 12.7, 17.55, TEXT);

  card(cr, 10, 52, 380, 115.2);
  cairo_new_path(cr);
  cairo_arc(cr, 61, 109.6, 30, 0, 2 * std::numbers::pi);
  colour(cr, TRACK);
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  // Right-aligning at the centre plus half the width centres the caption: a 30 px text ends at 76
  // and starts at 46, around 61.
  text(cr, CAPTION, "CPU %", 61 + text_width(CAPTION, "CPU %") / 2, 113.9, 13.5, MUTED, true);
  const double title_w = text(cr, CARD_TITLE, "PROCESSOR", 113, 63, 14.85, TEXT);
  text(cr, NOTE, "40 s history", 113 + title_w + 8, 63, 14.85, MUTED);
  const char* figures[] = {"Clock", "Peak", "Uptime"};
  // The captions stand at x = 113, 203 and 293; paint() puts the figures under them with the same
  // formula.
  for (int i = 0; i < 3; ++i) text(cr, LABEL, figures[i], 113 + 90 * i, 123.8, 14.85, MUTED);

  card(cr, 10, 175.2, 380, 87.1);
  bar(cr, usage_bar(false), 0, TRACK);
  bar(cr, usage_bar(true), 0, TRACK);

  for (const bool up : {true, false}) {
    const double x = up ? 10 : 204;
    card(cr, x, 270.3, 186, 58.4);
    arrow(cr, x + 13, 290.5, up, up ? UP_COLOUR : DOWN_COLOUR);
    text(cr, LABEL, up ? "Upload" : "Download", x + 41, 281.3, 14.85, MUTED);
  }

  card(cr, 10, 336.8, 380, 183.2);
  const double procs_w = text(cr, CARD_TITLE, "TOP PROCESSES", 23, 347.8, 14.85, TEXT);
  text(cr, NOTE, "by CPU", 23 + procs_w + 8, 347.8, 14.85, MUTED);
}

// Apart from pill() because the pulse redraws the dot without the rest.
void Painter::pill_dot(cairo_t* cr, const HudScene& s, double dot) {
  cairo_new_path(cr);
  cairo_arc(cr, 164.5, 21.5, 3, 0, 2 * std::numbers::pi);
  colour(cr, s.pill_colour, dot);
  cairo_fill(cr);
}

void Painter::pill(cairo_t* cr, const HudScene& s, double dot, bool with_text) {
  const Shaped& t = shaped(S_PILL, PILL_TEXT, s.pill_text);
  // Left padding 7, dot 6, gap 5, text, right padding 8 and two 1 px borders; a 50 px text makes
  // 78. The fixed positions follow from the same sum: 153.5 + 1 + 7 + 6 + 5 = 172.5 is where the
  // text starts.
  const double w = 7 + 6 + 5 + t.width + 8 + 2;
  rounded(cr, 153.5 + 0.5, 12.1 + 0.5, w - 1, 18.8 - 1, 9);
  // The opaque fill goes under the 10 % tint. The dot's own repaint in paint() lays down the same
  // two layers, so its square does not stand out; the two places have to change together.
  colour(cr, HEAD);
  cairo_fill_preserve(cr);
  colour(cr, s.pill_colour, 0.10);
  cairo_fill_preserve(cr);
  colour(cr, s.pill_colour, 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  pill_dot(cr, s, dot);
  if (with_text) draw(cr, t, 172.5, 14.1, 14.85, s.pill_colour);
}

// The track and the caption are in the background image, which every repaint starts from: only
// the arc and the figure are drawn over it (stroking the whole track again cost as much as the
// arc, and drew its soft edges twice).
void Painter::ring(cairo_t* cr, const HudScene& s, double shown) {
  cairo_set_line_width(cr, 6);
  const double share = std::clamp(shown, 0.0, 100.0) / 100;
  // A round cap would leave a dot on the track at 0 %.
  if (share > 0.0005) {
    // Zero is at twelve o'clock and the arc runs clockwise, so 25 % ends at three o'clock.
    const double start = -std::numbers::pi / 2;
    cairo_new_path(cr);
    cairo_arc(cr, 61, 109.6, 30, start, start + share * 2 * std::numbers::pi);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    colour(cr, s.cpu_colour);
    cairo_stroke(cr);
    // The context is shared with the parts drawn after this one, so the cap goes back to cairo's
    // default.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  }
  const Shaped& value = shaped(S_CPU, CPU_VALUE, s.cpu_text);
  draw(cr, value, 61 - value.width / 2, 91.9, 20, s.cpu_colour);
}

void Painter::spark(cairo_t* cr, const HudScene& s) {
  if (s.spark.empty()) return;
  // Points come on a grid 200 wide, stretched to 264 px; x = 100 lands at 113 + 132 = 245. Their y
  // is used as it is, in pixels below y0, with the floor of the filled area at 34.
  const double sx = 264.0 / 200;
  cairo_new_path(cr);
  const double x0 = 113;
  const double y0 = 83.8;
  cairo_move_to(cr, x0 + s.spark.front().x * sx, y0 + s.spark.front().y);
  for (const auto& p : s.spark) cairo_line_to(cr, x0 + p.x * sx, y0 + p.y);
  // The open line is saved before the path is closed down to the floor, and cairo_fill uses that
  // path up. The stroke then follows the curve alone and not the sides and floor of the filled
  // area.
  cairo_path_t* line = cairo_copy_path(cr);
  cairo_line_to(cr, x0 + 200 * sx, y0 + 34);
  cairo_line_to(cr, x0, y0 + 34);
  cairo_close_path(cr);
  colour(cr, s.cpu_colour, 0.12);
  cairo_fill(cr);
  cairo_append_path(cr, line);
  cairo_path_destroy(line);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  colour(cr, s.cpu_colour);
  cairo_stroke(cr);
}

// Draws one usage row: label, figures, percentage and bar. The first letter of `key` picks the
// disk's slots and bar, and another letter the memory's; `key` also names the entries recorded in
// `drawn`. bar_pct is separate from the row's text because the bar may still be moving.
void Painter::usage(cairo_t* cr, const HudUsageRow& row, double top, double bar_pct, Json* drawn, const char* key) {
  const bool disk = key[0] == 'd';
  const Shaped& label = shaped(disk ? S_DISK_LABEL : S_MEMORY_LABEL, ROW_LABEL, row.label);
  draw(cr, label, 23, top, 17.55, TEXT);
  // The figures sit on the label's baseline.
  const double base = top + (17.55 - label.height) / 2 + label.baseline;
  const Shaped& figures = shaped(disk ? S_DISK : S_MEMORY, USAGE_TEXT, row.text);
  // Pango draws from a layout's top left corner, so each text starts its own baseline's distance
  // above the common one. That lines up fonts of different sizes.
  cairo_move_to(cr, 23 + label.width + 8, base - figures.baseline);
  colour(cr, MUTED);
  pango_cairo_show_layout(cr, figures.layout);
  const Shaped& pct = shaped(disk ? S_DISK_PCT : S_MEMORY_PCT, USAGE_PCT, row.pct);
  cairo_move_to(cr, 377 - pct.width, base - pct.baseline);
  colour(cr, row.colour);
  pango_cairo_show_layout(cr, pct.layout);
  bar(cr, usage_bar(disk), bar_pct, row.colour);
  if (drawn) {
    const std::string k = key;
    (*drawn)[k] = row.text;
    (*drawn)[k + "_pct"] = row.pct;
  }
}

void Painter::processes(cairo_t* cr, const std::vector<Rect>& clips, const HudScene& s, const Shown& shown,
                        Json* drawn) {
  // Before there are rows a single note stands in their place, and `drawn` then holds a string
  // under "procs" instead of an array.
  if (s.list != HudProcessList::rows) {
    const char* note = s.list == HudProcessList::loading ? "Loading…" : "No data yet…";
    draw(cr, shaped(S_NOTE, PROC_NAME, note), 23, PROC_TOP, PROC_LINE, MUTED);
    if (drawn) (*drawn)["procs"] = note;
    return;
  }
  Json rows = Json::array();
  // Rows beyond ROWS are ignored, because the slots and the layout of the card provide for that
  // many.
  for (std::size_t i = 0; i < s.processes.size() && i < ROWS; ++i) {
    const HudProcessRow& p = s.processes[i];
    // Recorded before the clip test, so the report lists the rows shown on screen even when this
    // repaint touches just one of them.
    if (drawn) rows.push_back(Json::array({p.name, p.cpu, p.mem}));
    if (!touched(clips, process_row(i))) continue;
    const Rect name = process_name(i);
    // Each row owns three slots in a run, for name, CPU and memory: row 2 uses S_ROWS + 6 to
    // S_ROWS + 8.
    const auto slot = [i](std::size_t k) { return static_cast<Slot>(S_ROWS + 3 * i + k); };
    // Only the bar moves while a row's bar grows; its texts stay as they are.
    if (touched(clips, {name.x, name.y, 170, name.h}))
      draw(cr, shaped(slot(0), PROC_NAME, p.name, name.w), name.x, name.y, PROC_LINE, TEXT);
    bar(cr, process_bar(i), shown.process_bars[i], p.colour);
    if (touched(clips, {258, name.y, 120, name.h})) {
      draw(cr, shaped(slot(1), PROC_MONO, p.cpu), 305, name.y, PROC_LINE, p.colour, true);
      draw(cr, shaped(slot(2), PROC_MONO, p.mem), 377, name.y, PROC_LINE, MUTED, true);
    }
  }
  if (drawn) (*drawn)["procs"] = std::move(rows);
}

// Repaints the parts that `clips` meet. The context must already be clipped to the same
// rectangles: the background is painted over its whole clip area, and a part wiped outside `clips`
// would not be drawn again. `shown` carries the values in motion, such as the ring and the bars,
// while `s` carries the texts and colours.
void Painter::paint(cairo_t* cr, const std::vector<Rect>& clips, const HudScene& s, const Shown& shown,
                    Json* drawn) {
  if (!background_) {
    // Made on the first paint because it needs the target to match its surface type. It is opaque,
    // so laying it down fully replaces the old pixels.
    background_ = cairo_surface_create_similar(cairo_get_target(cr), CAIRO_CONTENT_COLOR, WIDTH, HEIGHT);
    cairo_t* bg = cairo_create(background_);
    background(bg);
    cairo_destroy(bg);
  }
  cairo_set_source_surface(cr, background_, 0, 0);
  cairo_paint(cr);

  // only_within() also holds when no clip meets the pill at all, so touched() has to be asked as
  // well.
  if (touched(clips, PILL) && only_within(clips, PILL, DOT)) {
    // The pulse repaints the dot alone, eight times a second: its square lies inside the pill,
    // whose fill there is flat, so the pill's outline and text need not be drawn again.
    fill_rect(cr, DOT, HEAD);
    cairo_rectangle(cr, DOT.x, DOT.y, DOT.w, DOT.h);
    colour(cr, s.pill_colour, 0.10);
    cairo_fill(cr);
    pill_dot(cr, s, shown.dot);
  } else if (touched(clips, PILL)) {
    pill(cr, s, shown.dot, touched(clips, {171, 12, 118, 20}));
    if (drawn) (*drawn)["pill"] = s.pill_text;
  }
  if (touched(clips, CLOCK)) {
    draw(cr, shaped(S_CLOCK, CLOCK_TEXT, shown.clock), 392, 13.4, 16.2, MUTED, true);
    if (drawn) (*drawn)["clock"] = shown.clock;
  }
  if (touched(clips, RING)) {
    ring(cr, s, shown.ring);
    if (drawn) (*drawn)["cpu"] = s.cpu_text;
  }
  if (touched(clips, SPARK)) spark(cr, s);
  if (touched(clips, FIGURES)) {
    const std::string* values[] = {&s.ghz, &s.peak, &s.uptime};
    const char* keys[] = {"ghz", "peak", "uptime"};
    const Slot slots[] = {S_GHZ, S_PEAK, S_UPTIME};
    for (int i = 0; i < 3; ++i) {
      draw(cr, shaped(slots[i], FIGURE, *values[i]), 113 + 90 * i, 138.65, 16.2, TEXT);
      if (drawn) (*drawn)[keys[i]] = *values[i];
    }
  }
  if (touched(clips, MEMORY)) usage(cr, s.memory, 186.2, shown.memory_bar, drawn, "memory");
  if (touched(clips, DISK)) usage(cr, s.disk, 223.8, shown.disk_bar, drawn, "disk");
  for (const bool up : {true, false}) {
    if (!touched(clips, up ? UP : DOWN)) continue;
    // 41 px into each card, in line with the caption that background() draws at the same offset:
    // 10 + 41 and 204 + 41.
    const double x = up ? 51 : 245;
    const std::string& value = up ? s.up_value : s.down_value;
    const std::string& unit = up ? s.up_unit : s.down_unit;
    // Value and unit share a baseline, a space apart.
    const double base = 312.4;
    const Shaped& v = shaped(up ? S_UP : S_DOWN, NET_VALUE, value);
    cairo_move_to(cr, x, base - v.baseline);
    colour(cr, TEXT);
    pango_cairo_show_layout(cr, v.layout);
    const Shaped& u = shaped(up ? S_UP_UNIT : S_DOWN_UNIT, LABEL, unit);
    cairo_move_to(cr, x + v.width + 4.1, base - u.baseline);
    colour(cr, MUTED);
    pango_cairo_show_layout(cr, u.layout);
    if (drawn) {
      (*drawn)[up ? "up" : "down"] = value;
      (*drawn)[up ? "up_unit" : "down_unit"] = unit;
    }
  }
  if (touched(clips, PROCS)) processes(cr, clips, s, shown, drawn);
}

}  // namespace tavro::platform::hud
