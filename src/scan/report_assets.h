#pragma once

#include <string_view>

// The report's inline style sheet and its language-toggle script.
namespace tavro::scan::report {

std::string_view report_style();
std::string_view report_script();

}  // namespace tavro::scan::report
