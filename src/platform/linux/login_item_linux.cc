#include <fstream>
#include <system_error>

#include "base/file_text.h"
#include "platform/login_item.h"

namespace tavro::platform {

namespace fs = std::filesystem;

namespace {

// A program path as one quoted argument of an Exec line: inside the quotes ", `, $ and \ are
// escaped with a backslash, and the string value then doubles every backslash.
std::string exec_argument(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value.push_back('\\');
    value.push_back(c);
  }
  return value;
}

// $XDG_CONFIG_HOME/autostart/dovrakel.desktop: the desktop starts it at sign-in.
class XdgLoginItem final : public LoginItem {
 public:
  explicit XdgLoginItem(const Environment& env) {
    fs::path config = env.home() / ".config";
    if (auto v = env.get("XDG_CONFIG_HOME"); v && !v->empty() && fs::path(*v).is_absolute()) config = *v;
    file_ = config / "autostart" / "dovrakel.desktop";
  }

  bool enabled() const override { return read_file_text(file_).has_value(); }

  Result<void> enable(const fs::path& program) override {
    if (program.empty()) return fail("the program's own file is not known");
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Tavro\nComment=Starts Tavro when you sign in\nExec=" +
                              exec_argument(program.string()) + "\nIcon=tavro\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return write_file_atomically(file_, entry);
  }

  Result<void> disable() override {
    std::error_code ec;
    fs::remove(file_, ec);
    if (ec) return fail("Could not remove " + file_.string() + ": " + ec.message());
    return {};
  }

 private:
  fs::path file_;
};

}  // namespace

std::unique_ptr<LoginItem> make_login_item(const Environment& env) { return std::make_unique<XdgLoginItem>(env); }

}  // namespace tavro::platform
