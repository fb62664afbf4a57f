#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace tavro::app {

// Where pushes into a page go: the desktop window, or the browser-mode event stream. A push is
// the call of one global function of the page with at most one JSON argument. Delivery is best
// effort: a push that cannot be delivered is dropped.
class PushTarget {
 public:
  virtual ~PushTarget() = default;
  virtual void push(std::string_view function, const std::optional<Json>& argument) = 0;
  // Shows a report file (given as its "file:" address and its path) in place of the page, with
  // a way back to the page.
  virtual void open_address(const std::string& uri, const std::filesystem::path& file) = 0;
  // Lets the user pick a folder in the window's own dialog; absent on cancel, and where there
  // is no such dialog (a browser tab).
  virtual std::optional<std::filesystem::path> choose_folder(const std::filesystem::path& start) {
    (void)start;
    return std::nullopt;
  }
};

// The script text of a push: "name()" or "name(<argument as a JSON literal>)".
std::string push_script(std::string_view function, const std::optional<Json>& argument);

}  // namespace tavro::app
