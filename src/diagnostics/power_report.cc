// The battery report: one self-contained page per battery of the machine.
#include <cstdio>

#include "diagnostics/power.h"
#include "scan/html_escape.h"
#include "scan/report_assets.h"
#include "scan/report_markup.h"

namespace tavro::diagnostics {

namespace {

using scan::html_escape;
using scan::report::bilingual;

// Escapes the value here, so callers hand over raw text; escaping it beforehand would show
// entities on the page. The labels are fixed texts of this file.
std::string row(std::string_view en, std::string_view ja, const std::string& value) {
  return "<tr><th>" + bilingual(en, ja) + "</th><td>" + html_escape(value) + "</td></tr>\n";
}

std::string mwh(std::int64_t value) { return value > 0 ? std::to_string(value) + " mWh" : "—"; }

}  // namespace

// Builds the page in memory and touches no file; generate_battery_report does the writing. An
// empty list would give the heading with no panel, but that caller returns before it gets here.
std::string battery_report_html(const std::vector<platform::BatteryCapacity>& batteries, const std::string& generated_at) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\" data-lang=\"both\"><head><meta charset=\"utf-8\">";
  out += "<title>Battery report</title><style>";
  out += scan::report::report_style();
  out += "</style></head><body><main class=\"wrap\">\n";
  out += "<header class=\"head\"><div class=\"head-main\"><h1>🔋 " + bilingual("Battery report", "バッテリーレポート") +
         "</h1><div class=\"meta\">" + html_escape(generated_at) + "</div></div></header>\n";
  for (const auto& b : batteries) {
    const double wear = wear_pct(b.design_mwh, b.full_mwh);
    char wear_text[32];
    std::snprintf(wear_text, sizeof wear_text, "%.1f %%", wear);
    // The name goes into an attribute as well as into text, so it is escaped in both places.
    out += "<section class=\"panel\" id=\"sec-" + html_escape(b.name) + "\"><h2>" + html_escape(b.name) + "</h2>\n";
    out += "<table class=\"battery\"><tbody>\n";
    out += row("Manufacturer", "メーカー", b.manufacturer.empty() ? "—" : b.manufacturer);
    out += row("Model", "モデル", b.model.empty() ? "—" : b.model);
    out += row("Chemistry", "種類", b.technology.empty() ? "—" : b.technology);
    out += row("State", "状態", b.status.empty() ? "—" : b.status);
    out += row("Design capacity", "設計容量", mwh(b.design_mwh));
    out += row("Full charge capacity", "満充電容量", mwh(b.full_mwh));
    // Decided by the design capacity and not by `wear`, because wear_pct returns 0 for an unknown
    // design and "0.0 %" would read as a new battery.
    out += row("Wear", "劣化", b.design_mwh > 0 ? wear_text : "—");
    // A count of 0 is shown as 0; the dash stands for a missing value.
    out += row("Charge cycles", "充電サイクル", b.cycle_count ? std::to_string(*b.cycle_count) : "—");
    out += row("Charge now", "現在の充電", b.charge_pct ? std::to_string(*b.charge_pct) + " %" : "—");
    out += "</tbody></table></section>\n";
  }
  out += "</main></body></html>\n";
  return out;
}

}  // namespace tavro::diagnostics
