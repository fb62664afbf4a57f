#pragma once

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/trash.h"

namespace tavro::platform {

// The freedesktop Trash: $XDG_DATA_HOME/Trash for files on the home folder's volume, and
// $topdir/.Trash/$uid (when the administrator made a sticky .Trash) or $topdir/.Trash-$uid on
// other volumes. Each item is files/NAME with info/NAME.trashinfo holding Path (absolute in the
// home trash, relative to $topdir on a volume) and DeletionDate.
class LinuxTrash final : public Trash {
 public:
  LinuxTrash(const Environment& env, const Clock& clock) : env_(env), clock_(clock) {}

  Result<std::filesystem::path> move_to_trash(const std::filesystem::path& file) override;
  std::vector<TrashItem> list() const override;
  Result<std::filesystem::path> restore(const std::filesystem::path& trashed) override;
  Result<std::int64_t> empty() override;

  std::filesystem::path home_trash() const;

 private:
  // Each trash folder with the folder its Path keys are relative to (empty: absolute).
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> trash_folders() const;

  const Environment& env_;
  const Clock& clock_;
};

// Percent-encoding of a path as the trash's Path key writes it, and back.
std::string encode_trash_path(const std::string& path);
std::string decode_trash_path(const std::string& text);

}  // namespace tavro::platform
