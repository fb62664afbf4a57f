#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace tavro::storage {

// Removes leading and trailing white space, Unicode white space included (so a fact typed with an
// ideographic space at its end is the same fact as without it).
std::string_view strip_text(std::string_view text);

// The text form under which a settings value is stored, written the way Python's str() writes
// it: texts as they are, integers plainly, floats in their shortest round-trip form with ".0"
// for whole numbers ("5.0", "1e+16"), booleans as "True"/"False" and null as "None". Callers
// pass switches as the texts "true"/"false", so the capitalised forms only appear when someone
// passes a JSON boolean. Arrays and objects are stored as compact JSON text.
std::string setting_text(const Json& value);

// Python's repr() of a float.
std::string python_float_text(double value);

}  // namespace tavro::storage
