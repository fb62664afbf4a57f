/*
 * Splits a time point into whole seconds and milliseconds, lets the C library turn the seconds
 * into local calendar fields, and prints those fields zero-padded, so that stamps with four-digit
 * years sort as text in time order.
 */
#include "base/local_time.h"

#include <cstdio>
#include <ctime>

namespace tavro {

LocalTime to_local_time(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto since_epoch = t.time_since_epoch();
  // The cast truncates towards zero: -1500 ms gives -1 s and -500 ms, which the branch below turns
  // into -2 s and 500 ms.
  auto secs = duration_cast<seconds>(since_epoch);
  auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
  if (millis < 0) {  // times before 1970 round towards the earlier second
    millis += 1000;
    secs -= seconds(1);
  }
  const std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &tt);
#else
  localtime_r(&tt, &tm);
#endif
  // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     static_cast<int>(millis)};
}

namespace {
template <class... Args>
std::string print(const char* format, Args... args) {
  char buf[64];
  // The result counts the whole text, even what does not fit, so a format must stay below 64
  // characters.
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}
}  // namespace

std::string format_datetime(const LocalTime& t) {
  return print("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string format_datetime_minutes(const LocalTime& t) {
  return print("%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
}

std::string format_date(const LocalTime& t) { return print("%04d-%02d-%02d", t.year, t.month, t.day); }

std::string format_time(const LocalTime& t) { return print("%02d:%02d:%02d", t.hour, t.minute, t.second); }

std::string format_log_stamp(const LocalTime& t) {
  return format_datetime(t) + print(",%03d", t.millisecond);
}

std::string format_compact_stamp(const LocalTime& t) {
  return print("%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace tavro
