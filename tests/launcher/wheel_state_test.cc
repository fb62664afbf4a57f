/*
 * Drives the wheel's state by hand, with no window or real timer: the tests send presses, motions,
 * releases and ticks to a WheelState and read the Effects it returns, which ask for the animation,
 * the collapse delay, a drag or a segment to run. A click needs a press and then a release, after
 * which the tests call anim_tick to move the progress. Hit testing and the saved position are
 * checked directly on plain numbers.
 */
#include "launcher/wheel_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "launcher/floating_launcher.h"
#include "launcher/segments.h"

namespace tavro::launcher {
namespace {

// Rounds to whole pixels because presses and motions take integers; a smaller progress gives the
// tile's centre part way out.
std::pair<int, int> tile_point(int i, double progress = 1.0) {
  const double a = SEGMENTS[i].angle * std::numbers::pi / 180;
  return {static_cast<int>(std::lround(100 + TILE_R * progress * std::cos(a))),
          static_cast<int>(std::lround(100 + TILE_R * progress * std::sin(a)))};
}

// Runs animation ticks until the timer stops; returns how many there were.
int run_animation(WheelState& s) {
  // The cap turns an animation that never stops into a wrong count, -1, instead of a hung test.
  for (int ticks = 1; ticks <= 50; ++ticks)
    if (s.anim_tick().stop_anim) return ticks;
  return -1;
}

// The click only starts the opening; without the ticks the progress would still be 0 and no tile
// could be hit.
WheelState opened() {
  WheelState s;
  s.press(100, 100);
  s.release();
  run_animation(s);
  return s;
}

TEST(LauncherHitTest, TheCentreWinsAndTilesCountOnlyWhenOpenEnough) {
  EXPECT_EQ(hit_test(100, 100, false, 0).kind, HitKind::kCentre);
  EXPECT_EQ(hit_test(130, 100, true, 1).kind, HitKind::kCentre);  // on the edge of the disc
  for (int i = 0; i < 6; ++i) {
    const auto [x, y] = tile_point(i);
    const Hit hit = hit_test(x, y, true, 1);
    EXPECT_EQ(hit.kind, HitKind::kTile) << i;
    EXPECT_EQ(hit.tile, i);
    EXPECT_EQ(hit_test(x, y, false, 1).kind, HitKind::kNothing) << "collapsing: " << i;
  }
  // The hit radius is 27 around the tile's centre.
  const auto [x0, y0] = tile_point(0);  // (100, 36)
  EXPECT_EQ(hit_test(x0 + 27, y0, true, 1).tile, 0);
  EXPECT_EQ(hit_test(x0 + 28, y0, true, 1).kind, HitKind::kNothing);
  // Early in the animation only the centre can be hit: (100, 60) is outside the disc and
  // within reach of the Open tile's centre at 0.4 (100, 74.4), but not yet at 0.3.
  EXPECT_EQ(hit_test(100, 60, true, 0.3).kind, HitKind::kNothing);
  // At 0.3 the tile's centre would be at y = 80.8, only 20.8 pixels away and so within 27 as well:
  // the progress refuses that hit, not the distance.
  EXPECT_EQ(hit_test(100, 60, true, 0.4).tile, 0);
}

TEST(LauncherState, AClickOnTheCentreTogglesAndTenTicksOpenTheWheel) {
  WheelState s;
  EXPECT_FALSE(s.press(100, 100).start_anim);
  EXPECT_TRUE(s.dragging());
  const Effects up = s.release();
  EXPECT_TRUE(up.start_anim);
  EXPECT_TRUE(up.stop_collapse);
  EXPECT_FALSE(up.save_position);
  EXPECT_TRUE(s.expanded());
  EXPECT_EQ(run_animation(s), 10);
  // Compared exactly: 0.1 added up ten times gives 0.9999999999999999, which would fail here.
  EXPECT_EQ(s.progress(), 1.0);
  // Again: it folds, in ten ticks.
  s.press(100, 100);
  s.release();
  EXPECT_FALSE(s.expanded());
  EXPECT_EQ(run_animation(s), 10);
  EXPECT_EQ(s.progress(), 0.0);
  // A double click: its second press starts no drag, so only the first click toggles.
  s.press(100, 100);
  s.release();
  s.press(100, 100);
  s.double_press();
  EXPECT_FALSE(s.dragging());
  const Effects second_up = s.release();
  EXPECT_FALSE(second_up.start_anim);
  EXPECT_FALSE(second_up.save_position);
  EXPECT_TRUE(s.expanded());
}

TEST(LauncherState, ReversingMidWayTurnsTheStepsAround) {
  WheelState s;
  s.toggle();
  for (int i = 0; i < 4; ++i) s.anim_tick();
  EXPECT_NEAR(s.progress(), 0.4, 1e-9);
  s.toggle();
  // Folding starts from 0.4, not from fully open, so four steps of 0.1 reach 0.
  EXPECT_EQ(run_animation(s), 4);
  EXPECT_EQ(s.progress(), 0.0);
}

TEST(LauncherState, MovesOfMoreThanTwoPixelsDragAndAreSaved) {
  struct Case {
    int dx, dy;
    bool moves;
  };
  // The offset 2,-2 is 2.83 pixels in a straight line and still counts as no move, so the limit is
  // not two pixels of that distance.
  for (const Case c : {Case{0, 0, false}, Case{2, -2, false}, Case{3, 0, true}, Case{0, -3, true}, Case{40, 25, true}}) {
    WheelState s;
    s.press(100, 100);
    const Effects m = s.motion(100 + c.dx, 100 + c.dy, true);
    EXPECT_EQ(m.drag.has_value(), c.moves) << c.dx << "," << c.dy;
    if (c.moves) {
      // The drag carries the whole offset from the press, including the first pixels that were
      // below the limit.
      EXPECT_EQ(*m.drag, (std::pair{c.dx, c.dy}));
    }
    const Effects up = s.release();
    EXPECT_EQ(up.save_position, c.moves) << c.dx << "," << c.dy;
    EXPECT_EQ(s.expanded(), !c.moves) << "a release without a move toggles";
  }
}

TEST(LauncherState, TilesRunOnlyOnceTheWheelIsOpenEnough) {
  WheelState s;
  s.toggle();
  s.anim_tick();
  s.anim_tick();  // 0.2
  const auto [x, y] = tile_point(2, s.progress());
  // At 0.2 the tile's centre is 64 x 0.2 = 12.8 pixels from the middle, under the disc of radius
  // 30, and the centre wins.
  EXPECT_FALSE(s.press(x, y).run_segment.has_value());

  WheelState open = opened();
  const auto [sx, sy] = tile_point(2);
  const Effects e = open.press(sx, sy);
  ASSERT_TRUE(e.run_segment.has_value());
  EXPECT_EQ(*e.run_segment, 2);
  EXPECT_TRUE(e.start_anim) << "choosing a tile folds the wheel";
  EXPECT_FALSE(open.expanded());
}

TEST(LauncherState, APressOnAVisibleSpotThatIsNoTileFolds) {
  WheelState s = opened();
  // Between two tiles, outside the disc: visible shadow or nothing, never a tile.
  const Effects e = s.press(100, 100 + 33);
  // The press is 33 pixels from the middle and tile centres lie at 64, so the nearest one could be
  // is 31, beyond the hit radius of 27.
  EXPECT_FALSE(e.run_segment.has_value());
  EXPECT_FALSE(s.expanded());
  EXPECT_TRUE(e.start_anim);
}

TEST(LauncherState, HoverPresentsOnlyOnChangeAndKeepsTheCollapseDelayFresh) {
  WheelState s = opened();
  const auto [x, y] = tile_point(4);
  const Effects over = s.motion(x, y, false);
  EXPECT_TRUE(over.present);
  EXPECT_EQ(over.hand_cursor, true);
  EXPECT_EQ(s.hover(), 4);
  EXPECT_TRUE(over.start_collapse);
  EXPECT_TRUE(over.track_leave);
  // One pixel further is still tile 4, so nothing needs drawing, but the collapse delay must start
  // again or the wheel would fold under a moving pointer.
  const Effects again = s.motion(x + 1, y, false);
  EXPECT_FALSE(again.present);
  EXPECT_TRUE(again.start_collapse);
  const Effects away = s.leave();
  EXPECT_TRUE(away.present);
  EXPECT_EQ(s.hover(), -1);
  EXPECT_TRUE(away.start_collapse);
  const Effects fold = s.collapse_timer();
  EXPECT_TRUE(fold.start_anim);
  EXPECT_FALSE(s.expanded());
  // A folded wheel schedules no collapse.
  EXPECT_FALSE(s.leave().start_collapse);
}

TEST(LauncherPosition, SavedPlacesAreUsedAndBroughtBackOntoTheScreen) {
  const platform::ScreenArea screen{0, 0, 1920, 1080};
  struct Case {
    std::string saved;
    std::pair<int, int> at;
  };
  // The 200 pixel window limits x to 1920 - 200 = 1720 and y to 1080 - 200 = 880. Text that does
  // not give two numbers falls back to 1696, 800, while numbers off the screen, even 1e300, are
  // clamped.
  const std::vector<Case> cases = {
      {"", {1696, 800}},
      {"{\"x\": 300, \"y\": 120}", {300, 120}},
      {"{\"x\": -500, \"y\": 5000}", {0, 880}},
      {"{\"x\": 50.7, \"y\": 50}", {50, 50}},
      {"not json", {1696, 800}},
      {"[1, 2]", {1696, 800}},
      {"{\"x\": 10}", {1696, 800}},
      {"{\"x\": \"10\", \"y\": 20}", {1696, 800}},
      {"{\"x\": 1e300, \"y\": -1e300}", {1720, 0}},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(launcher_position(cases[i].saved, screen), cases[i].at) << i;
}

}  // namespace
}  // namespace tavro::launcher
