#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace tavro::platform {

// What a removal may take. Whatever the rule, a link is removed and never followed, a mount point
// is never crossed, and sockets, pipes and devices are left where they are.
struct TreeRule {
  // Only entries owned by the user we run as are removed or entered (shared folders).
  bool owned_only = false;
  // Entries whose content or status changed at or after this moment are kept (files still being
  // written, archives just unpacked with old dates, folders in use).
  std::optional<std::chrono::system_clock::time_point> unchanged_before;
  // The folder's own dot entries (.X11-unix, .ICE-unix, lock files of the display) and the
  // systemd-private-* folders belong to the system, whoever owns them.
  bool keep_system_top_entries = false;
  // Files another program holds a lock on, and pid files of running programs, are kept.
  bool keep_locked_files = false;
};

struct TreeRemoval {
  std::int64_t freed = 0;   // bytes of the regular files removed
  bool complete = true;     // nothing below the folder was left (for remove_tree: the folder is gone)
  std::error_code error;    // the first failure met, if any
};

// Removes what the rule allows below the folder; the folder itself stays. The folder is opened
// without following a link; every entry below is reached through the handle of its parent
// (openat/fstatat/unlinkat), so a folder swapped for a link while the removal runs leads nowhere.
TreeRemoval remove_tree_contents(const std::filesystem::path& folder, const TreeRule& rule);
// The same, and then the folder itself when nothing is left in it.
TreeRemoval remove_tree(const std::filesystem::path& folder, const TreeRule& rule);
// The bytes remove_tree_contents would free under the rule, walking the same way.
std::int64_t measure_tree(const std::filesystem::path& folder, const TreeRule& rule);
// Whether a single file may be removed under the rule (owner, age, locks), judged on the entry
// itself (a link is not followed).
bool file_allowed(const std::filesystem::path& file, const TreeRule& rule);

// Called after a folder has been listed and before each of its subfolders is opened, so that a
// test can swap the subfolder for a link at exactly that moment.
using TreeHook = std::function<void(const std::filesystem::path& folder, const std::string& name)>;
void set_tree_hook_for_testing(TreeHook hook);

}  // namespace tavro::platform
