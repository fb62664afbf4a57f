#pragma once

#include <filesystem>
#include <string_view>

#include "scan/protected_roots.h"

namespace tavro::assistant {

// Where the read-only queries never look: the system's protected roots, and any folder whose
// name holds a security or IT software fragment ("Presets" holds "eset" and is kept out too).
class QueryGuard {
 public:
  // The scanner's roots that lie inside the home folder (OneDrive, which the scanner must not
  // clean) stay readable: the queries only read, and OneDrive is one of their search roots.
  QueryGuard(const scan::ProtectedRoots& roots, const std::filesystem::path& home);

  // The path's links are resolved, and so are the roots', so a link into a protected folder
  // and a protected folder reached through a linked parent are both refused.
  bool is_protected(const std::filesystem::path& path) const;

  // The same answers for the folders of one walk, whose roots are resolved once: a walk meets
  // thousands of folders, and resolving each of them and every root again costs system calls.
  class WalkCheck {
   public:
    explicit WalkCheck(scan::ResolvedRoots roots) : roots_(std::move(roots)) {}
    // A folder listed in a folder the walk has found unprotected, reached without following a
    // link: `resolved` is its path below the resolved walk root, so no link needs resolving.
    bool child_protected(std::string_view name, const std::filesystem::path& resolved) const;

   private:
    scan::ResolvedRoots roots_;
  };
  WalkCheck walk_check() const { return WalkCheck(roots_.resolved()); }

 private:
  scan::ProtectedRoots roots_;
};

}  // namespace tavro::assistant
