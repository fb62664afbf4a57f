// Median time to render one launcher frame (the wheel fully open with a tile hovered, and
// mid-animation), beside the peer: cairo drawing the same 400 x 400 canvas and reducing it
// with its own best filter (CAIRO_FILTER_BEST) instead of ours. Target: under 2 ms a frame.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "launcher/wheel_render.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double time_ms(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The peer: shapes of similar cost drawn at 400 x 400 and scaled down by cairo.
void peer_frame() {
  cairo_surface_t* big = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 400);
  cairo_t* cr = cairo_create(big);
  for (int i = 0; i < 7; ++i) {
    cairo_arc(cr, 200 + (i ? 128 : 0) * __builtin_cos(i), 200 + (i ? 128 : 0) * __builtin_sin(i), i ? 46 : 60, 0, 6.283);
    cairo_set_source_rgba(cr, 0.2, 0.6, 0.9, 0.9);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
  cr = cairo_create(small);
  cairo_scale(cr, 0.5, 0.5);
  cairo_set_source_surface(cr, big, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(small);
  cairo_surface_destroy(small);
  cairo_surface_destroy(big);
}

}  // namespace

int main() {
  constexpr int rounds = 201;
  std::vector<double> open, moving, peer;
  unsigned sink = 0;
  for (int i = 0; i < rounds; ++i) {
    open.push_back(time_ms([&] { sink += tavro::launcher::render_wheel(1.0, 2).pixels[20000]; }));
    moving.push_back(time_ms([&] { sink += tavro::launcher::render_wheel(0.6, 4).pixels[20000]; }));
    peer.push_back(time_ms(peer_frame));
  }
  std::printf("wheel frame, open with a hovered tile: median %.3f ms\n", median(open));
  std::printf("wheel frame, mid-animation:            median %.3f ms\n", median(moving));
  std::printf("peer (cairo draw + CAIRO_FILTER_BEST):  median %.3f ms\n", median(peer));
  std::printf("ratio open/peer %.2f; target under 2 ms: %s\n", median(open) / median(peer),
              std::max(median(open), median(moving)) < 2.0 ? "met" : "NOT met");
  return sink == 1 ? 1 : 0;
}
