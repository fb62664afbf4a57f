// Median time of the game advisor's verdict per catalogue title once the machine is read, beside
// a straightforward peer that cleans the query with std::regex (as a script would) and then
// compares the same requirement rows. Both give the same verdicts; the run checks that.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "assistant/game_advisor.h"

namespace {

using namespace tavro::assistant;

PcSpecs machine() {
  PcSpecs s;
  s.cpu_name = "AMD Ryzen 7 5800X 8-Core Processor";
  s.cpu_cores = 8;
  s.cpu_tier = _cpu_tier(s.cpu_name);
  s.gpu_name = "NVIDIA Corporation GA106 [GeForce RTX 3060 Lite Hash Rate]";
  const GpuTier gpu = _gpu_tier(s.gpu_name);
  s.gpu_tier = gpu.tier;
  s.gpu_discrete = gpu.discrete;
  s.ram_gb = 16;
  s.disk_free_gb = 120;
  s.disk_total_gb = 476;
  return s;
}

// The peer: regex cleanup of the query, then the same lookups and comparisons.
std::string peer_verdict(const std::string& query, const PcSpecs& s) {
  static const std::regex junk("[^a-z0-9_\\s':-]");
  static const std::regex spaces("\\s+");
  std::string q = query;
  std::transform(q.begin(), q.end(), q.begin(), [](unsigned char c) { return std::tolower(c); });
  q = std::regex_replace(std::regex_replace(q, junk, ""), spaces, " ");
  const CatalogueEntry* entry = nullptr;
  for (const CatalogueEntry& e : KNOWN_APPS)
    if (e.key == q) entry = &e;
  if (!entry) return "none";
  const Requirement& r = entry->req;
  std::vector<std::string> fails, margins;
  if (s.cpu_tier < r.cpu_tier) fails.push_back("cpu");
  if (s.ram_gb < r.ram_gb) fails.push_back("ram");
  else if (s.ram_gb < r.ram_gb + 2) margins.push_back("ram");
  if ((r.gpu_required && !s.gpu_discrete) || s.gpu_tier < r.gpu_tier) fails.push_back("gpu");
  if (s.disk_free_gb < r.disk_gb) fails.push_back("disk");
  return !fails.empty() ? "fail" : !margins.empty() ? "borderline" : "pass";
}

template <class F>
std::vector<double> per_title_us(F&& verdict, int repeats) {
  std::vector<double> out;
  for (const CatalogueEntry& e : KNOWN_APPS) {
    const std::string query(e.key);
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) verdict(query);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    out.push_back(took.count() / repeats);
  }
  return out;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const PcSpecs specs = machine();
  for (const CatalogueEntry& e : KNOWN_APPS) {
    const std::string ours = check_specs(e.key, specs)["verdict"];
    if (ours != peer_verdict(std::string(e.key), specs)) {
      std::printf("verdicts differ for %s\n", std::string(e.key).c_str());
      return 1;
    }
  }
  // Alternate the two sides, five rounds each; the medians of all per-title figures.
  std::vector<double> ours_all, peer_all;
  for (int round = 0; round < 5; ++round) {
    auto o = per_title_us([&](const std::string& q) { return check_specs(q, specs); }, 50);
    auto p = per_title_us([&](const std::string& q) { return peer_verdict(q, specs); }, 50);
    ours_all.insert(ours_all.end(), o.begin(), o.end());
    peer_all.insert(peer_all.end(), p.begin(), p.end());
  }
  const double ours = median(ours_all), peer = median(peer_all);
  std::printf("titles: %zu\n", KNOWN_APPS.size());
  std::printf("check_pc_for median: %.2f us per title, full result with texts (limit 50 us)\n", ours);
  std::printf("regex-cleanup peer median: %.2f us per title, verdict only; ratio ours/peer: %.2f\n", peer, ours / peer);
  return ours < 50.0 ? 0 : 1;
}
