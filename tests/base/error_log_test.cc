/*
 * Points the error log at a file in a temporary folder, produces an entry and reads the file back.
 * The target is shared by the process's threads, so each test sets it before anything is logged
 * and passes an empty path before reading.
 */
#include "base/error_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "base/thread.h"
#include "fakes/temp_dir.h"

namespace tavro {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ErrorLog, LineLayoutAndAppending) {
  fakes::TempDir dir;
  const auto file = dir / "error.log";
  { std::ofstream(file) << "earlier line\n"; }
  set_error_log_file(file);
  log_error("disk gone 日本");
  set_error_log_file({});
  const std::string text = read_all(file);
  EXPECT_TRUE(text.starts_with("earlier line\n")) << text;
  // regex_match has to cover the whole text, so a second entry or a missing final newline fails
  // too.
  const std::regex line(R"(earlier line\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} ERROR tavro: disk gone 日本\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(ErrorLog, UncaughtFailureOfAThreadIsLoggedWithItsNameAndTheThreadJustEnds) {
  fakes::TempDir dir;
  const auto file = dir / "error.log";
  set_error_log_file(file);
  std::thread t = start_thread("scan-job", [] { throw std::runtime_error("boom"); });
  t.join();
  bool after = false;
  // A second thread still runs, so the first one's exception ended only that thread.
  start_thread("other", [&] { after = true; }).join();
  set_error_log_file({});
  EXPECT_TRUE(after);
  const std::string text = read_all(file);
  EXPECT_NE(text.find(" ERROR tavro: Unhandled in scan-job: std::runtime_error: boom"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavro
