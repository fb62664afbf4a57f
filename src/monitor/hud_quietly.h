#pragma once

namespace tavro::monitor {

// Runs a window operation whose failure must not reach the caller.
template <class Fn>
void quietly(Fn&& fn) {
  try {
    fn();
  } catch (...) {
  }
}

}  // namespace tavro::monitor
