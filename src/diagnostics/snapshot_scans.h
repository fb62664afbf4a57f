#pragma once

#include "base/json.h"

namespace tavro::diagnostics {

// What changed between two stored scan records (the data of the history): the score, and one
// sentence per change — an issue that appeared or went away, the change of free space and of
// temporary files — in English and Japanese. `ok` false when either record is missing.
Json explain_scan_change(const Json& older, const Json& newer);

}  // namespace tavro::diagnostics
