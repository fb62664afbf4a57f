/*
 * Turns desktop autostart entries off and on again, keeping a JSON record of what is needed to
 * undo each change. A user's own entry is moved to a backup folder, while a machine-wide one is
 * hidden by a file in the user's folder. disable_startup writes the record that enable_startup
 * later follows, and list_disabled_startup shows it. These three hold mutex_ throughout, because
 * each change reads the whole record, alters it and writes it back.
 */
#include "files/cleanup_startup.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "base/file_text.h"
#include "base/local_time.h"
#include "scan/tables.h"
#include "files/guarded_result.h"

namespace tavro::files {

namespace fs = std::filesystem;

namespace {

// Writes the bytes to a new file beside the target and renames it over, so that a crash leaves
// either the old file or the new one.
void write_whole(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  const fs::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.flush();
    // The flush pushes buffered bytes out first, so a failed write shows in the stream state here,
    // before the rename can replace the target. The block also closes the file before it is
    // renamed.
    if (!out) throw std::runtime_error("Could not write " + part.string());
  }
  fs::rename(part, path);
}

// enable_startup compares the file on disk with this text byte for byte. Changing the text would
// make overrides already written look as if the user had edited them, and they could no longer be
// undone.
std::string hidden_override(const std::string& name) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nHidden=true\n";
}

}  // namespace

// A missing file, text that does not parse and JSON that is not an object all give an empty
// object, so callers can use it without checks. It takes no lock itself; the callers already hold
// mutex_.
Json StartupSwitch::load_record() const {
  const auto text = read_file_text(record_file_);
  if (!text) return Json::object();
  try {
    Json j = Json::parse(*text);
    return j.is_object() ? j : Json::object();
  } catch (const std::exception&) {
    return Json::object();  // an unreadable record counts as empty
  }
}

void StartupSwitch::write_record(const Json& record) const { write_whole(record_file_, to_json_text(record, 2)); }

Json StartupSwitch::list_entries() const {
  Json items = Json::array();
  for (const platform::AutostartEntry& e : autostart_.list_entries()) {
    // it_managed comes from the same test that makes disable_startup refuse an entry.
    items.push_back({{"name", e.name},
                     {"command", e.command},
                     {"machine", e.machine},
                     {"it_managed", scan::is_it_managed(e.name)}});
  }
  return items;
}

Json StartupSwitch::disable_startup(const std::string& name) {
  // The length 3 makes the NUL part of the set; without it the string would end before the NUL.
  if (name.empty() || name.find_first_of(std::string("\\/\0", 3)) != std::string::npos)
    return msg_result(false, "Invalid name.");
  std::lock_guard lock(mutex_);
  const platform::AutostartFile* found_file = nullptr;
  const auto entries = autostart_.list_entry_files();
  // Entries without a file are passed over, since both ways of disabling start from the file's
  // name or content.
  for (const auto& e : entries)
    if (e.entry.name == name && !e.file.empty()) {
      found_file = &e;
      break;
    }
  struct Found {
    bool machine;
    std::string command;
    fs::path file;
  };
  std::optional<Found> found_value;
  if (found_file) found_value = Found{found_file->entry.machine, found_file->entry.command, found_file->file};
  const Found* found = found_value ? &*found_value : nullptr;
  if (!found) return msg_result(false, "Entry not found in the start-up entries.");
  if (scan::is_it_managed(name)) return msg_result(false, "IT-managed entry — it stays on.");
  try {
    const fs::path user_dir = autostart_.user_folder();
    // The file name can differ from the entry's name: "Sync Tool" may live in sync.desktop. The
    // record is keyed by the entry name, but the override and the backup must carry the file name.
    const std::string file_name = found->file.filename().string();
    Json record = load_record();
    // enable_startup relies on hive to choose its branch and on subkey and file to rebuild the
    // original path. The value, type and disabled_at fields are only passed on by
    // list_disabled_startup.
    Json entry = {{"hive", found->machine ? "machine" : "user"},
                  {"subkey", found->file.parent_path().string()},
                  {"value", found->command},
                  {"type", 1},
                  {"file", file_name},
                  {"disabled_at", format_datetime(clock_.local(clock_.now()))}};
    if (found->machine) {
      // The machine's file stays untouched; a user file of the same name hides it.
      const fs::path override_file = user_dir / file_name;
      // Looking at the link itself makes a dangling link count as existing too, so it is not
      // replaced.
      if (fs::exists(fs::symlink_status(override_file))) return msg_result(false, "A user entry of that file name exists.");
      entry["override"] = override_file.string();
      record.erase(name);
      record[name] = entry;
      // The record is saved before the override is written, so an override is not left in place
      // without its undo entry if the second write fails.
      write_record(record);
      write_whole(override_file, hidden_override(name));
    } else {
      const auto bytes = read_file_text(found->file);
      if (!bytes) return msg_result(false, "Could not read " + found->file.string());
      const fs::path backup = backup_folder_ / file_name;
      write_whole(backup, *bytes);
      // Reads the backup again and compares it with the original bytes, because the original is
      // deleted further down.
      if (read_file_text(backup) != bytes) return msg_result(false, "The backup could not be verified.");
      entry["backup"] = backup.string();
      record.erase(name);
      record[name] = entry;
      write_record(record);
      fs::remove(found->file);  // only after the backup and its record are on disk
    }
    return msg_result(true, "Disabled startup entry '" + name + "'.");
  } catch (const std::exception& e) {
    return msg_result(false, e.what());
  }
}

Json StartupSwitch::enable_startup(const std::string& name) {
  std::lock_guard lock(mutex_);
  Json record = load_record();
  if (!record.contains(name) || !record[name].is_object()) return msg_result(false, "No undo record for that entry.");
  const Json entry = record[name];
  try {
    if (entry.value("hive", "") == "machine") {
      const fs::path override_file = entry.value("override", "");
      // Only the file Tavro wrote is removed; one the user changed since is left to the user.
      const auto text = read_file_text(override_file);
      // An override that is already gone passes this test, and removing a missing file is not an
      // error, so the undo still succeeds and drops the record.
      if (text && *text != hidden_override(name)) return msg_result(false, "The user entry was changed since; left as it is.");
      std::error_code ec;
      fs::remove(override_file, ec);
      if (ec) return msg_result(false, ec.message());
    } else {
      const fs::path backup = entry.value("backup", "");
      const fs::path target = fs::path(entry.value("subkey", "")) / entry.value("file", "");
      const auto bytes = read_file_text(backup);
      if (!bytes) return msg_result(false, "The backup of that entry is missing.");
      // A file that has appeared under the old name since is kept; the record and the backup stay
      // as well, so the restore can be tried again.
      if (fs::exists(fs::symlink_status(target))) return msg_result(false, "An entry of that file name exists again.");
      write_whole(target, *bytes);
    }
    // The record entry goes only after the restore has worked, and the backup goes last. A failure
    // to delete the backup is ignored, since the entry is already back.
    record.erase(name);
    write_record(record);
    if (entry.contains("backup")) {
      std::error_code ec;
      fs::remove(fs::path(entry.value("backup", "")), ec);
    }
    return msg_result(true, "Restored startup entry '" + name + "'.");
  } catch (const std::exception& e) {
    return msg_result(false, e.what());
  }
}

Json StartupSwitch::list_disabled_startup() const {
  std::lock_guard lock(mutex_);
  Json items = Json::array();
  const Json record = load_record();
  for (const auto& [name, fields] : record.items()) {
    Json item = {{"name", name}};
    // A record value that is not an object is still listed, with its name alone, although
    // enable_startup refuses it.
    if (fields.is_object())
      for (const auto& [k, v] : fields.items()) item[k] = v;
    items.push_back(item);
  }
  return Json{{"items", items}};
}

}  // namespace tavro::files
