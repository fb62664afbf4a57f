/*
 * Wraps a libsystemd journal in an owning handle whose calls go through the function table from
 * journal_library(). The usual order is to open, set matches, move with last(), first() or
 * before(), and then read the current entry with time_us(), field() or entry(). The handle holds a
 * single cursor and one set of matches, so any code given the handle changes both for whoever uses
 * it next.
 */
#include "platform/linux/journal_handle.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tavro::platform {

namespace {

// Messages are cut long before this by every reader; a bound here keeps a huge entry cheap.
constexpr std::size_t DATA_THRESHOLD = 8192;

// Nine digits at most keep the sum within a 32-bit long. "1000" is a user, "999" and "65534" are
// not.
bool is_user_uid(std::string_view uid) {
  if (uid.empty() || uid.size() > 9) return false;
  long value = 0;
  for (char c : uid) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // The ids below 1000 are the system's own accounts; 65534 is "nobody".
  return value >= 1000 && value != 65534;
}

// Anything but a single digit from 0 to 7 gives -1, so an absent priority stays distinct from 0,
// the most severe.
int parse_priority(const std::optional<std::string>& text) {
  if (!text || text->size() != 1 || (*text)[0] < '0' || (*text)[0] > '7') return -1;
  return (*text)[0] - '0';
}

}  // namespace

Result<JournalHandle> JournalHandle::open(const JournalLocation& where) {
  std::string why;
  const JournalLibrary* lib = journal_library(&why);
  if (lib == nullptr) return fail("The journal could not be opened: " + why);
  sd_journal* j = nullptr;
  int r = 0;
  // Named files take precedence over a directory, and the local machine's journal is used when
  // neither is given.
  if (!where.files.empty()) {
    std::vector<std::string> names;
    for (const auto& f : where.files) names.push_back(f.string());
    // The pointers refer into `names`, so they are taken only after it has stopped growing, and it
    // must outlive the open call.
    std::vector<const char*> paths;
    for (const auto& n : names) paths.push_back(n.c_str());
    // The library finds the end of the list by this null.
    paths.push_back(nullptr);
    r = lib->open_files(&j, paths.data(), 0);
  } else if (!where.directory.empty()) {
    r = lib->open_directory(&j, where.directory.c_str(), 0);
  } else {
    r = lib->open(&j, SD_JOURNAL_LOCAL_ONLY);
  }
  if (r < 0 || j == nullptr) return fail(std::string("The journal could not be opened: ") + std::strerror(-r));
  lib->set_data_threshold(j, DATA_THRESHOLD);
  return JournalHandle(lib, j);
}

// The moved-from handle is left with null, so the journal is closed once.
JournalHandle::JournalHandle(JournalHandle&& other) noexcept : lib_(other.lib_), j_(std::exchange(other.j_, nullptr)) {}

JournalHandle::~JournalHandle() {
  if (j_ != nullptr) lib_->close(j_);
}

void JournalHandle::match_any(std::string_view field, std::initializer_list<std::string_view> values) {
  lib_->flush_matches(j_);
  for (std::string_view v : values) match(field, v);
}

// Adds to the matches already set: the same field again widens the search, another field narrows
// it.
void JournalHandle::match(std::string_view field, std::string_view value) {
  const std::string term = std::string(field) + "=" + std::string(value);
  lib_->add_match(j_, term.data(), term.size());
}

void JournalHandle::clear_matches() { lib_->flush_matches(j_); }

// Seeking only places the cursor beyond the newest entry; the step back is what makes an entry
// readable.
bool JournalHandle::last() { return lib_->seek_tail(j_) >= 0 && previous(); }

bool JournalHandle::first() { return lib_->seek_head(j_) >= 0 && next(); }

// One is added to the time, so it must be below INT64_MAX; recent() uses last() for an open end.
// Negative times are raised to 0 before the unsigned cast.
bool JournalHandle::before(std::int64_t realtime_us) {
  // Seeking lands after the time; one step back is the newest entry at or before it. The caller
  // skips any later entry still met, since files interleave by their own order.
  if (lib_->seek_realtime_usec(j_, static_cast<std::uint64_t>(std::max<std::int64_t>(realtime_us + 1, 0))) < 0) return false;
  return previous();
}

// The library returns 0 at the end and a negative number on an error; both become false.
bool JournalHandle::previous() { return lib_->previous(j_) > 0; }

bool JournalHandle::next() { return lib_->next(j_) > 0; }

std::int64_t JournalHandle::time_us() const {
  std::uint64_t usec = 0;
  if (lib_->get_realtime_usec(j_, &usec) < 0) return 0;
  return static_cast<std::int64_t>(usec);
}

std::optional<std::string> JournalHandle::field(std::string_view name) const {
  const std::string key(name);
  const void* data = nullptr;
  std::size_t size = 0;
  if (lib_->get_data(j_, key.c_str(), &data, &size) < 0 || data == nullptr) return std::nullopt;
  const auto* bytes = static_cast<const char*>(data);
  // The data is "NAME=value": for "PRIORITY=3" the key takes 8 bytes and the value is the one byte
  // from offset 9. It is copied because a later read may reuse the buffer.
  if (size <= key.size() || bytes[key.size()] != '=') return std::string();
  return std::string(bytes + key.size() + 1, size - key.size() - 1);
}

LogEntry JournalHandle::entry() const {
  LogEntry e;
  e.realtime_us = time_us();
  e.priority = parse_priority(field("PRIORITY"));
  e.identifier = field("SYSLOG_IDENTIFIER").value_or("");
  e.command = field("_COMM").value_or("");
  const auto user_unit = field("_SYSTEMD_USER_UNIT");
  // A user service also carries the system unit of its user manager, so the more specific user
  // unit is preferred.
  e.unit = user_unit ? *user_unit : field("_SYSTEMD_UNIT").value_or("");
  e.message_id = field("MESSAGE_ID").value_or("");
  e.message = field("MESSAGE").value_or("");
  e.boot_id = field("_BOOT_ID").value_or("");
  e.kernel = field("_TRANSPORT").value_or("") == "kernel";
  e.user_log = !e.kernel && (user_unit.has_value() || is_user_uid(field("_UID").value_or("")));
  return e;
}

}  // namespace tavro::platform
