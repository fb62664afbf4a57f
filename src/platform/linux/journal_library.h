#pragma once

// The journal's functions, taken from libsystemd the first time a journal is opened rather than
// when a program starts: libsystemd brings seven more libraries, and loading them took longer
// than a small command's whole work (the command line's dupes and size never read the journal).
#include <systemd/sd-journal.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavro::platform {

struct JournalLibrary {
  int (*open)(sd_journal**, int);
  int (*open_directory)(sd_journal**, const char*, int);
  int (*open_files)(sd_journal**, const char**, int);
  void (*close)(sd_journal*);
  int (*set_data_threshold)(sd_journal*, std::size_t);
  int (*add_match)(sd_journal*, const void*, std::size_t);
  void (*flush_matches)(sd_journal*);
  int (*seek_head)(sd_journal*);
  int (*seek_tail)(sd_journal*);
  int (*seek_realtime_usec)(sd_journal*, std::uint64_t);
  int (*next)(sd_journal*);
  int (*previous)(sd_journal*);
  int (*get_realtime_usec)(sd_journal*, std::uint64_t*);
  int (*get_data)(sd_journal*, const char*, const void**, std::size_t*);
  int (*query_unique)(sd_journal*, const char*);
  int (*enumerate_unique)(sd_journal*, const void**, std::size_t*);
  int (*has_runtime_files)(sd_journal*);
  int (*has_persistent_files)(sd_journal*);
};

// The loaded functions (loaded once, kept for the life of the process), or null with the
// reason in `why`.
const JournalLibrary* journal_library(std::string* why = nullptr);

}  // namespace tavro::platform
