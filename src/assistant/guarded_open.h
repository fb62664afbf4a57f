#pragma once

#include <array>
#include <string>
#include <string_view>

#include "assistant/queries.h"
#include "base/json.h"
#include "platform/app_launch.h"
#include "platform/environment.h"

namespace tavro::assistant {

// The file types that are handed to their default application; any other file is only shown in
// its folder, so that nothing runnable is started from the chat.
inline constexpr std::size_t ALLOWED_EXT_COUNT = 65;
extern const std::array<std::string_view, ALLOWED_EXT_COUNT> ALLOWED_EXTS;

// Opens a file or folder of the user's: only below the home folder or the OneDrive folder, never
// inside a protected folder. Returns {ok, msg}.
class GuardedOpen {
 public:
  GuardedOpen(const platform::Environment& env, const SystemQueries& queries, platform::AppLaunch& launch)
      : env_(env), queries_(queries), launch_(launch) {}

  Json open_path(const std::string& path) const;

 private:
  bool in_scope(const std::filesystem::path& resolved) const;
  // The path or a folder above it is protected.
  bool guarded(const std::filesystem::path& resolved) const;

  const platform::Environment& env_;
  const SystemQueries& queries_;
  platform::AppLaunch& launch_;
};

}  // namespace tavro::assistant
