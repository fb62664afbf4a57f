/*
 * Chooses the path from the environment or the known folders; an override set to empty text counts
 * as not set.
 */
#include "platform/data_folder.h"

namespace tavro::platform {

std::filesystem::path data_folder(const Environment& env, const KnownFolders& folders) {
  if (auto dir = env.get(kDataDirOverride); dir && !dir->empty()) return std::filesystem::path(*dir);
  return folders.local_app_data() / kAppId;
}

}  // namespace tavro::platform
