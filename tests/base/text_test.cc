/*
 * Pins the exact output of the text helpers: UTF-8 repair, trimming, splitting and lower-casing,
 * JSON text, the layouts of a local time and the text of a UUID. Larger sets of inputs stand in
 * tables whose index is printed on failure, and the tests share no state.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/local_time.h"
#include "base/unicode_text.h"
#include "base/uuid.h"

namespace tavro {
namespace {

TEST(Utf8, InvalidSequencesBecomeOneReplacementEach) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"日本語", "日本語"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE6\x97", r},                     // a cut-off three-byte sequence is one maximal part
      {"\xE6\x97" "x", r + "x"},
      {"\xC0\xAF", r + r},                 // overlong form: each byte stands alone
      {"\xED\xA0\x80", r + r + r},         // a surrogate is not valid UTF-8
      {"\xF4\x90\x80\x80", r + r + r + r}, // beyond U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(decode_utf8_lossy(cases[i].in), cases[i].out) << "case " << i;
    // One table serves both functions: a text is valid exactly when the lossy decoding leaves it
    // unchanged. That holds as long as no input contains the replacement character itself.
    EXPECT_EQ(is_valid_utf8(cases[i].in), cases[i].in == cases[i].out) << "case " << i;
  }
}

TEST(Text, TrimSplitJoin) {
  EXPECT_EQ(trim("  a b \t\n"), "a b");
  EXPECT_EQ(trim(" \t "), "");
  EXPECT_EQ(split("a | b | c", " | "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(split("abc", " | "), (std::vector<std::string>{"abc"}));
  // A separator at the end still opens a last, empty part.
  EXPECT_EQ(split("a | ", " | "), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(join({"a", "b"}, " | "), "a | b");
  // Only ASCII letters change: Ä stays here, while utf8_lower would turn it into ä.
  EXPECT_EQ(ascii_lower("PowerShell.EXE Ä"), "powershell.exe Ä");
}

TEST(Json, KeysKeepTheirOrderNonAsciiStaysAndBrokenUtf8IsReplaced) {
  Json j = {{"name", "デスクトップ"}, {"bad", std::string("a\xFF")}};
  EXPECT_EQ(to_json_text(j), R"({"name":"デスクトップ","bad":"a�"})");
  // The key z is inserted first and must come out first; sorted keys would put a before it.
  Json o;
  o["z"] = 1;
  o["a"] = "é";
  EXPECT_EQ(to_json_text(o, 2), "{\n  \"z\": 1,\n  \"a\": \"é\"\n}");
}

TEST(LocalTimeFormat, AllLayouts) {
  // One-digit fields show the zero padding, the milliseconds to three places: 9 becomes 009.
  const LocalTime t{2026, 3, 4, 5, 6, 7, 9};
  EXPECT_EQ(format_datetime(t), "2026-03-04 05:06:07");
  EXPECT_EQ(format_datetime_minutes(t), "2026-03-04 05:06");
  EXPECT_EQ(format_date(t), "2026-03-04");
  EXPECT_EQ(format_time(t), "05:06:07");
  EXPECT_EQ(format_log_stamp(t), "2026-03-04 05:06:07,009");
  EXPECT_EQ(format_compact_stamp(t), "20260304-050607");
}

TEST(LocalTimeFormat, ConversionKeepsMilliseconds) {
  // This moment lies in November 2023 in every time zone, so the checks hold wherever the test
  // runs.
  const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
  const LocalTime local = to_local_time(t);
  EXPECT_EQ(local.millisecond, 123);
  EXPECT_GE(local.year, 2023);
}

TEST(Uuid, VersionAndVariantBitsAndShortForm) {
  // All ones and all zeros show that the fixed bits are both cleared and set: the version digit is
  // 4 either way, and the variant digit becomes b from f and 8 from 0.
  std::array<unsigned char, 16> bytes;
  bytes.fill(0xFF);
  const std::string text = uuid4_text(bytes);
  EXPECT_EQ(text, "ffffffff-ffff-4fff-bfff-ffffffffffff");
  bytes.fill(0);
  EXPECT_EQ(uuid4_text(bytes), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(uuid4_hex12(bytes), "000000000000");
  // Byte 5 gives the last two of the twelve digits, so the short form ends before the version and
  // variant bits in bytes 6 and 8.
  bytes[5] = 0xAB;
  EXPECT_EQ(uuid4_hex12(bytes), "0000000000ab");
}

TEST(Text, Utf8LowerTakesEveryScriptAndKeepsBytesThatAreNoUtf8) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"ReadMe.TXT", "readme.txt"},
      {"ÅSA Ärzte ÉTÉ", "åsa ärzte été"},
      {"ΣΟΦΙΑ Дом", "σοφια дом"},
      {"ダウンロード", "ダウンロード"},
      {"A\xFF" "B\xC3", "a\xFF" "b\xC3"},  // a stray byte and a cut-off sequence stay
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(utf8_lower(cases[i].in), cases[i].out) << "case " << i;
}

TEST(Text, Utf8TrimTakesTheSpacesOfEveryScript) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {" \t ekrn \n", "ekrn"},
      {"\u3000optima\u00a0", "optima"},
      {"\u2003a\u3000b\u205f", "a\u3000b"},  // spaces inside stay
      {"\u3000\u3000", ""},
      {"\xFF\u3000", "\xFF"},                   // bytes that are no UTF-8 are no space
      {"x\xE3\x80", "x\xE3\x80"},              // nor is a cut-off ideographic space
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(utf8_trim(cases[i].in), cases[i].out) << "case " << i;
}

}  // namespace
}  // namespace tavro
