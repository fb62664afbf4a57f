/*
 * Draws the launcher wheel with cairo straight into an Image and returns it reduced to window
 * size. render_wheel paints back to front, tiles and icons before the centre disc and its mark, so
 * a tile still near the middle is hidden behind the centre. The shape helpers share one cairo
 * context and each starts a new path, but the colour stays set between calls, so it has to be
 * chosen before each shape. Coordinates are canvas pixels, twice the window's.
 */
#include "launcher/wheel_render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "launcher/segments.h"

namespace tavro::launcher {

namespace {

constexpr double S = 2;  // canvas scale
// The canvas centre in x and y, equal to WHEEL_SIZE * S / 2; it has to change with either.
constexpr double C = 200;
constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180;

void rgba(cairo_t* cr, int r, int g, int b, int a) {
  cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, std::clamp(a, 0, 255) / 255.0);
}

void disc(cairo_t* cr, double x, double y, double radius) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * PI);
  cairo_fill(cr);
}

// A ring drawn inward from the circle of the given radius.
// Filled as the area between two circles, which rasterises faster than a stroke.
void ring(cairo_t* cr, double x, double y, double radius, double width) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * PI);
  // Without a new sub-path a line would join the two circles. The inner one runs the other way, so
  // under the default winding rule the turns cancel and the middle stays unfilled.
  cairo_new_sub_path(cr);
  cairo_arc_negative(cr, x, y, radius - width, 2 * PI, 0);
  cairo_fill(cr);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
  cairo_new_path(cr);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// Leaves the path in cr for the caller to fill or stroke. The radius is cut to half the shorter
// side so the corners cannot overlap; cairo_arc itself adds the straight edges between them.
void rounded_rect(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
  r = std::min({r, (x1 - x0) / 2, (y1 - y0) / 2});
  cairo_new_path(cr);
  cairo_arc(cr, x1 - r, y0 + r, r, -PI / 2, 0);
  cairo_arc(cr, x1 - r, y1 - r, r, 0, PI / 2);
  cairo_arc(cr, x0 + r, y1 - r, r, PI / 2, PI);
  cairo_arc(cr, x0 + r, y0 + r, r, PI, 3 * PI / 2);
  cairo_close_path(cr);
}

void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
  cairo_new_path(cr);
  bool first = true;
  for (const auto& [x, y] : points) {
    if (first) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
    first = false;
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Icons: offsets from the centre point in units of s; strokes 2 s wide.
void draw_icon(cairo_t* cr, std::string_view id, double cx, double cy, double s, int alpha) {
  rgba(cr, 255, 255, 255, alpha);
  const auto X = [&](double u) { return cx + u * s; };
  const auto Y = [&](double v) { return cy + v * s; };
  const double stroke = 2 * s;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  if (id == "icon_open") {
    polygon(cr, {{X(-5), Y(-5)}, {X(-5), Y(5)}, {X(6), Y(0)}});
  } else if (id == "icon_chat") {
    // Half a stroke comes off each side so that the outline's outer edge lies on the box. With s =
    // 2 the path runs from cx - 10 to cx + 10 and the stroke of 4 paints out to 12.
    rounded_rect(cr, X(-6) + stroke / 2, Y(-5) + stroke / 2, X(6) - stroke / 2, Y(2) - stroke / 2, 2 * s - stroke / 2);
    cairo_set_line_width(cr, stroke);
    cairo_stroke(cr);
    polygon(cr, {{X(-4), Y(2)}, {X(-4), Y(6)}, {X(0), Y(2)}});
    for (const int d : {-3, 0, 3}) {
      const double x0 = X(d - 1), y0 = Y(-2), x1 = X(d + 2), y1 = Y(1);
      cairo_save(cr);
      cairo_new_path(cr);
      cairo_translate(cr, (x0 + x1) / 2, (y0 + y1) / 2);
      cairo_scale(cr, (x1 - x0) / 2, (y1 - y0) / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
      // Restored before the fill: the path keeps its scaled shape, and the next dot starts from
      // the unscaled matrix.
      cairo_restore(cr);
      cairo_fill(cr);
    }
  } else if (id == "icon_scan") {
    const double x0 = X(-6), y0 = Y(-6), x1 = X(1), y1 = Y(1);
    cairo_new_path(cr);
    cairo_arc(cr, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - stroke / 2, 0, 2 * PI);
    cairo_set_line_width(cr, stroke);
    cairo_stroke(cr);
    line(cr, X(0), Y(1), X(5), Y(6), stroke);
  } else if (id == "icon_mon") {
    const double corner = std::max(1, static_cast<int>(s) / 2);
    const int heights[] = {4, 7, 5};
    const int lefts[] = {-5, -1, 3};
    for (int i = 0; i < 3; ++i) {
      rounded_rect(cr, X(lefts[i]), Y(5 - heights[i]), X(lefts[i] + 2), Y(5), corner);
      cairo_fill(cr);
    }
  } else if (id == "icon_hide") {
    line(cr, X(-5), Y(-2), X(0), Y(3), stroke);
    line(cr, X(0), Y(3), X(5), Y(-2), stroke);
  } else if (id == "icon_exit") {
    line(cr, X(-5), Y(-5), X(5), Y(5), stroke);
    line(cr, X(5), Y(-5), X(-5), Y(5), stroke);
  }
}

void draw_pulse_mark(cairo_t* cr) {
  const double c = CENTER_R * S;
  const double r = std::max(6.0, c - 5);
  const double arc_width = std::max(2, static_cast<int>(r) / 4);
  cairo_new_path(cr);
  cairo_arc(cr, C, C, r - arc_width / 2, 140 * DEG, 400 * DEG);
  cairo_set_line_width(cr, arc_width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  rgba(cr, 45, 220, 200, 255);
  cairo_stroke(cr);

  const double pts[][2] = {{-0.6, 0}, {-0.26, 0}, {-0.08, -0.42}, {0.12, 0.48}, {0.3, 0}, {0.6, 0}};
  const double beat_width = std::max(2, static_cast<int>(r) / 5);
  rgba(cr, 130, 240, 255, 255);
  for (int i = 0; i + 1 < 6; ++i)
    line(cr, C + pts[i][0] * r, C + pts[i][1] * r, C + pts[i + 1][0] * r, C + pts[i + 1][1] * r, beat_width);

  rgba(cr, 255, 255, 255, 255);
  disc(cr, C + 0.6 * r, C, std::max(2, static_cast<int>(0.14 * r)));
}

}  // namespace

Image render_wheel(double t, int hover) {
  // clamp would hand NaN back unchanged, so it becomes 0, the folded wheel, first.
  t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
  constexpr int canvas_size = 2 * WHEEL_SIZE;
  Image canvas(canvas_size, canvas_size);
  // cairo writes into canvas.pixels without a copy, so the vector must keep its storage until the
  // surface is destroyed.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(canvas.pixels.data()), CAIRO_FORMAT_ARGB32, canvas_size, canvas_size, canvas_size * 4);
  cairo_t* cr = cairo_create(surface);
  // The shapes are drawn without smoothing: the reduction from the doubled canvas is what
  // smooths the edges (and keeps a frame well inside its time).
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);

  if (t > 0.02) {
    const double ring_radius = TILE_R * S * t;
    // Tiles fade in ahead of their icons: at t = 0.5 the tile alpha is 229 (0.9 of 255), while the
    // icon alpha, which starts rising at t = 0.3, is 76.
    const int a = static_cast<int>(255 * std::min(1.8 * t, 1.0));
    const int icon_alpha = static_cast<int>(255 * std::min(std::max(0.0, (t - 0.3) * 1.5), 1.0));
    for (int i = 0; i < static_cast<int>(SEGMENTS.size()); ++i) {
      const Segment& seg = SEGMENTS[i];
      const bool hovered = i == hover;
      const double px = C + ring_radius * std::cos(seg.angle * DEG);
      const double py = C + ring_radius * std::sin(seg.angle * DEG);
      const double radius = (hovered ? TILE_HOVER : TILE_SIZE) * S;
      const int lift = hovered ? 30 : 0;
      rgba(cr, std::min(255, seg.r + lift), std::min(255, seg.g + lift), std::min(255, seg.b + lift),
           static_cast<int>(a * (hovered ? 0.98 : 0.88)));
      disc(cr, px, py, radius);
      rgba(cr, 255, 255, 255, static_cast<int>(a * (hovered ? 0.95 : 0.28)));
      ring(cr, px, py, radius, hovered ? 2 : 1);
      // The icon centre is cut to whole pixels so that, with smoothing off, its shape does not
      // flicker as the tile moves.
      if (icon_alpha > 0)
        draw_icon(cr, seg.icon, std::trunc(px), std::trunc(py), hovered ? 3 : 2, icon_alpha);
    }
  }

  const double centre = CENTER_R * S;
  // The shadow goes down first; the opaque disc then covers all but the edge that sticks out.
  rgba(cr, 0, 0, 0, 55);
  disc(cr, C + 2, C + 5, centre);
  rgba(cr, 14, 20, 32, 255);
  disc(cr, C, C, centre);
  rgba(cr, 45, 212, 192, 180);
  ring(cr, C, C, centre - 1, 1);
  draw_pulse_mark(cr);

  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return lanczos_resize(canvas, WHEEL_SIZE, WHEEL_SIZE);
}

}  // namespace tavro::launcher
