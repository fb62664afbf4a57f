#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"
#include "platform/clock.h"
#include "platform/file_moves.h"
#include "scan/protected_roots.h"

namespace tavro::files {

struct MoveRun;
struct MoveOutcome;
struct LogState;

// What the local model said: its text and the model's name.
struct ModelReply {
  std::string response;
  std::string model;
};
// Sends one generation request; absent on any failure.
using GenerateText = std::function<std::optional<ModelReply>(const std::string& prompt)>;

struct OrganizerConfig {
  std::filesystem::path log_dir;  // "logs/organizer" in the data folder
  scan::ProtectedRoots roots;
  const platform::Clock& clock;
  GenerateText generate;
};

// Sorts the files lying in a folder into category folders, one category per batch, with a log
// per folder and an undo of the last batch. Every batch and every undo runs under a journal
// (organizer_moves.h), so a run cut off by a crash is completed in the log by the next call
// for that folder. Moves and undos take one lock: two of them never overlap.
class Organizer {
 public:
  explicit Organizer(OrganizerConfig config) : config_(std::move(config)) {}

  Json scan_folder(const std::filesystem::path& folder);
  // `files`: full paths, or file objects of the scan ({path, stamp}); a file whose stamp no
  // longer matches changed since the scan and is left where it is.
  Json organize_category(const std::filesystem::path& folder, const std::string& category, const Json& files);
  Json undo_last_session(const std::filesystem::path& folder);
  Json get_organize_history(const std::filesystem::path& folder);
  Json get_organize_summary(const Json& scan_result, const std::string& lang) const;
  // The move batch or undo running now: {running, done, total}.
  Json progress() const;

 private:
  // Completes the log of a run a crash cut off; false when its journal is still there after.
  bool recover(const std::filesystem::path& folder);
  // Writes the run's log entry (and a batch's index file) and drops its journal.
  // `read` is the log as read just before the run, when the caller has it.
  void commit(const MoveRun& run, const MoveOutcome& outcome, const std::filesystem::path& journal,
              LogState* read = nullptr);
  std::string new_run_id();

  // The log as this organizer last wrote it: a batch reads it back from here instead of parsing
  // the file again, as long as the file is still the one written (same file, size and time).
  struct WrittenLog {
    std::filesystem::path path;
    platform::FileIdentity id;
    Json entries;
    std::string text;
  };
  LogState read_log_cached(const std::filesystem::path& path);
  bool write_log_cached(const std::filesystem::path& path, LogState& log, const Json& entry);

  OrganizerConfig config_;
  std::mutex mutex_;
  std::optional<WrittenLog> written_;  // guarded by mutex_
  std::atomic<bool> running_{false};
  std::atomic<std::size_t> done_{0};
  std::atomic<std::size_t> total_{0};
  std::atomic<unsigned> runs_{0};
};

}  // namespace tavro::files
