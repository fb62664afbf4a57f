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

fs::path trusted_temp_folder(const fs::path& given, const platform::Environment& env,
                             const platform::FileOwnership& ownership) {
  std::error_code ec;
  const auto trusted = [&](const fs::path& p) {
    if (p.empty() || !p.is_absolute() || !fs::is_directory(fs::symlink_status(p, ec))) return false;
    const fs::path real = resolve_path(p);
    const fs::path home = resolve_path(env.home());
    if (real == real.root_path() || path_within(home, real)) return false;
    if (auto run = env.get("XDG_RUNTIME_DIR"); run && !run->empty() && path_within(real, resolve_path(*run))) return false;
    return true;
  };
  if (trusted(given) && ownership.owned_by_user(given)) return given;
  // A folder that does not exist yet empties nothing; only a folder that exists and fails the
  // test is replaced by the system's.
  if (!fs::exists(fs::symlink_status(given, ec))) return given;
  if (trusted("/tmp")) return "/tmp";
  return {};
}

std::vector<TempTarget> build_temp_targets(const platform::Environment& env, const platform::KnownFolders& folders,
                                           const platform::FileOwnership& ownership) {
  const fs::path home = env.home();
  const fs::path cache = xdg_folder(env, "XDG_CACHE_HOME", ".cache");
  const fs::path config = xdg_folder(env, "XDG_CONFIG_HOME", ".config");

  const fs::path temp = trusted_temp_folder(folders.temp(), env, ownership);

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
