/*
 * Checks the HTML rows of the scan report: temp items, duplicate groups, startup entries and
 * processes, plus the escaping of text put into them. The tests pass small records to a row
 * builder and search the returned string for exact fragments. A changed class name or attribute
 * order in the markup therefore fails here even if the page looks the same. Limits are tested on
 * both sides of the boundary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "scan/html_escape.h"
#include "scan/report.h"
#include "scan/report_markup.h"

namespace tavro::scan::report {
namespace {

// Counts matches that do not overlap, because the search resumes behind the last hit: "aa" is
// found twice in "aaaa". The needle must not be empty, or the position would never advance.
std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

TEST(ReportHtmlEscape, MarkupQuotesAndBadBytes) {
  // Input is taken as raw text, so an existing "&amp;" is escaped again. The explicit length 5
  // keeps the NUL inside the string, where a bare literal would end at it. NUL and the invalid
  // byte both turn into U+FFFD, the bytes EF BF BD.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain ファイル.txt", "plain ファイル.txt"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a&b \"q\" 'p'", "a&amp;b &quot;q&quot; &#39;p&#39;"},
      {"&amp;", "&amp;amp;"},
      {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"bad\xFF.txt", "bad\xEF\xBF\xBD.txt"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(html_escape(cases[i].in), cases[i].out) << "case " << i;
}

TEST(ReportTempRows, MarkerAndColourBySize) {
  // Upper limits are inclusive: exactly 100 MB is still green and one byte more is yellow; 500 MB
  // is still yellow and one byte more is red.
  const struct {
    std::int64_t size;
    const char* marker;
    const char* colour;
  } cases[] = {
      {1, "🟢", "c-green"},         {100 * MB, "🟢", "c-green"}, {100 * MB + 1, "🟡", "c-yellow"},
      {500 * MB, "🟡", "c-yellow"}, {500 * MB + 1, "🔴", "c-red"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The size text is the same "x MB" for every case, so the colour can only come from the byte
    // count.
    const std::string html =
        build_temp_rows({{"npm cache", "npm キャッシュ", "/p", cases[i].size, "x MB", true, "cache"}});
    EXPECT_NE(html.find(cases[i].marker), std::string::npos) << "case " << i;
    EXPECT_NE(html.find(std::string("class=\"size ") + cases[i].colour + "\">x MB<"), std::string::npos)
        << "case " << i;
  }
}

TEST(ReportTempRows, OneRowPerItemInRecordOrderWithBothNames) {
  const std::vector<TempItem> items = {
      {"Chrome cache", "Chrome キャッシュ", "/home/u/.cache/chrome", 900 * MB, "900 MB", true, "cache"},
      {"npm cache", "npm キャッシュ", "/home/u/.npm", 2 * MB, "2 MB", true, "cache"},
  };
  const std::string html = build_temp_rows(items);
  // An exact count of two also shows that the builder adds no header row of its own.
  EXPECT_EQ(count(html, "<tr>"), 2u);
  EXPECT_LT(html.find("Chrome cache"), html.find("npm cache"));
  EXPECT_NE(html.find("<span class=\"en\">Chrome cache</span><span class=\"ja name-ja\">Chrome キャッシュ</span>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"path\">/home/u/.npm</td>"), std::string::npos);
}

// The size texts are markers, not real sizes: three names give "T3" and "S3". A test can thus tell
// which field landed in which cell, and that the builder prints these texts as they are.
DuplicateGroup group(std::vector<std::string> names) {
  DuplicateGroup g;
  for (const std::string& n : names) g.files.push_back({"/d/" + n, 10, n});
  g.count = static_cast<std::int64_t>(names.size());
  g.total_fmt = "T" + std::to_string(g.count);
  g.saveable_fmt = "S" + std::to_string(g.count);
  return g;
}

TEST(ReportDupeRows, NamesCopiesAndSizes) {
  // At most two names are shown and the rest become a number: five files give two names and "+3
  // more", while exactly two get no suffix.
  const struct {
    std::vector<std::string> names;
    std::string files_cell;
  } cases[] = {
      {{"a.zip", "b.zip"}, "a.zip, b.zip"},
      {{"a.zip", "b.zip", "c.zip"}, "a.zip, b.zip +1 more"},
      {{"a.zip", "b.zip", "c.zip", "d.zip", "e.zip"}, "a.zip, b.zip +3 more"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const DuplicateGroup g = group(cases[i].names);
    const std::string html = build_dupe_rows({g});
    EXPECT_NE(html.find("<td class=\"files\">" + cases[i].files_cell + "</td>"), std::string::npos) << "case " << i;
    EXPECT_NE(html.find("<td class=\"num center\">" + std::to_string(g.count) + "</td>"), std::string::npos) << i;
    EXPECT_NE(html.find("<td class=\"num\">" + g.total_fmt + "</td>"), std::string::npos) << "case " << i;
    EXPECT_NE(html.find("<strong class=\"c-green\">" + g.saveable_fmt + "</strong>"), std::string::npos) << i;
  }
}

TEST(ReportDupeRows, OnlyTheFirstTwentyGroups) {
  std::vector<DuplicateGroup> groups;
  // Groups are numbered from 0, so g19 is the twentieth and last one shown, and g20 is the first
  // left out.
  for (int i = 0; i < 25; ++i) groups.push_back(group({"g" + std::to_string(i) + ".bin", "copy.bin"}));
  const std::string html = build_dupe_rows(groups);
  EXPECT_EQ(count(html, "<tr>"), 20u);
  EXPECT_NE(html.find("g19.bin"), std::string::npos);
  EXPECT_EQ(html.find("g20.bin"), std::string::npos);
  // No groups means an empty string, without a placeholder row.
  EXPECT_EQ(build_dupe_rows({}), "");
}

TEST(ReportStartupRows, ItManagedFirstThenPersonalEachInRecordOrder) {
  // Personal and managed entries alternate, so the builder has to move Teams and OneDrive to the
  // front while keeping the order within both kinds.
  const std::vector<StartupEntry> entries = {{"Spotify", "spotify", false},
                                             {"Microsoft Teams", "teams", true},
                                             {"Discord", "discord", false},
                                             {"OneDrive", "onedrive", true}};
  const std::string html = build_startup_rows(entries);
  const std::vector<std::string> order = {"Microsoft Teams", "OneDrive", "Spotify", "Discord"};
  // Comparing neighbours is enough to prove the whole order. The angle brackets tie a match to
  // element text, so a command or tooltip does not count.
  for (std::size_t i = 1; i < order.size(); ++i)
    EXPECT_LT(html.find(">" + order[i - 1] + "<"), html.find(">" + order[i] + "<")) << order[i];
  EXPECT_EQ(count(html, "<span class=\"chip chip-red\">IT管理 / IT-managed</span>"), 2u);
  EXPECT_EQ(count(html, "<span class=\"chip chip-yellow\">個人 / Personal</span>"), 2u);
  EXPECT_EQ(count(html, "<span class=\"c-faint\">Skip / スキップ</span>"), 2u);
  EXPECT_EQ(count(html, "<strong class=\"c-yellow\">Review / 確認</strong>"), 2u);
  // The chip and action of a row belong to its own kind.
  const std::string teams_row =
      html.substr(html.find("Microsoft Teams"), html.find("</tr>") - html.find("Microsoft Teams"));
  // Teams leads the table, so the first closing row tag is its own and the slice holds no chip
  // from another entry.
  EXPECT_NE(teams_row.find("IT-managed"), std::string::npos);
  EXPECT_NE(teams_row.find("Skip"), std::string::npos);
}

TEST(ReportStartupRows, CommandCutAfterSixtyFiveCharactersWithWholeTooltip) {
  // Each of these characters takes three bytes in UTF-8, 195 in total, so a limit counted in bytes
  // would cut this text far too early.
  const std::string ja65 = [] {
    std::string s;
    for (int i = 0; i < 65; ++i) s += "あ";
    return s;
  }();
  // 65 characters pass unchanged; the 66th is replaced by an ellipsis. In the last case "<" is the
  // 65th character, so it survives the cut and is then escaped.
  const struct {
    std::string command, shown;
  } cases[] = {
      {std::string(65, 'a'), std::string(65, 'a')},
      {std::string(66, 'a'), std::string(65, 'a') + "…"},
      {ja65, ja65},
      {ja65 + "い", ja65 + "…"},
      // Cut first, escaped after: the cut never splits an entity.
      {std::string(64, 'a') + "<script>", std::string(64, 'a') + "&lt;…"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string html = build_startup_rows({{"App", cases[i].command, false}});
    // The title attribute carries the full command, escaped, so the cut loses nothing for the
    // reader.
    EXPECT_NE(html.find("title=\"" + html_escape(cases[i].command) + "\">" + cases[i].shown + "</div>"),
              std::string::npos)
        << "case " << i << ": " << html;
    // A cut in the middle of a multi-byte character would leave invalid UTF-8.
    EXPECT_TRUE(is_valid_utf8(html)) << "case " << i;
  }
}

TEST(ReportProcRows, BarWidthAgainstInstalledMemory) {
  // Width is the share of installed memory in percent: 8192 MB of 16 GB is 8192 / 16384, or 50.
  // With 25 GB, which is 25600 MB, one percent is exactly 256 MB, so 128, 384 and 640 MB land
  // precisely on halves and expose the rounding rule.
  const struct {
    std::int64_t mem_mb, total_ram_gb;
    int width;
  } cases[] = {
      {8192, 16, 50},   {8192, 0, 25},  // no figure for installed memory: a 32 GB scale
      {40000, 16, 100},                 // capped
      {0, 16, 0},       {128, 25, 0},   // 0.5 ties to even
      {384, 25, 2},                     // 1.5
      {640, 25, 2},                     // 2.5
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string html = build_proc_rows({{"code", cases[i].mem_mb}}, cases[i].total_ram_gb);
    EXPECT_NE(html.find("style=\"width:" + std::to_string(cases[i].width) + "%\""), std::string::npos)
        << "case " << i << ": " << html;
  }
}

TEST(ReportProcRows, ColourOfBarAndFigure) {
  const struct {
    std::int64_t mem_mb;
    const char* colour;
  } cases[] = {{600, "green"}, {601, "yellow"}, {1500, "yellow"}, {1501, "red"}};
  // 600 and 1500 MB still belong to the lower colour; one MB more moves to the next. Bar and
  // figure are checked separately because they use different class names, fill- and c-, for the
  // same colour.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string mb = std::to_string(cases[i].mem_mb);
    const std::string html = build_proc_rows({{"code", cases[i].mem_mb}}, 16);
    EXPECT_NE(html.find(std::string("bar-fill fill-") + cases[i].colour + "\""), std::string::npos) << "case " << i;
    EXPECT_NE(html.find(std::string("<span class=\"mem c-") + cases[i].colour + "\">" + mb + " MB</span>"),
              std::string::npos)
        << "case " << i;
  }
}

}  // namespace
}  // namespace tavro::scan::report
