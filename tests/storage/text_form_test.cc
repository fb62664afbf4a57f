/*
 * Runs two text helpers over tables of inputs and expected strings; EXPECT_EQ lets the remaining
 * rows run after a mismatch, and the printed index identifies the failing row.
 */
#include "storage/text_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavro::storage {
namespace {

TEST(PythonFloatText, MatchesPythonRepr) {
  // Rows sit on both sides of each switch to exponent form: 1e15 keeps all its digits plus ".0"
  // while 1e16 becomes "1e+16", and 0.0001 stays plain while 0.00001 gains a two-digit exponent.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {5.0, "5.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e22, "1e+22"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-5, "1.5e-05"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {1.0 / 3.0, "0.3333333333333333"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {std::nan(""), "nan"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(python_float_text(cases[i].value), cases[i].text) << "case " << i;
}

TEST(StripText, RemovesAsciiAndUnicodeWhiteSpaceOnly) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n\v\fa\n", "a"},
      {"\u3000\u00a0fact\u2003\u3000", "fact"},
      {"\u00e9t\u00e9", "\u00e9t\u00e9"},  // multi-byte letters stay
      {"\xe3\x80", "\xe3\x80"},            // a cut-off sequence is not white space
      {"x\xff", "x\xff"},
      {" \u3000 ", ""},
      {"", ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(strip_text(cases[i].in), cases[i].out) << "case " << i;
}

}  // namespace
}  // namespace tavro::storage
