#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tavro {

// A soft failure with a message meant for the caller (and often for the user).
struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace tavro
