#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/json.h"
#include "platform/file_moves.h"

namespace tavro::files {

// One file to move, as planned before the first move starts.
struct PlannedMove {
  std::filesystem::path from;
  std::filesystem::path to;  // a free name when planned; a taken one is replaced by the next free one
  platform::FileIdentity id;
  std::filesystem::path base;  // the name wanted before numbering: target/name, or the old place
};

// A batch of moves (a category batch, or the moves back of an undo) and what its log entry says.
struct MoveRun {
  std::string id;
  bool undo = false;
  std::string category;  // the batch's category; for an undo, the category it undoes
  std::string timestamp;
  std::filesystem::path folder;
  std::filesystem::path log;
  std::vector<PlannedMove> moves;
};

struct MoveOutcome {
  Json items = Json::array();       // the log's move items of the files that moved
  std::vector<std::string> errors;  // "{name}: {error}" of each file that did not
};

// The name a taken destination gives way to: "report (1).pdf" for a batch, "report (restored
// 1).pdf" for an undo. A leading dot does not start an extension.
std::filesystem::path numbered_name(const std::filesystem::path& path, int n, bool undo);
// The first of path, numbered_name(path, 1), … that nothing has; `also_taken` holds names
// planned already.
std::filesystem::path first_free_name(const std::filesystem::path& path, bool undo,
                                      const std::unordered_set<std::string>& also_taken = {});

// Carries out the run under a write-ahead journal: the plan is written before the first move,
// each new destination and each copy before it is made, so that a kill at any moment leaves
// every file at its old place or its new one, and recover_journal can tell which. A journal
// that cannot be written refuses the whole run. `done` counts the files handled.
MoveOutcome carry_out(const MoveRun& run, const std::filesystem::path& journal, std::atomic<std::size_t>& done);

// A run whose journal is still there did not finish its log entry: finds where each of its
// files ended up (finishing or rolling back a copy between file systems that was cut off) and
// gives the run with what moved. Absent when the journal holds no complete plan (no move had
// started then).
struct RecoveredRun {
  MoveRun run;
  MoveOutcome outcome;
};
std::optional<RecoveredRun> recover_journal(const std::filesystem::path& journal);

// The log entry of a run: timestamp, category (or "__undo__" and undoes), the moves, and the
// run's id, by which a recovery sees whether the entry was written already.
Json log_entry(const MoveRun& run, const MoveOutcome& outcome);

}  // namespace tavro::files
