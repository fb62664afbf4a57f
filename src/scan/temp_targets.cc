#include "scan/temp_targets.h"

#include "scan/protected_roots.h"

namespace tavro::scan {

namespace fs = std::filesystem;

namespace {

fs::path xdg_folder(const platform::Environment& env, const char* var, const char* fallback) {
  if (auto v = env.get(var); v && fs::path(*v).is_absolute()) return fs::path(*v);
  return env.home() / fallback;
}

}  // namespace

std::vector<TempTarget> build_temp_targets(const platform::Environment& env, const platform::KnownFolders& folders) {
  const fs::path home = env.home();
  const fs::path cache = xdg_folder(env, "XDG_CACHE_HOME", ".cache");
  const fs::path config = xdg_folder(env, "XDG_CONFIG_HOME", ".config");

  // A temp folder that is the whole file system or the home folder is a mistake of TMPDIR, not a
  // folder to empty.
  fs::path temp = folders.temp();
  const fs::path resolved_temp = resolve_path(temp);
  if (resolved_temp == resolved_temp.root_path() || resolved_temp == resolve_path(home)) temp.clear();

  return {
      {"Temp files (%TEMP%)", "一時ファイル (%TEMP%)", temp, "temp", true, true},
      // No Linux counterpart: the row stays and never matches.
      {"Windows Temp", "Windows 一時ファイル", {}, "temp"},
      {"npm cache", "npm キャッシュ", home / ".npm" / "_cacache", "cache"},
      {"pip cache", "pip キャッシュ", cache / "pip", "cache"},
      {"Yarn cache", "Yarn キャッシュ", cache / "yarn", "cache"},
      {"VS Code logs", "VS Code ログ", config / "Code" / "logs", "log"},
      {"Chrome cache", "Chrome キャッシュ", cache / "google-chrome" / "Default" / "Cache", "cache"},
      {"Edge cache", "Edge キャッシュ", cache / "microsoft-edge" / "Default" / "Cache", "cache"},
      {"Windows Error Reports", "Windows エラーレポート", {}, "log"},
      {"Thumbnail cache", "サムネイル キャッシュ", cache / "thumbnails", "cache"},
  };
}

}  // namespace tavro::scan
