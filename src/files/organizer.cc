#include "files/organizer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <map>
#include <unordered_set>
#include <system_error>
#include <vector>

#include "files/organizer_categories.h"
#include "files/organizer_log.h"
#include "files/organizer_moves.h"
#include "files/organizer_paths.h"
#include "files/organizer_scan.h"

namespace tavro::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_ERRORS = 5;

Json first_errors(const std::vector<std::string>& errors) {
  Json out = Json::array();
  for (std::size_t i = 0; i < errors.size() && i < MAX_ERRORS; ++i) out.push_back(errors[i]);
  return out;
}

Json move_failure(const std::string& message) {
  return Json{{"moved", 0}, {"failed", 0}, {"errors", Json::array({message})}};
}

// Counts a run for progress polls while it lasts.
class Running {
 public:
  Running(std::atomic<bool>& running, std::atomic<std::size_t>& done, std::atomic<std::size_t>& total,
          std::size_t count)
      : running_(running) {
    done.store(0);
    total.store(count);
    running_.store(true);
  }
  ~Running() { running_.store(false); }

 private:
  std::atomic<bool>& running_;
};

}  // namespace

// Unique across processes too: a run recovered after a crash must never share the id of a later
// run, whose log entry would then count as written already.
std::string Organizer::new_run_id() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(config_.clock.now().time_since_epoch()).count();
  std::random_device random;
  char salt[17];
  std::snprintf(salt, sizeof salt, "%08x%08x", random(), random());
  return std::to_string(ns) + "-" + std::to_string(runs_.fetch_add(1)) + "-" + salt;
}

Json Organizer::progress() const {
  return Json{{"running", running_.load()}, {"done", done_.load()}, {"total", total_.load()}};
}

LogState Organizer::read_log_cached(const fs::path& path) {
  if (written_ && written_->path == path && platform::regular_file_identity(path) == written_->id)
    return LogState{LogState::ok, written_->entries, {}};
  return read_log(path);
}

bool Organizer::write_log_cached(const fs::path& path, LogState& log, const Json& entry) {
  const bool known = written_ && written_->path == path && !log.entries.empty() &&
                     platform::regular_file_identity(path) == written_->id;
  std::string text = known ? append_entry_text(written_->text, entry) : std::string();
  log.entries.push_back(entry);
  if (!known) text = to_json_text(log.entries, 2);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!platform::replace_file(path, text)) {
    written_.reset();
    return false;
  }
  const auto id = platform::regular_file_identity(path);
  if (id)
    written_ = WrittenLog{path, *id, log.entries, std::move(text)};
  else
    written_.reset();
  return true;
}

void Organizer::commit(const MoveRun& run, const MoveOutcome& outcome, const fs::path& journal, LogState* read) {
  LogState log = read ? std::move(*read) : read_log_cached(run.log);
  if (log.kind == LogState::missing || log.kind == LogState::ok) {
    const bool written = std::any_of(log.entries.begin(), log.entries.end(), [&](const Json& e) {
      return e.is_object() && e.value("id", "") == run.id;
    });
    // Kept for the next call to try again: the moves stand, and their record must follow.
    if (!written && !write_log_cached(run.log, log, log_entry(run, outcome))) return;
    if (!run.undo) {
      // Written in place, so a kill leaves no temporary file among the user's files: a cut-off
      // index is written again by the recovery, since the journal is dropped only after it.
      // Failing to write it changes nothing else.
      std::ofstream(run.folder / INDEX_FILE_NAME, std::ios::binary | std::ios::trunc)
          << render_index(log.entries, config_.clock.local_now());
    }
  }
  // A log that cannot be read is left as it was, and this run stays unrecorded.
  (void)platform::remove_file(journal);
}

bool Organizer::recover(const fs::path& folder) {
  const fs::path journal = journal_path_for(folder, config_.log_dir);
  if (!platform::path_taken(journal)) return true;
  auto found = recover_journal(journal);
  // An undo cut off halfway is not written down: the batch stays the last entry, so the next
  // undo puts back what is still in the category folder (what came back already counts as
  // missing there). Recorded as an undo, the rest could never be put back.
  if (found && !(found->run.undo && found->outcome.items.size() < found->run.moves.size()))
    commit(found->run, found->outcome, journal);
  else
    (void)platform::remove_file(journal);
  return !platform::path_taken(journal);
}

Json Organizer::scan_folder(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  recover(normalize_folder(folder));
  return files::scan_folder(folder, config_.roots, config_.clock);
}

Json Organizer::organize_category(const fs::path& folder_in, const std::string& category, const Json& files) {
  const fs::path folder = normalize_folder(folder_in);
  if (config_.roots.is_protected(folder)) return move_failure("Protected folder");
  // The category names a folder to create: only the table's names (and "Other") may do that.
  if (!find_category(category) && category != other_category().name) return move_failure("Unknown category: " + category);
  std::lock_guard lock(mutex_);
  if (!recover(folder)) return move_failure("The record of the last run could not be written; nothing was moved.");

  const fs::path target = folder / category;
  std::error_code ec;
  fs::create_directories(target, ec);
  // Without its folder the batch cannot start (a file of that name may be in the way).
  if (std::error_code dir_ec; !fs::is_directory(target, dir_ec))
    return move_failure((ec ? ec : std::make_error_code(std::errc::not_a_directory)).message() + ": " + target.string());
  MoveRun run{new_run_id(), false, category, format_datetime(config_.clock.local_now()), folder,
              log_path_for(folder, config_.log_dir), {}};
  std::vector<std::string> errors;
  std::unordered_set<std::string> planned, sources;
  std::map<fs::path, bool> parent_protected;
  for (const Json& item : files.is_array() ? files : Json::array()) {
    const Json* path_value = item.is_object() && item.contains("path") ? &item["path"] : &item;
    if (!path_value->is_string()) continue;
    const fs::path path = normalize_folder(path_value->get<std::string>());
    const std::string name = path.filename().string();
    // The system would move the file named by the text before the NUL: no file has such a name.
    if (path_value->get<std::string>().find('\0') != std::string::npos) {
      errors.push_back("Not found: " + name);
      continue;
    }
    const auto id = platform::regular_file_identity(path);
    if (!id) {
      errors.push_back("Not found: " + name);
      continue;
    }
    auto [cached, fresh] = parent_protected.try_emplace(path.parent_path(), false);
    if (fresh) cached->second = config_.roots.is_protected(path.parent_path());
    if (cached->second) {
      errors.push_back("Protected: " + name);
      continue;
    }
    if (path.parent_path() == target || !sources.insert(path.string()).second) continue;
    if (item.is_object() && item.contains("stamp") && item["stamp"].is_string() &&
        item["stamp"].get<std::string>() != file_stamp(*id)) {
      errors.push_back("Changed since the scan: " + name);
      continue;
    }
    // A name taken on disk shows when the move tries it (and is noted then); only names this
    // batch gives out twice are numbered here.
    const fs::path base = target / name;
    fs::path to = planned.contains(base.string()) ? first_free_name(base, false, planned) : base;
    planned.insert(to.string());
    run.moves.push_back(PlannedMove{path, std::move(to), *id, base});
  }

  Running counting(running_, done_, total_, run.moves.size());
  MoveOutcome outcome = carry_out(run, journal_path_for(folder, config_.log_dir), done_);
  commit(run, outcome, journal_path_for(folder, config_.log_dir));
  errors.insert(errors.end(), outcome.errors.begin(), outcome.errors.end());
  return Json{{"moved", outcome.items.size()},
              {"failed", errors.size()},
              {"errors", first_errors(errors)},
              {"target_dir", target.string()}};
}

Json Organizer::undo_last_session(const fs::path& folder_in) {
  const fs::path folder = normalize_folder(folder_in);
  std::lock_guard lock(mutex_);
  if (!recover(folder)) return Json{{"ok", false}, {"msg", "The record of the last run could not be written."}};
  const fs::path log_path = log_path_for(folder, config_.log_dir);
  LogState log = read_log_cached(log_path);
  if (log.kind == LogState::missing) return Json{{"ok", false}, {"msg", "No history for this folder."}};
  if (log.kind == LogState::unreadable) return Json{{"ok", false}, {"msg", "Could not read history: " + log.error}};
  if (log.kind == LogState::not_array || log.entries.empty())
    return Json{{"ok", false}, {"msg", "No sessions to undo."}};
  const Json last = log.entries.back();
  const std::string category = last.is_object() ? last.value("category", "") : "";
  if (category == "__undo__") return Json{{"ok", false}, {"msg", "Last session is already an undo."}};

  MoveRun run{new_run_id(), true, category, format_datetime(config_.clock.local_now()), folder, log_path, {}};
  std::size_t missing = 0;
  std::vector<std::string> errors;
  std::unordered_set<std::string> planned;
  const Json moves = last.is_object() && last.contains("moves") && last["moves"].is_array() ? last["moves"] : Json::array();
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    if (!it->is_object() || !it->contains("from") || !it->contains("to") || !it->at("from").is_string() ||
        !it->at("to").is_string())
      continue;
    const fs::path from = it->at("from").get<std::string>(), at = it->at("to").get<std::string>();
    const auto id = platform::regular_file_identity(at);
    if (!id) {
      ++missing;
      continue;
    }
    std::error_code ec;
    fs::create_directories(from.parent_path(), ec);
    if (ec) {
      errors.push_back(from.filename().string() + ": " + ec.message());
      continue;
    }
    const bool taken = planned.contains(from.string()) || platform::path_taken(from);
    fs::path to = taken ? first_free_name(from, true, planned) : from;
    planned.insert(to.string());
    run.moves.push_back(PlannedMove{at, std::move(to), *id, from});
  }

  Running counting(running_, done_, total_, run.moves.size());
  const fs::path journal = journal_path_for(folder, config_.log_dir);
  MoveOutcome outcome = carry_out(run, journal, done_);
  commit(run, outcome, journal, &log);
  errors.insert(errors.end(), outcome.errors.begin(), outcome.errors.end());
  Json failed = Json::array();
  for (const std::string& e : errors) failed.push_back(e);
  return Json{{"ok", true},
              {"restored", outcome.items.size()},
              {"missing", missing},
              {"failed", std::move(failed)},
              {"category", category}};
}

Json Organizer::get_organize_history(const fs::path& folder_in) {
  const fs::path folder = normalize_folder(folder_in);
  std::lock_guard lock(mutex_);
  recover(folder);
  LogState log = read_log(log_path_for(folder, config_.log_dir));
  if (log.kind == LogState::unreadable) return Json{{"sessions", Json::array()}, {"error", log.error}};
  Json sessions = Json::array();
  for (auto it = log.entries.rbegin(); it != log.entries.rend(); ++it) sessions.push_back(std::move(*it));
  return Json{{"sessions", std::move(sessions)}};
}

}  // namespace tavro::files
