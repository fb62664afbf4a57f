/*
 * Maps the scan's records to JSON objects whose keys keep the order in which they are written
 * here. The overload for ScanRecord is the root: it calls the disk overload directly and passes
 * its vectors through list, which picks the right overload by element type. Raw numbers are
 * written beside their formatted texts, so a reader never has to parse a text back into a number.
 */
#include "scan/scan_json.h"

namespace tavro::scan {

namespace {

// Starts from an array, so an empty vector is written as an empty array and not as null. A further
// element type needs only its own to_json overload.
template <class T>
OrderedJson list(const std::vector<T>& items) {
  OrderedJson out = OrderedJson::array();
  for (const T& item : items) out.push_back(to_json(item));
  return out;
}

}  // namespace

OrderedJson to_json(const DiskRecord& d) {
  return OrderedJson{{"free_gb", d.free_gb},   {"used_gb", d.used_gb},   {"total_gb", d.total_gb},
                     {"pct_free", d.pct_free}, {"fmt_free", d.fmt_free}, {"fmt_used", d.fmt_used}};
}

OrderedJson to_json(const TempItem& t) {
  return OrderedJson{{"name_en", t.name_en},   {"name_ja", t.name_ja}, {"path", t.path},
                     {"size", t.size},         {"size_fmt", t.size_fmt}, {"safe", t.safe},
                     {"category", t.category}};
}

OrderedJson to_json(const StartupEntry& e) {
  return OrderedJson{{"name", e.name}, {"command", e.command}, {"it_managed", e.it_managed}};
}

OrderedJson to_json(const ProcessEntry& p) { return OrderedJson{{"name", p.name}, {"mem_mb", p.mem_mb}}; }

// count is copied from the record and not taken from the length of files, so the two agree only as
// far as the record does.
OrderedJson to_json(const DuplicateGroup& g) {
  OrderedJson files = OrderedJson::array();
  for (const DuplicateFile& f : g.files) files.push_back(OrderedJson{{"path", f.path}, {"size", f.size}, {"name", f.name}});
  return OrderedJson{{"files", std::move(files)},        {"count", g.count},
                     {"total_bytes", g.total_bytes},     {"saveable_bytes", g.saveable_bytes},
                     {"saveable_fmt", g.saveable_fmt},   {"total_fmt", g.total_fmt}};
}

// The order of these assignments is the order of the keys in the output; moving a line changes the
// written form.
OrderedJson to_json(const ScanRecord& r) {
  OrderedJson out;
  out["generated_at"] = r.generated_at;
  out["computer"] = r.computer;
  out["user"] = r.user;
  out["disk"] = to_json(r.disk);
  out["temp_items"] = list(r.temp_items);
  out["total_temp"] = r.total_temp;
  out["total_temp_fmt"] = r.total_temp_fmt;
  out["startup"] = list(r.startup);
  out["it_apps"] = list(r.it_apps);
  out["personal_apps"] = list(r.personal_apps);
  out["processes"] = list(r.processes);
  out["total_ram_gb"] = r.total_ram_gb;
  out["dupes"] = list(r.dupes);
  out["total_dupes"] = r.total_dupes;
  out["total_dupes_fmt"] = r.total_dupes_fmt;
  out["total_freeable"] = r.total_freeable;
  out["total_freeable_fmt"] = r.total_freeable_fmt;
  // Only the number of issues is written here. Their wording is built by build_issue_details and
  // travels in the payload.
  out["issues"] = r.issues;
  out["dupe_groups_count"] = r.dupe_groups_count;
  return out;
}

// The disk sizes have other keys here than in DiskRecord (disk_free_gb, not free_gb), so one
// reader cannot take both forms.
OrderedJson to_json(const SystemInfo& s) {
  return OrderedJson{{"computer", s.computer}, {"user", s.user},
                     {"os", s.os},             {"cpu", s.cpu},
                     {"ram_gb", s.ram_gb},     {"disk_total_gb", s.disk_total_gb},
                     {"disk_free_gb", s.disk_free_gb}};
}

// All four keys are written whatever the outcome, so a reader must look at their values and not at
// whether error is present.
OrderedJson to_json(const DeletionResult& d) {
  return OrderedJson{{"path", d.path}, {"status", d.status}, {"freed", d.freed}, {"error", d.error}};
}

}  // namespace tavro::scan
