// dupes and size: a folder's duplicate files and its size, needing no data folder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/json.h"
#include "cli/commands.h"
#include "platform/linux/linux_platform.h"
#include "scan/duplicates.h"
#include "scan/protected_roots.h"
#include "scan/scan_json.h"
#include "scan/size.h"

namespace tavro::cli {

namespace fs = std::filesystem;

namespace {

// The scan's limits for its duplicate search, and those of --all.
constexpr std::size_t SCAN_MAX_FILES = 1500;
// The help of dupes quotes this limit and the 1500 files in its text, so a change here needs one
// there.
constexpr std::int64_t SCAN_MIN_SIZE = 50000;

// A folder we can list, or the reason why not (printed by the caller).
Result<fs::path> readable_folder(const std::string& arg) {
  const fs::path folder(arg);
  std::error_code ec;
  // Follows links, so a link to a folder is accepted as the folder to start from.
  const fs::file_status status = fs::status(folder, ec);
  if (ec || !fs::exists(status)) return fail("no such folder: " + arg);
  if (!fs::is_directory(status)) return fail("not a folder: " + arg);
  // Being a directory doesn't mean it may be listed; opening it finds a missing permission before
  // any work starts.
  fs::directory_iterator probe(folder, ec);
  if (ec) return fail("cannot read the folder " + arg + ": " + ec.message());
  return folder;
}

}  // namespace

void print_error(const std::string& message) { std::fprintf(stderr, "tavro-cli: %s\n", message.c_str()); }

// Writes through C's stdout and not std::cout, so a scan's outcome gets out while run_scan still
// has std::cout redirected. The explicit size makes the text go out whole, zero bytes included.
void write_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int run_dupes(const Invocation& inv) {
  // args[0] exists because the command table asks for exactly one argument; run_size relies on the
  // same.
  auto folder = readable_folder(inv.args[0]);
  if (!folder) {
    print_error(folder.error().message);
    return EXIT_FAILED;
  }
  {
    // The platform is needed only to build the protected roots, so the block ends its life before
    // the search.
    platform::LinuxPlatform os;
    const auto roots = scan::ProtectedRoots::for_platform(os.services().env, os.services().folders);
    if (roots.is_protected(*folder)) {
      print_error(inv.args[0] + " is a protected folder: Tavro never searches it");
      return EXIT_FAILED;
    }
  }
  const bool all = inv.has("--all");
  // SIZE_MAX lifts the cap on the number of files, and the minimum of 1 byte leaves out empty
  // files, which would all count as equal.
  const auto candidates = all ? scan::collect_candidates(*folder, SIZE_MAX, 1)
                              : scan::collect_candidates(*folder, SCAN_MAX_FILES, SCAN_MIN_SIZE);
  const auto groups = scan::group_duplicates(candidates, {});
  if (!groups) {
    print_error("the duplicate search failed: " + groups.error().message);
    return EXIT_FAILED;
  }
  std::string out;
  if (inv.has("--json")) {
    OrderedJson list = OrderedJson::array();
    for (const scan::DuplicateGroup& g : *groups) list.push_back(scan::to_json(g));
    // "files" is the number of candidates compared, not of the duplicates found.
    OrderedJson doc{{"folder", folder->string()}, {"files", candidates.size()}, {"groups", std::move(list)}};
    out = doc.dump(2) + "\n";
  } else {
    // An empty line follows each group, the last one too: one group of a and b prints "a", "b" and
    // an empty line. No groups print nothing, and the status is still EXIT_DONE.
    for (const scan::DuplicateGroup& g : *groups) {
      for (const scan::DuplicateFile& f : g.files) (out += f.path) += '\n';
      out += '\n';
    }
  }
  write_out(out);
  return EXIT_DONE;
}

int run_size(const Invocation& inv) {
  auto folder = readable_folder(inv.args[0]);
  if (!folder) {
    print_error(folder.error().message);
    return EXIT_FAILED;
  }
  const std::int64_t bytes = scan::dir_size(*folder);
  if (inv.has("--json")) {
    write_out(OrderedJson{{"folder", folder->string()}, {"bytes", bytes}, {"fmt", scan::fmt_size(bytes)}}.dump(2) + "\n");
  } else {
    // Tabs part the fields, and the folder comes last so that a tab in its name can't shift the
    // two numbers before it.
    write_out(std::to_string(bytes) + "\t" + scan::fmt_size(bytes) + "\t" + folder->string() + "\n");
  }
  return EXIT_DONE;
}

}  // namespace tavro::cli
