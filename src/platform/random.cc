/*
 * Formats sixteen fresh bytes from fill() as UUID text, whole or shortened.
 */
#include "platform/random.h"

#include "base/uuid.h"

namespace tavro::platform {

std::string Random::uuid4() { return uuid4_text(bytes16()); }
std::string Random::uuid4_hex12() { return tavro::uuid4_hex12(bytes16()); }

}  // namespace tavro::platform
