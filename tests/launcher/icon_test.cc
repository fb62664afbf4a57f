#include "launcher/icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/file_text.h"
#include "fakes/temp_dir.h"
#include "golden.h"

namespace tavro::launcher {
namespace {

namespace fs = std::filesystem;

TEST(Icon, MatchesItsGoldenFramesAtTheSizesItIsUsedAt) {
  expect_golden(make_icon(), "icon", "icon-64.png");
  expect_golden(draw_icon(16), "icon", "icon-16.png");
  expect_golden(draw_icon(256), "icon", "icon-256.png");
}

TEST(Icon, TheDrawingHasItsShapesWhereTheyBelong) {
  const Image icon = draw_icon(128);
  const double S = 128;
  // Rounded corners are transparent, the tile inside is opaque and dark.
  EXPECT_EQ(unpremultiply(icon.at(0, 0)).a, 0);
  EXPECT_EQ(unpremultiply(icon.at(127, 127)).a, 0);
  const Rgba inside = unpremultiply(icon.at(64, 10));
  EXPECT_EQ(inside.a, 255);
  EXPECT_LT(inside.r + inside.g + inside.b, 3 * 40);
  // The ring at its left, on the stroke (box edge 0.22, stroke 0.045 inward): teal.
  const Rgba ring = unpremultiply(icon.at(static_cast<int>(0.22 * S + 0.02 * S), 64));
  EXPECT_GT(ring.g, 150);
  EXPECT_GT(ring.b, 140);
  EXPECT_LT(ring.r, 120);
  // The gap at 6 o'clock: no ring straight below the centre.
  const Rgba gap = unpremultiply(icon.at(64, static_cast<int>(0.78 * S - 0.02 * S)));
  EXPECT_LT(gap.g, ring.g - 60);
  // The dot at (0.72 S, centre) is white.
  const Rgba dot = unpremultiply(icon.at(static_cast<int>(0.72 * S), 64));
  EXPECT_GT(dot.r, 200);
  EXPECT_GT(dot.g, 200);
  EXPECT_GT(dot.b, 200);
  // The pulse's peak above the centre line at x = 0.49 S.
  const Rgba peak = unpremultiply(icon.at(static_cast<int>(0.49 * S), static_cast<int>(64 - 0.12 * S)));
  EXPECT_GT(peak.b, 150);
}

TEST(IconFiles, AreWrittenOnceAndDrawnAgainOnlyWhenMissing) {
  fakes::TempDir dir;
  const auto first = make_ico_file(dir.path() / "data", dir.path() / "icons");
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_EQ(first->png.size(), 6u);
  EXPECT_EQ(first->png.front(), dir.path() / "icons/hicolor/16x16/apps/tavro.png");
  const auto ico = read_file_text(first->ico);
  ASSERT_TRUE(ico);
  // An icon directory of six entries, the last 256 (written as 0).
  ASSERT_GE(ico->size(), 6u + 6 * 16);
  EXPECT_EQ(static_cast<unsigned char>((*ico)[4]), 6);
  EXPECT_EQ(static_cast<unsigned char>((*ico)[6 + 5 * 16]), 0);
  EXPECT_EQ(static_cast<unsigned char>((*ico)[6]), 16);
  for (const auto& png : first->png) {
    const auto image = decode_png(*read_file_text(png));
    ASSERT_TRUE(image) << png;
    EXPECT_EQ(png.parent_path().parent_path().filename().string(),
              std::to_string(image->width) + "x" + std::to_string(image->height));
  }

  // A second start keeps the files as they are, even a changed one.
  std::ofstream(first->ico, std::ios::binary | std::ios::trunc) << "kept";
  ASSERT_TRUE(make_ico_file(dir.path() / "data", dir.path() / "icons"));
  EXPECT_EQ(*read_file_text(first->ico), "kept");
  // A deleted file is drawn again.
  fs::remove(first->png[2]);
  ASSERT_TRUE(make_ico_file(dir.path() / "data", dir.path() / "icons"));
  EXPECT_TRUE(fs::exists(first->png[2]));
  EXPECT_EQ(*read_file_text(first->ico), "kept");
  // So is a deleted icon file, with all six images again.
  fs::remove(first->ico);
  ASSERT_TRUE(make_ico_file(dir.path() / "data", dir.path() / "icons"));
  const auto redrawn = read_file_text(first->ico);
  ASSERT_TRUE(redrawn) << "app_icon.ico was not drawn again";
  EXPECT_EQ(*redrawn, *ico);
}

TEST(Raster, ResizingAndBlurKeepPremultipliedPixelsValid) {
  Image image(80, 80);
  for (int y = 10; y < 70; ++y)
    for (int x = 10; x < 70; ++x) image.pixels[y * 80 + x] = 0x80804020u;  // half-transparent
  Image blurred = image;
  gaussian_blur(blurred, 4);
  const Image small = lanczos_resize(image, 20, 20);
  for (const Image* img : {static_cast<const Image*>(&blurred), &small})
    for (const auto p : img->pixels) {
      const std::uint32_t a = p >> 24;
      EXPECT_LE((p >> 16) & 0xff, a);
      EXPECT_LE((p >> 8) & 0xff, a);
      EXPECT_LE(p & 0xff, a);
    }
  // The blur spreads and keeps the total weight of alpha (within rounding).
  long before = 0, after = 0;
  for (int i = 0; i < 6400; ++i) {
    before += image.pixels[i] >> 24;
    after += blurred.pixels[i] >> 24;
  }
  EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before), before * 0.02);
  EXPECT_GT(blurred.at(8, 40) >> 24, 0u);
  EXPECT_EQ(small.at(10, 10), 0x80804020u);  // a flat area stays as it was
}

}  // namespace
}  // namespace tavro::launcher
