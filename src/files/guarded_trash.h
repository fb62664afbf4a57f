#pragma once

#include <filesystem>
#include <string>

#include "base/json.h"
#include "files/protected_apps.h"
#include "platform/trash.h"
#include "scan/system_scanner.h"

namespace tavro::files {

// Moving single files of the user's to the trash, and reading and emptying it. Nothing here
// deletes for good except empty(), which the bridge runs only behind a confirmation.
class GuardedTrash {
 public:
  GuardedTrash(platform::Trash& trash, const ProtectedApps& protected_apps, const scan::SystemScanner& scanner)
      : trash_(trash), protected_(protected_apps), scanner_(scanner) {}

  // {ok, msg}; with ok also `trashed`, the place it waits at (for restoring).
  Json delete_to_recycle_bin(const std::string& path) const;
  // {ok (always true), items, size_mb, size_str}
  Json get_recycle_bin() const;
  // {ok, msg}
  Json empty_now() const;
  // {ok, items: [{trashed, original, deleted_at, size, size_str}]}
  Json list_items() const;
  // {ok, msg}
  Json restore(const std::string& trashed) const;

 private:
  platform::Trash& trash_;
  const ProtectedApps& protected_;
  const scan::SystemScanner& scanner_;
};

// "{MB, one decimal} MB" below 1000 MB, else "{GB, two decimals} GB".
std::string recycle_bin_size_text(std::int64_t bytes);

}  // namespace tavro::files
