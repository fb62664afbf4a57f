#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Readers of the text files of /proc and /etc; they touch no file themselves.
namespace tavro::platform::proc {

// "VmRSS:   123456 kB" of /proc/[pid]/status, in bytes; absent for kernel threads.
std::optional<std::int64_t> resident_bytes_from_status(std::string_view status);
// "MemTotal: 16314392 kB" of /proc/meminfo, in bytes.
std::optional<std::int64_t> mem_total_from_meminfo(std::string_view meminfo);
// The name between the first "(" and the last ")" of /proc/[pid]/stat.
std::optional<std::string> name_from_stat(std::string_view stat);
// /proc/[pid]/comm without its line end.
std::string name_from_comm(std::string_view comm);
// PRETTY_NAME of os-release (quotes removed), else NAME; empty when neither is there.
std::string pretty_name_from_os_release(std::string_view os_release);
// The first "model name" (x86) or "Hardware"/"Processor" text (ARM) of /proc/cpuinfo, trimmed.
std::string model_from_cpuinfo(std::string_view cpuinfo);

// The figures of /proc/[pid]/stat that measure a process between readings, in the kernel's units
// (clock ticks and pages).
struct StatFigures {
  std::string name;
  std::uint64_t user_ticks = 0;
  std::uint64_t system_ticks = 0;
  std::uint64_t start_ticks = 0;  // since boot
  std::int64_t resident_pages = 0;
  std::uint64_t threads = 0;
  int parent_pid = 0;
};
std::optional<StatFigures> figures_from_stat(std::string_view stat);
// The kernel keeps only the first 15 bytes of a program's name; when `comm` is that cut form, the
// file name of the program in /proc/[pid]/cmdline is the whole name. Absent otherwise.
std::optional<std::string> long_name_from_cmdline(std::string_view cmdline, std::string_view comm);

}  // namespace tavro::platform::proc
