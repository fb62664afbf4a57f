#include "files/organizer_moves.h"

#include <algorithm>
#include <sstream>
#include <system_error>

#include "base/file_text.h"
#include "scan/file_digest.h"

namespace tavro::files {

namespace fs = std::filesystem;

namespace {

constexpr int MAX_NAME_TRIES = 100000;

// Journal lines: the plan first, then notes. A line cut off by a kill is the last one and does
// not parse; nothing it announced has happened yet, since every step waits for its line.
std::string plan_line(const MoveRun& run) {
  Json moves = Json::array();
  for (const PlannedMove& m : run.moves)
    moves.push_back(Json::array({m.from.string(), m.to.string(), m.id.device, m.id.inode, m.id.size}));
  return to_json_text(Json{{"id", run.id},
                           {"undo", run.undo},
                           {"category", run.category},
                           {"timestamp", run.timestamp},
                           {"folder", run.folder.string()},
                           {"log", run.log.string()},
                           {"moves", std::move(moves)}}) +
         "\n";
}

std::string note_line(std::size_t i, const char* what, const fs::path& path) {
  return to_json_text(Json{{"i", i}, {what, path.string()}}) + "\n";
}

std::string item_name(const MoveRun& run, const fs::path& from, const fs::path& to) {
  return (run.undo ? to : from).filename().string();
}

// The partial copy's name beside its destination; hidden, so scans pass it over.
fs::path partial_name(const fs::path& to) { return to.parent_path() / ("." + to.filename().string() + ".tavro-part"); }

class Journal {
 public:
  explicit Journal(fs::path path) : path_(std::move(path)) {}
  Result<void> note(std::size_t i, const char* what, const fs::path& p) const {
    return platform::append_to_file(path_, note_line(i, what, p), false);
  }

 private:
  fs::path path_;
};

struct OneMove {
  std::optional<fs::path> to;  // where it went; absent when it did not move
  std::string error;
};

// Moves onto `to` or the next free name, noting each new name before trying it.
OneMove rename_free(const fs::path& from, fs::path to, const fs::path& base, bool undo, std::size_t i,
                    const Journal& journal, bool* cross_device) {
  for (int n = 1; n < MAX_NAME_TRIES; ++n) {
    const platform::RenameResult r = platform::rename_no_replace(from, to);
    switch (r.outcome) {
      case platform::RenameOutcome::done: return {to, {}};
      case platform::RenameOutcome::failed: return {std::nullopt, r.error};
      case platform::RenameOutcome::cross_device:
        if (cross_device) {
          *cross_device = true;
          return {std::nullopt, {}};
        }
        return {std::nullopt, "Invalid cross-device link"};
      case platform::RenameOutcome::exists: break;
    }
    // Taken since it was planned: the next free name, written down before it is used.
    to = first_free_name(base, undo);
    if (auto noted = journal.note(i, "to", to); !noted) return {std::nullopt, noted.error().message};
  }
  return {std::nullopt, "no free name"};
}

// Another file system: a verified copy under a hidden name, put in place without replacing
// anything, and only then the original removed.
OneMove copy_across(const PlannedMove& m, fs::path to, bool undo, std::size_t i, const Journal& journal) {
  fs::path partial = partial_name(to);
  for (int n = 1; platform::path_taken(partial) && n < MAX_NAME_TRIES; ++n)
    partial = partial_name(to).string() + std::to_string(n);
  if (auto noted = journal.note(i, "copy", partial); !noted) return {std::nullopt, noted.error().message};
  if (auto copied = platform::copy_file_new(m.from, partial); !copied) return {std::nullopt, copied.error().message};
  const auto source = platform::regular_file_identity(m.from);
  const auto copy = platform::regular_file_identity(partial);
  const auto key_from = scan::content_key_of_file(m.from);
  if (!source || !copy || source->size != copy->size || !key_from || key_from != scan::content_key_of_file(partial)) {
    (void)platform::remove_file(partial);
    return {std::nullopt, "the copy does not match the original"};
  }
  OneMove placed = rename_free(partial, std::move(to), m.base, undo, i, journal, nullptr);
  if (!placed.to) {
    (void)platform::remove_file(partial);
    return placed;
  }
  if (auto removed = platform::remove_file(m.from); !removed) {
    // The original stays where it was, so the copy goes again.
    (void)platform::remove_file(*placed.to);
    return {std::nullopt, removed.error().message};
  }
  return placed;
}

}  // namespace

fs::path numbered_name(const fs::path& path, int n, bool undo) {
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos || name.find_first_not_of('.') > dot) dot = name.size();
  const std::string stem = name.substr(0, dot), ext = name.substr(dot);
  if (n <= 0) return path;
  return path.parent_path() / (stem + (undo ? " (restored " : " (") + std::to_string(n) + ")" + ext);
}

fs::path first_free_name(const fs::path& path, bool undo, const std::unordered_set<std::string>& also_taken) {
  const auto taken = [&](const fs::path& p) { return also_taken.contains(p.string()) || platform::path_taken(p); };
  // A batch tries the name itself first; an undo's caller has tried it already.
  for (int n = undo ? 1 : 0; n < MAX_NAME_TRIES; ++n) {
    fs::path candidate = numbered_name(path, n, undo);
    if (!taken(candidate)) return candidate;
  }
  return numbered_name(path, MAX_NAME_TRIES, undo);
}

MoveOutcome carry_out(const MoveRun& run, const fs::path& journal_path, std::atomic<std::size_t>& done) {
  MoveOutcome out;
  std::error_code ec;
  fs::create_directories(journal_path.parent_path(), ec);
  // What a kill needs is order, not flushing: every line is handed to the kernel before the step
  // it announces, and what write() handed over outlives the process.
  if (auto begun = platform::append_to_file(journal_path, plan_line(run), false); !begun) {
    for (const PlannedMove& m : run.moves) {
      out.errors.push_back(m.from.filename().string() + ": cannot write the move journal: " + begun.error().message);
      done.fetch_add(1, std::memory_order_relaxed);
    }
    return out;
  }
  const Journal journal(journal_path);
  for (std::size_t i = 0; i < run.moves.size(); ++i) {
    const PlannedMove& m = run.moves[i];
    bool cross = false;
    OneMove moved = rename_free(m.from, m.to, m.base, run.undo, i, journal, &cross);
    if (cross) moved = copy_across(m, m.to, run.undo, i, journal);
    if (moved.to)
      out.items.push_back(Json{{"from", m.from.string()}, {"to", moved.to->string()}, {"name", item_name(run, m.from, *moved.to)}});
    else
      out.errors.push_back(m.from.filename().string() + ": " + moved.error);
    done.fetch_add(1, std::memory_order_relaxed);
  }
  return out;
}

std::optional<RecoveredRun> recover_journal(const fs::path& journal_path) {
  const auto text = read_file_text(journal_path);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  if (!std::getline(lines, line) || lines.eof()) return std::nullopt;  // no complete plan line
  const Json plan = Json::parse(line, nullptr, false);
  if (!plan.is_object() || !plan.contains("moves")) return std::nullopt;

  RecoveredRun r;
  r.run.id = plan.value("id", "");
  r.run.undo = plan.value("undo", false);
  r.run.category = plan.value("category", "");
  r.run.timestamp = plan.value("timestamp", "");
  r.run.folder = plan.value("folder", "");
  r.run.log = plan.value("log", "");
  for (const Json& m : plan["moves"])
    r.run.moves.push_back(PlannedMove{m.at(0).get<std::string>(), m.at(1).get<std::string>(),
                                      platform::FileIdentity{m.at(2).get<std::uint64_t>(), m.at(3).get<std::uint64_t>(),
                                                             m.at(4).get<std::int64_t>(), 0},
                                      fs::path()});
  std::vector<fs::path> final_to(r.run.moves.size());
  std::vector<std::vector<fs::path>> partials(r.run.moves.size());
  for (std::size_t i = 0; i < r.run.moves.size(); ++i) final_to[i] = r.run.moves[i].to;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;  // no line feed yet: cut off while written
    const Json note = Json::parse(line, nullptr, false);
    if (!note.is_object() || !note.contains("i")) break;
    const auto i = note["i"].get<std::size_t>();
    if (i >= final_to.size()) break;
    if (note.contains("to")) final_to[i] = note["to"].get<std::string>();
    if (note.contains("copy")) partials[i].push_back(note["copy"].get<std::string>());
  }

  for (std::size_t i = 0; i < r.run.moves.size(); ++i) {
    const PlannedMove& m = r.run.moves[i];
    const fs::path& to = final_to[i];
    auto src = platform::regular_file_identity(m.from);
    const bool ours_at_src = src && src->same_file(m.id);
    for (const fs::path& p : partials[i]) {
      // An unfinished copy goes, unless the original is gone and the copy is all there is.
      if (!platform::regular_file_identity(p)) continue;
      if (ours_at_src)
        (void)platform::remove_file(p);
      else
        (void)platform::rename_no_replace(p, to);
    }
    const auto dst = platform::regular_file_identity(to);
    bool moved = false;
    if (dst && dst->same_file(m.id)) {
      // Renamed. With the link-and-unlink rename both names may still be the same file.
      if (ours_at_src) (void)platform::remove_file(m.from);
      moved = true;
    } else if (dst && !partials[i].empty() && dst->size == m.id.size) {
      if (!ours_at_src) {
        moved = true;
      } else {
        // Copied in full and put in place, but the original was not removed yet.
        const auto a = scan::content_key_of_file(m.from);
        if (a && a == scan::content_key_of_file(to) && platform::remove_file(m.from)) moved = true;
      }
    }
    if (moved)
      r.outcome.items.push_back(Json{{"from", m.from.string()}, {"to", to.string()}, {"name", item_name(r.run, m.from, to)}});
  }
  return r;
}

Json log_entry(const MoveRun& run, const MoveOutcome& outcome) {
  Json entry{{"timestamp", run.timestamp}};
  if (run.undo) {
    entry["category"] = "__undo__";
    entry["undoes"] = run.category;
  } else {
    entry["category"] = run.category;
  }
  entry["moves"] = outcome.items;
  entry["id"] = run.id;
  return entry;
}

}  // namespace tavro::files
