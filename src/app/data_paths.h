#pragma once

#include <filesystem>

namespace tavro::app {

// Everything Tavro stores lives below one per-user folder.
struct DataPaths {
  std::filesystem::path base;
  std::filesystem::path reports;
  std::filesystem::path logs;
  std::filesystem::path data;
  std::filesystem::path updates;
  std::filesystem::path error_log;       // logs/error.log
  std::filesystem::path database;        // data/dovrakel.db
  std::filesystem::path legacy_history;  // logs/scan-history.txt of earlier versions

  static DataPaths below(const std::filesystem::path& base) {
    DataPaths p;
    p.base = base;
    p.reports = base / "reports";
    p.logs = base / "logs";
    p.data = base / "data";
    p.updates = base / "updates";
    p.error_log = p.logs / "error.log";
    p.database = p.data / "dovrakel.db";
    p.legacy_history = p.logs / "scan-history.txt";
    return p;
  }
};

}  // namespace tavro::app
