#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "fakes/tmpfs_mount.h"
#include "files/organizer.h"
#include "scan/file_digest.h"

namespace tavro::files::testing {

namespace fs = std::filesystem;

// A folder to organize, its own log folder and a fixed clock, in a fresh temp folder.
struct OrganizerRig {
  // Stays the first member, because folder and logs are initialised from it.
  fakes::TempDir root;
  fs::path folder = root / "Downloads";
  fs::path logs = root / "data/logs/organizer";
  fakes::FakeClock clock;
  std::optional<ModelReply> model_reply;
  std::string last_prompt;

  OrganizerRig() { fs::create_directories(folder); }

  Organizer make(std::vector<scan::ProtectedRoots::Root> roots = {}) {
    return Organizer(OrganizerConfig{logs, scan::ProtectedRoots(std::move(roots)), clock,
                                     [this](const std::string& prompt) {
                                       // Captures the rig's address, so the rig must outlive the
                                       // organizer and must not move.
                                       last_prompt = prompt;
                                       return model_reply;
                                     }});
  }
  fs::path file(const std::string& name, const std::string& text = "x") const {
    fakes::write_text_file(folder / name, text);
    return folder / name;
  }
};

inline std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below the folder (relative path -> content key), the index file left out.
inline std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> out;
  // The extra one drops the separator: Downloads/a/b.txt becomes a/b.txt.
  const std::size_t prefix = folder.string().size() + 1;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file() || e.path().filename() == "organize-README.md") continue;
    out[e.path().string().substr(prefix)] = scan::content_key_of_file(e.path()).value_or("?");
  }
  return out;
}

using fakes::TmpfsMount;

}  // namespace tavro::files::testing
