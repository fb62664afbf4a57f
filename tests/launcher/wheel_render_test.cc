#include "launcher/wheel_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "base/file_text.h"
#include "golden.h"
#include "launcher/segments.h"

namespace tavro::launcher {
namespace {

namespace fs = std::filesystem;

Rgba at(const Image& frame, double x, double y) {
  return unpremultiply(frame.at(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))));
}

// The centre of tile i of a fully open wheel, in window pixels.
std::pair<double, double> tile_centre(int i, double t = 1) {
  const double angle = SEGMENTS[i].angle * std::numbers::pi / 180;
  return {100 + TILE_R * t * std::cos(angle), 100 + TILE_R * t * std::sin(angle)};
}

TEST(WheelRender, FramesMatchTheirGoldenImages) {
  expect_golden(render_wheel(0, -1), "wheel", "folded.png");
  expect_golden(render_wheel(0.5, -1), "wheel", "half-open.png");
  expect_golden(render_wheel(1, -1), "wheel", "open.png");
  for (int h = 0; h < static_cast<int>(SEGMENTS.size()); ++h)
    expect_golden(render_wheel(1, h), "wheel", "hover-" + std::string(SEGMENTS[h].id) + ".png");
}

TEST(WheelRender, AFoldedWheelIsOnlyTheCentreDisc) {
  const Image frame = render_wheel(0, -1);
  ASSERT_EQ(frame.width, 200);
  ASSERT_EQ(frame.pixels.size(), 200u * 200u);  // 160000 bytes
  // Nothing outside the disc and its shadow (radius 30, the shadow 1 right and 2.5 down) and
  // the reducing filter's reach of 3 pixels.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (std::hypot(x + 0.5 - 101, y + 0.5 - 102.5) > 33.5 && std::hypot(x + 0.5 - 100, y + 0.5 - 100) > 33.5) {
        ASSERT_EQ(frame.at(x, y), 0u) << x << "," << y;
      }
  // The disc's dark body between the mark's arc and its line, the teal arc at the top.
  const Rgba body = at(frame, 88, 112);
  EXPECT_EQ(body.a, 255);
  EXPECT_LT(body.r + body.g + body.b, 3 * 40);
  const Rgba arc = at(frame, 100, 100 - 27.5 + 1.6);
  EXPECT_GT(arc.g, 180);
  EXPECT_LT(arc.r, 100);
  // Any t up to 0.02, and below 0, is the same frame; above 1 is the open wheel.
  EXPECT_EQ(worst_difference(render_wheel(0.02, -1), frame), 0);
  EXPECT_EQ(worst_difference(render_wheel(-3, 2), frame), 0);
  EXPECT_EQ(worst_difference(render_wheel(7, -1), render_wheel(1, -1)), 0);
}

TEST(WheelRender, AnOpenWheelShowsSixTilesWithIcons) {
  const Image frame = render_wheel(1, -1);
  for (int i = 0; i < 6; ++i) {
    const auto [x, y] = tile_centre(i);
    // The body's accent just inside its edge, away from the icon.
    const double angle = SEGMENTS[i].angle * std::numbers::pi / 180;
    const Rgba edge = at(frame, x + 15 * std::cos(angle), y + 15 * std::sin(angle));
    EXPECT_NEAR(edge.r, SEGMENTS[i].r, 12) << i;
    EXPECT_NEAR(edge.g, SEGMENTS[i].g, 12) << i;
    EXPECT_NEAR(edge.b, SEGMENTS[i].b, 12) << i;
    EXPECT_NEAR(edge.a, 224, 12) << i;  // 255 x 0.88
    // Outside the tile (radius 20) along its direction: transparent.
    EXPECT_EQ(at(frame, x + 24 * std::cos(angle), y + 24 * std::sin(angle)).a, 0) << i;
  }
  // The Open tile's play arrow is white at full alpha.
  const auto [ox, oy] = tile_centre(0);
  const Rgba arrow = at(frame, ox - 2, oy);
  EXPECT_GT(arrow.r + arrow.g + arrow.b, 3 * 230);
}

TEST(WheelRender, AHoveredTileIsLargerLighterAndRimmed) {
  const Image frame = render_wheel(1, 2);
  const auto [x, y] = tile_centre(2);
  const double angle = SEGMENTS[2].angle * std::numbers::pi / 180;
  // Radius 23 now: a point at 21.5 is inside it, and was outside the resting tile.
  const Rgba inside = at(frame, x + 19.5 * std::cos(angle), y + 19.5 * std::sin(angle));
  EXPECT_NEAR(inside.r, 255, 10);
  EXPECT_NEAR(inside.g, 190, 12);
  EXPECT_NEAR(inside.b, 66, 12);
  EXPECT_GT(at(frame, x + 21.8 * std::cos(angle), y + 21.8 * std::sin(angle)).a, 200);
  EXPECT_LT(at(render_wheel(1, -1), x + 21.8 * std::cos(angle), y + 21.8 * std::sin(angle)).a, 10);
}

TEST(WheelRender, EarlyInTheAnimationTilesAreFadedAndHaveNoIcons) {
  // At t = 0.3 each tile's centre is 19.2 pixels out, under the disc; what pokes out beyond
  // the disc is its body alone, in its accent at alpha 255 x min(1.8 t, 1) x 0.88.
  const Image frame = render_wheel(0.3, -1);
  const int alpha = static_cast<int>(static_cast<int>(255 * 0.54) * 0.88);
  for (int i = 0; i < 6; ++i) {
    const double angle = SEGMENTS[i].angle * std::numbers::pi / 180;
    for (const double d : {35.0, 36.0, 37.0}) {
      const Rgba p = at(frame, 100 + d * std::cos(angle), 100 + d * std::sin(angle));
      EXPECT_NEAR(p.a, alpha, 8) << i << " at " << d;
      EXPECT_NEAR(p.r, SEGMENTS[i].r, 12) << i << " at " << d;
      EXPECT_NEAR(p.g, SEGMENTS[i].g, 12) << i << " at " << d;
      EXPECT_NEAR(p.b, SEGMENTS[i].b, 12) << i << " at " << d;
    }
  }
  // Well past the tiles' reach (19.2 + 20) nothing is drawn.
  EXPECT_EQ(at(frame, 100, 100 - 45).a, 0);
}

}  // namespace
}  // namespace tavro::launcher
