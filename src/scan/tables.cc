/*
 * Matches fragments anywhere in the lower-cased name, so "Microsoft Teams" is IT-managed through
 * "teams".
 */
#include "scan/tables.h"

#include "base/text.h"

namespace tavro::scan {

bool is_it_managed(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (const std::string_view fragment : IT_PATTERN) {
    if (lower.find(fragment) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tavro::scan
