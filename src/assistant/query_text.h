#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavro::assistant {

// User text made safe for use as a search or a folder hint: path separators, colons, wildcards,
// quotes, redirections, command separators, backticks, "$" and line breaks removed; trimmed;
// at most maxlen characters (whole UTF-8 sequences).
std::string clean_query(std::string_view text, std::size_t maxlen = 120);
// The value rounded (ties to even) and written in the shortest form with at least one decimal:
// "12.3", "2.0", "1.25".
std::string format_decimal(double value, int decimals);
// "12,345"
std::string with_thousands(std::int64_t value);
bool contains_ci(std::string_view text, std::string_view part);

}  // namespace tavro::assistant
