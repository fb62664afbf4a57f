#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_text.h"
#include "launcher/raster.h"

namespace tavro::launcher {

// The largest difference of one channel between two frames of the same size.
inline int worst_difference(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : {0, 8, 16, 24})
      worst = std::max(worst, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xff) -
                                       static_cast<int>((b.pixels[i] >> shift) & 0xff)));
  return worst;
}

// Compares a frame with the PNG checked in under tests/fixtures/<folder>/<name>, each channel
// within tolerance. With TAVRO_UPDATE_GOLDEN=1 the frame is written there first (to look at
// before it is checked in).
inline void expect_golden(const Image& frame, const std::string& folder, const std::string& name, int tolerance = 3) {
  const std::filesystem::path file = std::filesystem::path(TAVRO_TEST_FIXTURES) / folder / name;
  if (std::getenv("TAVRO_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << *encode_png(frame);
  }
  const auto bytes = read_file_text(file);
  ASSERT_TRUE(bytes) << file;
  const auto golden = decode_png(*bytes);
  ASSERT_TRUE(golden) << golden.error().message;
  ASSERT_EQ(golden->width, frame.width) << name;
  ASSERT_EQ(golden->height, frame.height) << name;
  EXPECT_LE(worst_difference(frame, *golden), tolerance) << name;
}

}  // namespace tavro::launcher
