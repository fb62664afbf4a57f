#pragma once

#include <string>

#include "base/json.h"

namespace tavro::files {

// The {ok, msg} answer of the cleanup and guarded actions.
inline Json msg_result(bool ok, std::string msg) { return Json{{"ok", ok}, {"msg", std::move(msg)}}; }

}  // namespace tavro::files
