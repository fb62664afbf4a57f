#include "base/rounding.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(Rounding, WholeNumbersTieToEven) {
  const struct {
    double in;
    std::int64_t out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {99.5, 100}};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(round_whole(cases[i].in), cases[i].out) << "case " << i << ": " << cases[i].in;
}

TEST(Rounding, OneDecimalDecidesTiesOnTheStoredValue) {
  // 0.25 and 0.75 are exact ties in binary; 0.35 is stored just below and 0.45 just above its tie.
  const struct {
    double in;
    double out;
  } cases[] = {{0.25, 0.2}, {0.75, 0.8}, {0.35, 0.3}, {0.45, 0.5}, {2.675, 2.7}, {12.34, 12.3}, {-0.25, -0.2},
               {99.95, 100.0}, {0.0, 0.0}, {1e15 + 0.25, 1e15 + 0.2}};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(round1(cases[i].in), cases[i].out) << "case " << i << ": " << cases[i].in;
}

TEST(Rounding, OtherDecimals) {
  EXPECT_EQ(round_to(2.675, 2), 2.67);  // stored as 2.67499999...
  EXPECT_EQ(round_to(1.125, 2), 1.12);  // an exact tie goes to the even digit
  EXPECT_EQ(round_to(1.135, 0), 1.0);
}

}  // namespace
}  // namespace tavro
