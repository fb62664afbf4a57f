/*
 * Draws the application icon with cairo and stores it as one ICO file and a set of PNG files.
 * draw_icon works on large canvases in layers, gradient tile, blurred glow, sharp marks, and then
 * cuts the result to the tile and shrinks it. Cairo and the raster helpers share the same pixel
 * buffers, so each handover needs a flush before pixels are read and a dirty mark after they are
 * written. make_ico_file draws only when at least one file is absent.
 */
#include "launcher/icon.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <system_error>

#include "base/file_text.h"

namespace tavro::launcher {

namespace fs = std::filesystem;

namespace {

// A cairo surface over an Image's pixels (same layout), flushed back by the caller's use.
struct Canvas {
  // Owns the memory the cairo surface draws on, so this buffer must not be replaced or resized
  // while the canvas exists.
  Image image;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;

  explicit Canvas(int size) : image(size, size) {
    surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels.data()),
                                                  CAIRO_FORMAT_ARGB32, size, size, size * 4);
    cr = cairo_create(surface);
  }
  ~Canvas() {
    // The context goes before its surface, and both before the pixels, which are freed after this
    // body as a member.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // A copy would share the cairo handles and destroy them twice.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  void flush() { cairo_surface_flush(surface); }
  void dirty() { cairo_surface_mark_dirty(surface); }
};

void rounded_tile(cairo_t* cr, double size, double radius) {
  const double s = size;
  cairo_new_path(cr);
  // Four quarter circles, clockwise from the top right; cairo joins each to the next with a
  // straight edge. The path is left for the caller to fill.
  cairo_arc(cr, s - radius, radius, radius, -std::numbers::pi / 2, 0);
  cairo_arc(cr, s - radius, s - radius, radius, 0, std::numbers::pi / 2);
  cairo_arc(cr, radius, s - radius, radius, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, radius, radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

void set_rgba(cairo_t* cr, int r, int g, int b, int a) { cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a / 255.0); }

// The ring, the pulse line and the dot. Strokes lie inside the ring's box, as a box-bounded
// arc does.
void draw_marks(cairo_t* cr, double S) {
  const double c = S / 2;
  const double ring_width = std::max(3, static_cast<int>(0.045 * S));
  // Half the stroke is taken off so that its outer edge lies at 0.28 S. For S = 256 the width is
  // 11 and the radius 71.68 - 5.5 = 66.18.
  const double ring_radius = 0.28 * S - ring_width / 2;
  constexpr double deg = std::numbers::pi / 180;
  cairo_new_path(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // Angles grow clockwise since y points down, so 90 degrees is the bottom. The sweep of 260
  // degrees leaves a gap from 40 to 140 degrees there.
  cairo_arc(cr, c, c, ring_radius, 140 * deg, 400 * deg);
  cairo_set_line_width(cr, ring_width);
  set_rgba(cr, 45, 220, 200, 255);
  cairo_stroke(cr);

  const double points[][2] = {{0.30 * S, c},           {0.42 * S, c}, {0.49 * S, c - 0.13 * S},
                              {0.57 * S, c + 0.15 * S}, {0.64 * S, c}, {0.72 * S, c}};
  cairo_new_path(cr);
  cairo_move_to(cr, points[0][0], points[0][1]);
  for (size_t i = 1; i < std::size(points); ++i) cairo_line_to(cr, points[i][0], points[i][1]);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, std::max(3, static_cast<int>(0.04 * S)));
  set_rgba(cr, 130, 240, 255, 255);
  cairo_stroke(cr);

  cairo_new_path(cr);
  cairo_arc(cr, 0.72 * S, c, std::max(3, static_cast<int>(0.028 * S)), 0, 2 * std::numbers::pi);
  set_rgba(cr, 255, 255, 255, 255);
  cairo_fill(cr);
}

Result<void> write_new_file(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  // An existing file counts as success and is left untouched.
  if (fs::exists(path, ec)) return {};
  fs::create_directories(path.parent_path(), ec);
  return write_file_atomically(path, bytes);
}

}  // namespace

Image draw_icon(int size) {
  const int S = 4 * size;
  const double radius = static_cast<int>(0.23 * S);

  // The background gradient, row by row, each channel truncated.
  Canvas background(S);
  for (int y = 0; y < S; ++y) {
    const double t = S > 1 ? static_cast<double>(y) / (S - 1) : 0;
    // With t = 0.5 the channels are 14, 17 and 27, the 17 cut down from 17.5. Alpha is full, so
    // premultiplied and plain values are equal.
    const auto mix = [t](int top, int bottom) { return static_cast<std::uint32_t>(top + (bottom - top) * t); };
    const std::uint32_t row = 0xff000000u | (mix(18, 10) << 16) | (mix(22, 13) << 8) | mix(34, 20);
    std::fill_n(&background.image.pixels[static_cast<size_t>(y) * S], S, row);
  }
  // The rows were written behind cairo's back, so it must be told before using the surface as a
  // source.
  background.dirty();

  Canvas canvas(S);
  cairo_set_source_surface(canvas.cr, background.surface, 0, 0);
  rounded_tile(canvas.cr, S, radius);
  cairo_fill(canvas.cr);

  // The glow has a canvas of its own so that the blur softens the marks and not the tile.
  Canvas glow(S);
  draw_marks(glow.cr, S);
  glow.flush();
  gaussian_blur(glow.image, static_cast<int>(0.05 * S));
  glow.dirty();
  // Painting twice strengthens the glow: coverage of 0.5 becomes 0.75.
  for (int i = 0; i < 2; ++i) {
    cairo_set_source_surface(canvas.cr, glow.surface, 0, 0);
    cairo_paint(canvas.cr);
  }
  draw_marks(canvas.cr, S);
  canvas.flush();

  // The glow was painted without a clip, so filling the tile's shape once more removes whatever
  // fell outside it.
  Canvas clipped(S);
  cairo_set_source_surface(clipped.cr, canvas.surface, 0, 0);
  rounded_tile(clipped.cr, S, radius);
  cairo_fill(clipped.cr);
  clipped.flush();
  return lanczos_resize(clipped.image, size, size);
}

Image make_icon() { return draw_icon(64); }

Result<IconFiles> make_ico_file(const fs::path& data_folder, const fs::path& icon_base) {
  IconFiles files;
  files.ico = data_folder / "app_icon.ico";
  for (const int size : ICON_SIZES) {
    const std::string edge = std::to_string(size);
    files.png.push_back(icon_base / "hicolor" / (edge + "x" + edge) / "apps" / "tavro.png");
  }
  std::error_code ec;
  bool missing = !fs::exists(files.ico, ec);
  // One absent file is enough to draw everything again; write_new_file then skips those present.
  for (const auto& p : files.png) missing = missing || !fs::exists(p, ec);
  if (!missing) return files;

  const Image big = draw_icon(256);
  std::vector<Image> images;
  for (const int size : ICON_SIZES) images.push_back(size == 256 ? big : lanczos_resize(big, size, size));
  if (auto written = write_new_file(files.ico, encode_ico(images)); !written) return std::unexpected(written.error());
  // images and files.png were both filled in the order of ICON_SIZES, so one index fits both. A
  // failure returns at once, and a later call can add the files still absent.
  for (size_t i = 0; i < images.size(); ++i) {
    auto png = encode_png(images[i]);
    if (!png) return std::unexpected(png.error());
    if (auto written = write_new_file(files.png[i], *png); !written) return std::unexpected(written.error());
  }
  return files;
}

}  // namespace tavro::launcher
