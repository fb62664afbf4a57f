#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"

// The inputs that the chat's background turns hand to the model, built before a turn starts.
namespace tavro::assistant {

// The findings of a stored scan record (the JSON form kept by the scan job), with the Downloads
// check made now.
Json issue_details_from_scan(const Json& scan, const std::filesystem::path& downloads, const std::string& drive_label);

// "Current issues found:" … for the issue explanation: the issue the message numbers, or the
// first five.
std::string issue_context(const Json& issues, std::string_view message);

// "Health score …/100, disk … free of … GB, … issues found."
std::string state_line(const Json& scan);

// The prompt context for a title the advisor knows.
std::string advisor_context(const Json& result);

}  // namespace tavro::assistant
