/*
 * Checks that a caught exception is reported with its type, its message and the stack it was
 * thrown from.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/error_log.h"
#include "platform/crash_hooks.h"

namespace tavro::platform {
namespace {

// Kept out of line so that the throw happens in a frame of its own.
[[gnu::noinline]] void fail_deep_inside() { throw std::out_of_range("index 7 of 3"); }

TEST(CrashHooks, AReportNamesTheFailureAndCarriesTheStackOfTheThrow) {
  install_crash_hooks();
  std::string report;
  try {
    fail_deep_inside();
  } catch (...) {
    // Has to run inside the handler, as there is no current exception after it.
    report = describe_current_exception();
  }
  EXPECT_TRUE(report.starts_with("std::out_of_range: index 7 of 3")) << report;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_NE(report.find("Stack of the throw"), std::string::npos) << report;
  EXPECT_NE(report.find("platform_tests"), std::string::npos) << report;  // frames of this binary
#endif
}

}  // namespace
}  // namespace tavro::platform
