#include "scan/duplicates.h"

#include "base/worker_pool.h"
#include "platform/cpu_count.h"
#include "platform/file_walk.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "scan/file_digest.h"
#include "scan/size.h"
#include "scan/tables.h"

namespace tavro::scan {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t PROGRESS_STEP = 100;
constexpr unsigned MAX_READING_THREADS = 8;
// Same-size files are compared on this many first bytes before any is read in full.
constexpr std::size_t HEAD_BYTES = 4096;
// Pairs of big files are compared in ranges of this many bytes at once.
constexpr std::size_t RANGE_BYTES = 1 << 20;
// Newcomers compared with their group's first file at once (each one open while compared).
constexpr std::size_t BATCH_FILES = 16;

// Reading and hashing from the page cache is CPU work: one thread per processor we may use,
// bounded.
unsigned reading_threads() { return std::min(platform::usable_processors(), MAX_READING_THREADS); }

// What the search learns about one candidate, written only by the job that reads the file.
struct Reading {
  std::optional<FileHead> head;
  std::optional<std::string> key;
};

// Files with one size and one content key, split by their bytes: each part holds files whose
// bytes compare equal to its first file's, in candidate order. Parts other than the first
// only arise from keys that collide. A part is its files; the first stands for them all.
using Part = std::vector<std::size_t>;
using Parts = std::vector<Part>;

DuplicateGroup make_group(const std::vector<Candidate>& candidates, const std::vector<std::size_t>& members) {
  DuplicateGroup g;
  std::int64_t largest = 0;
  for (const std::size_t i : members) {
    const Candidate& c = candidates[i];
    g.files.push_back(DuplicateFile{c.path.string(), c.size, c.path.filename().string()});
    g.total_bytes += c.size;
    largest = std::max(largest, c.size);
  }
  g.count = static_cast<std::int64_t>(members.size());
  g.saveable_bytes = g.total_bytes - largest;
  g.saveable_fmt = fmt_size(g.saveable_bytes);
  g.total_fmt = fmt_size(g.total_bytes);
  return g;
}

}  // namespace

std::vector<Candidate> collect_candidates(const fs::path& folder, std::size_t max_files, std::int64_t min_size) {
  std::vector<Candidate> out;
  platform::FileWalkOptions options;
  options.skip_folder = [](std::string_view name) {
    return std::find(SKIP_DIRS.begin(), SKIP_DIRS.end(), name) != SKIP_DIRS.end();
  };
  // Folders are listed by several threads, and no more once the cap's worth of files is found.
  options.parallel = true;
  options.enough_files = max_files;
  options.counted_size = min_size;
  platform::walk_files(folder, options, [&](const fs::path& dir, const std::vector<platform::ListedFile>& files) {
    for (const platform::ListedFile& f : files)
      if (f.size >= min_size) out.push_back({dir / f.name, f.size});
    return out.size() < max_files;
  });
  if (out.size() > max_files) out.resize(max_files);
  return out;
}

Result<std::vector<DuplicateGroup>> group_duplicates(const std::vector<Candidate>& candidates,
                                                     const ProgressCallback& progress_cb) {
  return group_duplicates_keyed(candidates, progress_cb,
                                [](const fs::path& path, std::string_view head, bool whole) -> std::optional<std::string> {
                                  // The head is not read again: it is the whole file, or where the key starts.
                                  if (whole) return content_key_of_bytes(head);
                                  return content_key_of_file(path, head);
                                });
}

Result<std::vector<DuplicateGroup>> group_duplicates_keyed(const std::vector<Candidate>& candidates,
                                                           const ProgressCallback& progress_cb, const ContentKey& key) {
  const std::size_t n = candidates.size();
  // A file whose size no other candidate has cannot have a twin, so it is never read.
  std::unordered_map<std::int64_t, int> same_size;
  for (const Candidate& c : candidates) ++same_size[c.size];
  std::size_t sized = 0;
  for (const Candidate& c : candidates) sized += same_size[c.size] > 1 ? 1 : 0;

  std::vector<Reading> readings(n);
  // Files that share a size and first bytes. They are compared byte by byte with the first of
  // them at once while all are equal; a file after two that differ brings in content keys, so
  // that files of different content are not all compared with each other: from then on a file
  // is compared only with the parts of its own key.
  struct HeadGroup {
    std::vector<std::size_t> files;  // in candidate order
    bool keyed = false;
    Parts parts;  // until keyed: one part, or two that differ
  };
  // The views point into `readings`; map nodes stay put, so that the jobs of a window may each
  // work on one entry while the others are left alone.
  std::map<std::pair<std::int64_t, std::string_view>, HeadGroup> by_head;
  // Files by (size, content key), each split by its bytes.
  std::map<std::pair<std::int64_t, std::string>, Parts> by_key;
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(reading_threads(), std::max<std::size_t>(sized, 1)));
  // Numbered jobs on the shared helper threads and this one; each call returns when all its
  // jobs are done, so that files past a progress call are read only after it.
  const auto run_jobs = [helpers = threads - 1](std::size_t count, const std::function<void(std::size_t)>& job) {
    for_each_index(count, helpers, job);
  };
  const auto read_heads = [&](const std::vector<std::size_t>& todo) {
    run_jobs(todo.size(), [&](std::size_t k) {
      Reading& r = readings[todo[k]];
      try {
        r.head = read_head(candidates[todo[k]].path, HEAD_BYTES);
      } catch (...) {
        r.head.reset();  // out of memory: treated as unreadable
      }
    });
  };
  const auto take_keys = [&](const std::vector<std::size_t>& todo) {
    run_jobs(todo.size(), [&](std::size_t k) {
      Reading& r = readings[todo[k]];
      try {
        r.key = key(candidates[todo[k]].path, r.head->bytes, r.head->whole);
      } catch (...) {
        r.key.reset();
      }
    });
  };
  // Whether candidate `b` has the bytes of candidate `a` (of the same size): the heads in
  // memory first, then the rest of the files.
  const auto compare = [&](std::size_t a, std::size_t b) {
    const FileHead& head = *readings[a].head;
    if (head.bytes != readings[b].head->bytes) return Sameness::different;
    if (head.whole) return Sameness::same;
    return same_content(candidates[a].path, candidates[b].path, head.bytes.size());
  };
  // Places each newcomer in the first part whose first file has its bytes, or in a part of its
  // own; a newcomer that cannot be read is left out.
  const auto place = [&](Parts& parts, const std::vector<std::size_t>& newcomers) {
    for (const std::size_t file : newcomers) {
      bool placed = false;
      bool unreadable = false;
      for (Part& part : parts) {
        const Sameness s = compare(part.front(), file);
        if (s == Sameness::same) {
          part.push_back(file);
          placed = true;
          break;
        }
        if (s == Sameness::second_unreadable) {
          unreadable = true;
          break;
        }
      }
      if (!placed && !unreadable) parts.push_back(Part{file});
    }
  };

  const std::size_t step = progress_cb ? PROGRESS_STEP : n;
  for (std::size_t start = 0; start < n; start += step) {
    if (progress_cb) {
      if (Result<> r = progress_cb(static_cast<int>(start), static_cast<int>(n)); !r) return std::unexpected(r.error());
    }
    const std::size_t end = std::min(n, start + step);
    std::vector<std::size_t> heads;
    for (std::size_t i = start; i < end; ++i) {
      if (same_size[candidates[i].size] > 1) heads.push_back(i);
    }
    read_heads(heads);

    // The head groups this window adds to, with their newcomers in candidate order.
    std::vector<std::pair<HeadGroup*, std::vector<std::size_t>>> touched;
    std::map<HeadGroup*, std::size_t> touched_at;
    for (const std::size_t i : heads) {
      if (!readings[i].head) continue;
      HeadGroup& group = by_head[{candidates[i].size, readings[i].head->bytes}];
      group.files.push_back(i);
      const auto [it, fresh] = touched_at.emplace(&group, touched.size());
      if (fresh) touched.emplace_back(&group, std::vector<std::size_t>{});
      touched[it->second].second.push_back(i);
    }

    // Groups without keys compare each newcomer with their first file at once, in parallel, as
    // long as every file so far has the same bytes. The first newcomer that differs starts a
    // second part; the newcomers after it wait for keys, as do those of a group of two parts.
    std::vector<std::pair<HeadGroup*, std::vector<std::size_t>>> direct;
    std::vector<bool> keyed_before(touched.size());
    for (std::size_t t = 0; t < touched.size(); ++t) keyed_before[t] = touched[t].first->keyed;
    std::vector<std::vector<std::size_t>> left_over;
    std::vector<bool> stopped;
    for (auto& [group, newcomers] : touched) {
      if (group->files.size() < 2 || group->keyed) continue;
      if (group->parts.empty()) {
        group->parts.push_back(Part{group->files[0]});
        std::erase(newcomers, group->files[0]);
      }
      direct.emplace_back(group, newcomers);
      // Two files that differ were kept as two parts: the newcomers now need keys.
      const bool two_parts = group->parts.size() > 1;
      stopped.push_back(two_parts);
      left_over.push_back(two_parts ? newcomers : std::vector<std::size_t>{});
    }
    // In passes: the next few newcomers of each such group, compared with its first file, which
    // is read once for them; their bytes are compared in ranges by several threads, so that one
    // big group does not keep a single thread busy while the others wait.
    std::vector<std::size_t> next(direct.size(), 0);
    std::vector<std::size_t> batch(direct.size(), 0);  // newcomers compared in this pass
    for (;;) {
      struct Range {
        std::size_t group;
        std::size_t offset;
        std::size_t length;  // SIZE_MAX: to the end
      };
      std::vector<Range> ranges;
      std::vector<std::size_t> in_pass;
      for (std::size_t k = 0; k < direct.size(); ++k) {
        const std::size_t waiting = direct[k].second.size() - next[k];
        if (stopped[k] || waiting == 0) continue;
        in_pass.push_back(k);
        const std::size_t first = direct[k].first->parts.front().front();
        const FileHead& head = *readings[first].head;
        if (head.whole) {
          batch[k] = waiting;  // the heads are equal, and they are the whole files
          continue;
        }
        batch[k] = std::min(waiting, BATCH_FILES);
        const auto size = static_cast<std::size_t>(candidates[first].size);
        std::size_t at = head.bytes.size();
        for (; at + 2 * RANGE_BYTES <= size; at += RANGE_BYTES) ranges.push_back({k, at, RANGE_BYTES});
        ranges.push_back({k, at, SIZE_MAX});
      }
      if (in_pass.empty()) break;
      std::vector<std::vector<Sameness>> found(ranges.size());
      run_jobs(ranges.size(), [&](std::size_t j) {
        const Range& r = ranges[j];
        const std::size_t first = direct[r.group].first->parts.front().front();
        std::vector<const fs::path*> files;
        try {
          for (std::size_t b = 0; b < batch[r.group]; ++b)
            files.push_back(&candidates[direct[r.group].second[next[r.group] + b]].path);
          found[j] = same_content_as(candidates[first].path, files, r.offset, r.length);
        } catch (...) {
          found[j].assign(batch[r.group], Sameness::second_unreadable);  // out of memory: left out
        }
      });
      // Each newcomer's verdict over all its ranges, the worst that any range found.
      const auto rank = [](Sameness v) {
        return v == Sameness::second_unreadable ? 3 : v == Sameness::first_unreadable ? 2 : v == Sameness::different ? 1 : 0;
      };
      std::vector<std::vector<Sameness>> verdicts(direct.size());
      for (const std::size_t k : in_pass) verdicts[k].assign(batch[k], Sameness::same);
      for (std::size_t j = 0; j < ranges.size(); ++j) {
        std::vector<Sameness>& v = verdicts[ranges[j].group];
        for (std::size_t b = 0; b < v.size(); ++b)
          if (rank(found[j][b]) > rank(v[b])) v[b] = found[j][b];
      }
      // A newcomer that cannot be read is left out; the first that differs, or whose group's
      // first file fails, starts a part of its own, and the newcomers after it that are not the
      // same as the first file wait for keys.
      for (const std::size_t k : in_pass) {
        const std::vector<std::size_t>& newcomers = direct[k].second;
        for (std::size_t b = 0; b < batch[k]; ++b) {
          const std::size_t file = newcomers[next[k] + b];
          const Sameness v = verdicts[k][b];
          if (v == Sameness::same) {
            direct[k].first->parts.front().push_back(file);
          } else if (v != Sameness::second_unreadable) {
            if (stopped[k]) {
              left_over[k].push_back(file);
            } else {
              direct[k].first->parts.push_back(Part{file});
              stopped[k] = true;
            }
          }
        }
        next[k] += batch[k];
        if (stopped[k])
          left_over[k].insert(left_over[k].end(), newcomers.begin() + static_cast<std::ptrdiff_t>(next[k]), newcomers.end());
      }
    }

    // Keys: the newcomers of keyed groups, and for a group that turns keyed, its parts' first
    // files and the newcomers left over.
    std::vector<std::size_t> todo;
    for (std::size_t t = 0; t < touched.size(); ++t) {
      if (keyed_before[t]) todo.insert(todo.end(), touched[t].second.begin(), touched[t].second.end());
    }
    for (std::size_t k = 0; k < direct.size(); ++k) {
      if (left_over[k].empty()) continue;
      for (const Part& part : direct[k].first->parts) todo.push_back(part.front());
      todo.insert(todo.end(), left_over[k].begin(), left_over[k].end());
    }
    // Largest first, so that no thread is left with a big file at the end.
    std::stable_sort(todo.begin(), todo.end(),
                     [&](std::size_t a, std::size_t b) { return candidates[a].size > candidates[b].size; });
    take_keys(todo);

    // In candidate order, each keyed file starts its key's first part or waits to be compared
    // there; the comparisons run one job per key, largest files first.
    std::vector<std::pair<Parts*, std::vector<std::size_t>>> joins;
    std::map<Parts*, std::size_t> join_of;
    const auto key_in = [&](std::size_t i) {
      if (!readings[i].key) return;
      Parts& parts = by_key[{candidates[i].size, *readings[i].key}];
      if (parts.empty()) {
        parts.push_back(Part{i});
        return;
      }
      const auto [it, fresh] = join_of.emplace(&parts, joins.size());
      if (fresh) joins.emplace_back(&parts, std::vector<std::size_t>{});
      joins[it->second].second.push_back(i);
    };
    for (std::size_t k = 0; k < direct.size(); ++k) {
      if (left_over[k].empty()) continue;
      HeadGroup& group = *direct[k].first;
      // The parts found so far move to their keys; their files are equal already.
      for (Part& part : group.parts)
        if (const auto& k0 = readings[part.front()].key) by_key[{candidates[part.front()].size, *k0}].push_back(std::move(part));
      group.parts.clear();
      group.keyed = true;
      for (const std::size_t i : left_over[k]) key_in(i);
    }
    for (std::size_t t = 0; t < touched.size(); ++t) {
      if (keyed_before[t])
        for (const std::size_t i : touched[t].second) key_in(i);
    }
    std::stable_sort(joins.begin(), joins.end(), [&](const auto& a, const auto& b) {
      return candidates[a.second.front()].size > candidates[b.second.front()].size;
    });
    run_jobs(joins.size(), [&](std::size_t k) {
      try {
        place(*joins[k].first, joins[k].second);
      } catch (...) {
        // out of memory: the files not placed yet are left out
      }
    });
  }

  // Groups in the order of their first file.
  std::vector<const Part*> found;
  for (const auto& [size_key, parts] : by_key) {
    for (const Part& part : parts) {
      if (part.size() >= 2) found.push_back(&part);
    }
  }
  for (const auto& [size_head, group] : by_head) {
    for (const Part& part : group.parts) {
      if (part.size() >= 2) found.push_back(&part);
    }
  }
  std::sort(found.begin(), found.end(), [](const Part* a, const Part* b) { return a->front() < b->front(); });
  std::vector<DuplicateGroup> groups;
  for (const Part* part : found) groups.push_back(make_group(candidates, *part));
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) { return a.saveable_bytes > b.saveable_bytes; });
  return groups;
}

}  // namespace tavro::scan
