#pragma once

#include <filesystem>

#include "scan/protected_roots.h"

namespace tavro::assistant {

// Where the read-only queries never look: the system's protected roots, and any folder whose
// name holds a security or IT software fragment ("Presets" holds "eset" and is kept out too).
class QueryGuard {
 public:
  // The scanner's roots that lie inside the home folder (OneDrive, which the scanner must not
  // clean) stay readable: the queries only read, and OneDrive is one of their search roots.
  QueryGuard(const scan::ProtectedRoots& roots, const std::filesystem::path& home);

  bool is_protected(const std::filesystem::path& path) const;

 private:
  scan::ProtectedRoots roots_;
};

}  // namespace tavro::assistant
