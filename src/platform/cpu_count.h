#pragma once

namespace tavro::platform {

// The processors this process may run on (its affinity, where the system has one); at least 1.
unsigned usable_processors();

}  // namespace tavro::platform
