#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/event_source.h"
#include "platform/linux/journal_library.h"
#include "platform/linux/journal_reader.h"

namespace tavro::platform {

// One open journal, closed with the handle. Not to be shared between threads.
class JournalHandle {
 public:
  static Result<JournalHandle> open(const JournalLocation& where);
  JournalHandle(JournalHandle&& other) noexcept;
  JournalHandle& operator=(JournalHandle&&) = delete;
  ~JournalHandle();

  sd_journal* get() const { return j_; }
  // The journal's functions, for the calls the handle does not wrap.
  const JournalLibrary& lib() const { return *lib_; }
  // Replaces the matches: entries where `field` has any of the values.
  void match_any(std::string_view field, std::initializer_list<std::string_view> values);
  void match(std::string_view field, std::string_view value);
  void clear_matches();
  // Moves to the newest (oldest) entry of the current matches; false when there is none.
  bool last();
  bool first();
  // Moves to the newest entry at or before the time (or just after it, when the files disagree).
  bool before(std::int64_t realtime_us);
  // One entry further back (on); false at the end or on a damaged stretch of a file.
  bool previous();
  bool next();
  std::int64_t time_us() const;
  // The field's value on the current entry, absent when it has none.
  std::optional<std::string> field(std::string_view name) const;
  // The current entry with the fields a log entry keeps.
  LogEntry entry() const;

 private:
  JournalHandle(const JournalLibrary* lib, sd_journal* j) : lib_(lib), j_(j) {}
  const JournalLibrary* lib_ = nullptr;
  sd_journal* j_ = nullptr;
};

}  // namespace tavro::platform
