/*
 * Fetches a version manifest, compares it with the running version and, on request, downloads,
 * verifies and swaps in the new build before restarting. An install goes in a fixed order:
 * manifest, version comparison, download, size and digest check, swap, restart, delayed exit. Each
 * stage writes its progress to state_ under mutex_, which get_update_progress reads from another
 * thread. The installing_ flag lets one install run at a time. Nothing touches the installed
 * program until the digest has matched.
 */
#include "app/update_service.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "base/error_log.h"
#include "base/text.h"
#include "storage/product.h"

namespace tavro::app {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MIN_DOWNLOAD_BYTES = 1000000;
constexpr std::int64_t MB = 1048576;

std::string current_version() { return std::string(APP_VERSION); }

// Hashes the file in 64 KiB pieces, so a large build is never held in memory whole.
Result<std::string> sha256_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("could not read " + file.string());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count. That is why gcount decides here and the stream is tested only at the top of the loop.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  return to_hex(digest, length);
}

using Manifest = UpdateService::Manifest;

// Missing or null text values take their defaults, but a value of the wrong type refuses the whole
// manifest. A missing digest becomes an empty string here, which the installer later turns down; a
// plain check still works without one.
Result<Manifest> parse_manifest(const std::string& body, const std::string& website) {
  const Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("the update manifest is not a JSON object");
  Manifest m;
  auto text = [&](const char* key, std::string fallback, std::string& out) -> Result<void> {
    if (!j.contains(key) || j[key].is_null()) {
      out = std::move(fallback);
      return {};
    }
    if (!j[key].is_string()) return fail(std::string("the update manifest's \"") + key + "\" is not text");
    out = j[key].get<std::string>();
    return {};
  };
  // All five values are read while the list is built; the loop then reports the first failure in
  // this order.
  for (auto r : {text("version", "0.0.0", m.version), text("exe_url", website + "/Tavro.exe", m.exe_url),
                 text("notes", "", m.notes), text("website_url", website, m.website_url), text("sha256", "", m.sha256)})
    if (!r) return std::unexpected(r.error());
  // A missing size stays 0, meaning unknown. Whole numbers written as floats are accepted, so
  // 2000000.0 reads as 2000000, while 1.5, a text or null is refused.
  if (j.contains("size_bytes")) {
    const Json& s = j["size_bytes"];
    if (s.is_number_integer()) m.size_bytes = s.get<std::int64_t>();
    else if (s.is_number_float() && s.get<double>() == static_cast<double>(static_cast<std::int64_t>(s.get<double>())))
      m.size_bytes = static_cast<std::int64_t>(s.get<double>());
    else return fail("the update manifest's \"size_bytes\" is not a whole number");
  }
  return m;
}

}  // namespace

// Gives "v1.2.0" as (1, 2, 0). One unreadable piece makes the whole text (0), so "1.2-beta" is not
// newer than any ordinary release. Pieces after the fourth are dropped unread.
std::vector<long long> version_numbers(std::string_view text) {
  std::string_view t = trim(text);
  while (!t.empty() && t.front() == 'v') t.remove_prefix(1);  // only the lower-case "v" is a prefix
  std::vector<long long> numbers;
  for (const std::string& piece : split(std::string(t), ".")) {
    if (numbers.size() == 4) break;
    long long value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // The end check refuses trailing characters: from_chars alone would read "2-beta" as 2.
    if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) return {0};
    numbers.push_back(value);
  }
  return numbers.empty() ? std::vector<long long>{0} : numbers;
}

// Numbers are compared, not text, so 1.10 is newer than 1.9. By the length rule 1.2.0 is newer
// than 1.2, so releases should keep the same number of parts.
bool is_newer(std::string_view candidate, std::string_view current) {
  return version_numbers(candidate) > version_numbers(current);  // lexicographic; a longer prefix is newer
}

// The shell gets program as $0 and pid as $1, so a path with spaces or quotes needs no escaping.
platform::LaunchResult restart_after_exit(platform::AppLaunch& launch, const fs::path& program, long pid) {
  return launch.start_detached("/bin/sh", {"-c", RESTART_SCRIPT, program.string(), std::to_string(pid)});
}

// The clock is kept by reference and must outlive the service.
UpdateService::UpdateService(UpdateConfig config, platform::Installation installation, platform::Clock& clock,
                             std::function<void(const fs::path&)> restart, std::function<void()> end_process)
    : config_(std::move(config)),
      installation_(std::move(installation)),
      clock_(clock),
      restart_(std::move(restart)),
      end_process_(std::move(end_process)) {}

// Destroying exit_thread_ requests its stop and joins it, so a service destroyed during the exit
// delay does not end the process. It is the last member and goes first, while the members it uses
// still exist.
UpdateService::~UpdateService() = default;

// Changes the three fields together, so a poll never pairs a new phase with an old message.
// tmp_exe and latest keep their values.
void UpdateService::set(const std::string& phase, int pct, const std::string& msg) {
  std::lock_guard lock(mutex_);
  state_.phase = phase;
  state_.pct = pct;
  state_.msg = msg;
}

Json UpdateService::get_update_progress() const {
  std::lock_guard lock(mutex_);
  return Json{{"phase", state_.phase},
              {"pct", state_.pct},
              {"msg", state_.msg},
              {"tmp_exe", state_.tmp_exe ? Json(*state_.tmp_exe) : Json(nullptr)},
              {"latest", state_.latest ? Json(*state_.latest) : Json(nullptr)}};
}

// The lock is taken only after the request has finished, so progress polls do not wait on the
// network. The version is recorded even when it is not newer.
Result<UpdateService::Manifest> UpdateService::fetch_manifest() {
  auto body = https_get_text(config_.manifest_url, config_.tls, config_.check_limit);
  if (!body) return std::unexpected(body.error());
  auto manifest = parse_manifest(*body, config_.website_url);
  if (manifest) {
    std::lock_guard lock(mutex_);
    state_.latest = manifest->version;
  }
  return manifest;
}

// Leaves the phase alone, so a check during an install does not disturb its progress. has_update
// and can_install are independent: a newer version is reported even where this installation cannot
// replace itself.
Json UpdateService::check_for_update(bool) {
  const auto manifest = fetch_manifest();
  if (!manifest) return Json{{"ok", false}, {"error", manifest.error().message}, {"current", current_version()}};
  return Json{{"ok", true},
              {"current", current_version()},
              {"latest", manifest->version},
              {"has_update", is_newer(manifest->version, current_version())},
              {"exe_url", manifest->exe_url},
              {"notes", manifest->notes},
              {"size_bytes", manifest->size_bytes},
              {"can_install", installation_.self_updatable},
              {"website_url", manifest->website_url}};
}

Json UpdateService::fail_install(const std::string& error) {
  set("error", 0, error);
  log_error("update failed: " + error);
  return Json{{"ok", false}, {"error", error}};
}

Json UpdateService::download_and_install_update() {
  if (!installation_.self_updatable) return Json{{"ok", false}, {"error", installation_.refusal}};
  // exchange tests and sets the flag in one step, so of two simultaneous calls just one goes on.
  if (installing_.exchange(true)) return Json{{"ok", false}, {"error", "An update is already being installed."}};
  // Clears the flag on every early return below. Only a finished swap sets keep.
  struct Release {
    std::atomic<bool>& flag;
    bool keep = false;
    ~Release() {
      if (!keep) flag.store(false);
    }
  } release{installing_};

  const auto manifest = fetch_manifest();
  if (!manifest) {
    std::string error = manifest.error().message;
    if (error.empty()) error = "manifest unreachable";
    set("error", 0, error);
    return Json{{"ok", false}, {"error", error}};
  }
  if (!is_newer(manifest->version, current_version())) {
    set("idle", 0, "already up to date");
    return Json{{"ok", false}, {"error", "already up to date"}};
  }
  // Upper-case hex or stray blanks in the manifest must not fail the comparison. A blank digest
  // becomes empty and is refused below.
  const std::string expected_digest = ascii_lower(trim(manifest->sha256));

  std::error_code ec;
  fs::create_directories(config_.updates_dir, ec);
  // Clears downloads left by earlier attempts. If the folder cannot be listed, the loop simply
  // does not run.
  for (const auto& entry : fs::directory_iterator(config_.updates_dir, ec))
    if (entry.path().filename().string().starts_with("Tavro-new")) fs::remove(entry.path(), ec);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
  const fs::path download = config_.updates_dir / ("Tavro-new-" + std::to_string(seconds));

  set("downloading", 0, "Starting download…");
  const std::int64_t manifest_size = manifest->size_bytes;
  auto got = https_download(manifest->exe_url, config_.tls, config_.download_stall, download,
                            [&](std::int64_t read, std::int64_t announced) {
                              // The server's announced length wins over the manifest's. With
                              // 52428800 of 209715200 bytes read this shows 25 percent and "50 /
                              // 200 MB". The cap at 100 covers a stated size smaller than the real
                              // one; with no size known, only the megabytes read are shown.
                              const std::int64_t total = announced > 0 ? announced : manifest_size;
                              if (total > 0)
                                set("downloading", static_cast<int>(std::min<std::int64_t>(100, read * 100 / total)),
                                    "Downloading… " + std::to_string(read / MB) + " / " + std::to_string(total / MB) + " MB");
                              else
                                set("downloading", 0, "Downloading… " + std::to_string(read / MB) + " MB");
                            });
  if (!got) return fail_install("download failed: " + got.error().message);
  // A body this short, such as an error page, is turned away before it is hashed.
  if (*got < MIN_DOWNLOAD_BYTES) {
    fs::remove(download, ec);
    return fail_install("downloaded file too small (" + std::to_string(*got) + " bytes)");
  }
  const auto digest = sha256_of(download);
  // An absent digest counts as a failure, not as permission to skip the check. A file that cannot
  // be read back is reported as a mismatch.
  if (expected_digest.empty() || !digest || *digest != expected_digest) {
    fs::remove(download, ec);
    return fail_install(expected_digest.empty()
                            ? "the download did not pass verification: the manifest gives no SHA-256 digest"
                            : "the download did not pass verification: its SHA-256 digest does not match the manifest");
  }
  {
    // Written under one lock instead of through set(), so that "ready" never shows without its
    // path.
    std::lock_guard lock(mutex_);
    state_.phase = "ready";
    state_.pct = 100;
    state_.msg = "Download complete. Installing…";
    state_.tmp_exe = download.string();
  }
  if (auto swapped = swap_in(download); !swapped) {
    fs::remove(download, ec);
    return fail_install(swapped.error().message);
  }
  set("installing", 100, "Restarting Tavro…");
  // The flag now stays set until the process ends, so no second install can start during the exit
  // delay.
  release.keep = true;
  // Must come before the exit: the helper shell is started by this process and then waits for it
  // to go.
  restart_(installation_.executable);
  // Exiting from another thread lets this method return its answer first. The short sleeps let a
  // stop request be noticed within about 20 ms.
  exit_thread_ = std::jthread([this](std::stop_token stop) {
    const auto until = std::chrono::steady_clock::now() + config_.exit_delay;
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!stop.stop_requested()) end_process_();
  });
  return Json{{"ok", true}, {"will_restart", true}};
}

// The new build goes beside the old one (same file system), takes its permissions, and is
// renamed over it in one step: the running program keeps its open file, and a failure at any
// point leaves the old build in place.
Result<void> UpdateService::swap_in(const fs::path& download) {
  const fs::path target = installation_.executable;
  // For a program named Tavro this is ".Tavro.update" in the same folder. The updates folder may
  // be on another file system, where a rename would fail, hence the copy first.
  const fs::path staged = target.parent_path() / ("." + target.filename().string() + ".update");
  std::error_code ec;
  fs::remove(staged, ec);
  fs::copy_file(download, staged, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail("could not place the new build beside " + target.string() + ": " + ec.message());
  // A fresh copy might not be executable. If the old permissions cannot be read, the owner gets
  // full access.
  const auto perms = fs::status(target, ec).permissions();
  fs::permissions(staged, ec ? fs::perms::owner_all : perms, fs::perm_options::replace, ec);
  fs::rename(staged, target, ec);
  if (ec) {
    // A separate code keeps the rename's own reason in ec for the message below.
    std::error_code ignored;
    fs::remove(staged, ignored);
    return fail("could not replace " + target.string() + ": " + ec.message());
  }
  // The new build is already in place, so a failure to delete the download does not matter.
  fs::remove(download, ec);
  return {};
}

}  // namespace tavro::app
