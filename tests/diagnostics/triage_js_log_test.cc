#include "diagnostics/triage_js_log.h"

#include <gtest/gtest.h>

#include "base/file_text.h"
#include "base/text.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"

namespace tavro::diagnostics {
namespace {

TEST(JsErrorLog, OneLinePerReportCutAndTheFileStaysBounded) {
  fakes::TempDir dir;
  fakes::FakeClock clock;
  JsErrorLog log(dir.path() / "logs" / "js-errors.log", clock);
  log.report(Json{{"message", "boom\nsecond line"}, {"source", "index.html"}, {"line", 3}});
  EXPECT_EQ(*read_file_text(log.file()),
            "2026-03-14 09:26:53 {\"message\":\"boom\\nsecond line\",\"source\":\"index.html\",\"line\":3}\n");

  // A report of 1 MB becomes one line of at most the cap; the page cannot grow the file past its cap.
  log.report(Json{{"message", std::string(1 << 20, 'x')}, {"stack", "\xe6\x97\xa5\xe6\x9c\xac"}});
  for (int i = 0; i < 200; ++i) log.report(Json{{"message", "again " + std::to_string(i) + std::string(2000, 'y')}});
  const std::string text = *read_file_text(log.file());
  EXPECT_LE(text.size(), JS_ERROR_FILE_CAP);
  EXPECT_TRUE(is_valid_utf8(text));
  const auto lines = split(text, "\n");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, 20), "2026-03-14 09:26:53 ") << i;
    EXPECT_LE(lines[i].size(), JS_ERROR_LINE_CAP + 24) << i;
  }
  EXPECT_NE(text.find("again 199"), std::string::npos);  // the newest stay
  EXPECT_EQ(text.find("boom"), std::string::npos);       // the oldest went
}

}  // namespace
}  // namespace tavro::diagnostics
