#pragma once

#include <chrono>
#include <string>

namespace tavro {

// A wall-clock reading in the machine's local time zone.
struct LocalTime {
  int year = 1970;
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Converts with the process's time zone (the C library's localtime).
LocalTime to_local_time(std::chrono::system_clock::time_point t);

std::string format_datetime(const LocalTime& t);          // "YYYY-MM-DD HH:MM:SS"
std::string format_datetime_minutes(const LocalTime& t);  // "YYYY-MM-DD HH:MM"
std::string format_date(const LocalTime& t);              // "YYYY-MM-DD"
std::string format_time(const LocalTime& t);              // "HH:MM:SS"
std::string format_log_stamp(const LocalTime& t);         // "YYYY-MM-DD HH:MM:SS,mmm"
std::string format_compact_stamp(const LocalTime& t);     // "YYYYMMDD-HHMMSS"

}  // namespace tavro
