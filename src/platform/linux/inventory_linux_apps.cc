// Flatpak applications and snaps among the recently installed software. Both are read from
// what they leave on disk, so a machine without the tools (or a captured tree) answers the same;
// only the snaps' publishers come from `snap list`, which the files do not name.
#include <sys/stat.h>

#include <system_error>

#include "base/file_text.h"
#include "base/local_time.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/inventory_linux.h"
#include "platform/linux/inventory_parse.h"

namespace tavro::platform {

namespace fs = std::filesystem;

std::string LinuxInventory::change_stamp(const fs::path& path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  return format_datetime(clock_.local(std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec)));
}

void LinuxInventory::add_flatpaks(const std::string& since, std::vector<std::pair<std::string, InstalledPackage>>& out) const {
  // The machine's installation and the user's own. An application's deployment is
  // app/<id>/current/active; its time is when that version was deployed.
  for (const fs::path& installation : {root_ / "var/lib/flatpak", home_ / ".local/share/flatpak"}) {
    std::error_code ec;
    for (fs::directory_iterator it(installation / "app", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string id = it->path().filename().string();
      const fs::path active = it->path() / "current" / "active";
      const std::string metadata = read_file_text(active / "metadata").value_or("");
      if (inventory::keyfile_value(metadata, "Application", "name") != id) continue;
      const std::string stamp = change_stamp(active);
      if (stamp.empty() || stamp < since) continue;
      std::string metainfo = read_file_text(active / "files/share/metainfo" / (id + ".metainfo.xml")).value_or("");
      if (metainfo.empty()) metainfo = read_file_text(active / "files/share/appdata" / (id + ".appdata.xml")).value_or("");
      InstalledPackage p;
      p.source = "flatpak";
      p.name = parse_desktop_entry(read_file_text(active / "export/share/applications" / (id + ".desktop")).value_or("")).name;
      if (p.name.empty()) p.name = id;
      p.version = inventory::metainfo_release_version(metainfo);
      p.publisher = inventory::metainfo_developer(metainfo);
      if (p.publisher.empty()) p.publisher = inventory::flatpak_deploy_origin(read_file_text(active / "deploy").value_or(""));
      p.date = stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2);
      out.emplace_back(stamp, std::move(p));
    }
  }
}

void LinuxInventory::add_snaps(const std::string& since, std::vector<std::pair<std::string, InstalledPackage>>& out) const {
  const size_t first = out.size();
  std::vector<std::string> names;  // the snap of each entry added, for its publisher
  for (const char* mounts : {"snap", "var/lib/snapd/snap"}) {
    std::error_code ec;
    for (fs::directory_iterator it(root_ / mounts, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code link_ec;
      const std::string revision = fs::read_symlink(it->path() / "current", link_ec).filename().string();
      if (link_ec || revision.empty()) continue;
      const std::string yaml = read_file_text(it->path() / "current/meta/snap.yaml").value_or("");
      const std::string type = inventory::snap_yaml_value(yaml, "type");
      if (yaml.empty() || (!type.empty() && type != "app")) continue;  // bases, the snapd snap, kernels
      // The downloaded package keeps the time it arrived; the mounted tree carries its build time.
      const fs::path package = root_ / "var/lib/snapd/snaps" / (name + "_" + revision + ".snap");
      const std::string stamp = change_stamp(package);
      if (stamp.empty() || stamp < since) continue;
      InstalledPackage p;
      p.source = "snap";
      p.name = inventory::snap_yaml_value(yaml, "title");
      if (p.name.empty()) p.name = name;
      p.version = inventory::snap_yaml_value(yaml, "version");
      const auto bytes = fs::file_size(package, link_ec);
      p.size_kb = link_ec ? 0 : static_cast<std::int64_t>(bytes / 1024);
      p.date = stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2);
      names.push_back(name);
      out.emplace_back(stamp, std::move(p));
    }
    if (out.size() > first) break;  // the second place is where distributions without /snap mount them
  }
  if (out.size() == first) return;
  auto listed = tool({"snap", "list", "--color=never", "--unicode=never"}, std::chrono::milliseconds(5'000));
  const auto publishers = listed ? inventory::publishers_from_snap_list(*listed) : std::map<std::string, std::string>{};
  for (size_t i = 0; i < names.size(); ++i)
    if (auto found = publishers.find(names[i]); found != publishers.end()) out[first + i].second.publisher = found->second;
}

}  // namespace tavro::platform
