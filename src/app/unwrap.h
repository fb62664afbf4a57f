#pragma once

#include <stdexcept>
#include <utility>

#include "base/result.h"

namespace tavro::app {

// Bridge methods let failures they do not expect (a locked or damaged database) reach the page
// as a failed call; this turns such a Result into that failure.
template <class T>
T unwrap(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().message);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace tavro::app
