#pragma once

#include "base/json.h"
#include "platform/environment.h"
#include "platform/known_folders.h"

namespace tavro::files {

// The user's folders worth organizing: downloads, documents, desktop, pictures, music and
// videos, each the first candidate that exists (the desktop's own folder, then the one of that
// name in the home folder and in the OneDrive folder), or null.
Json known_folders(const platform::Environment& env, const platform::KnownFolders& folders);

}  // namespace tavro::files
