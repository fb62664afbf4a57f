#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"

namespace tavro::app {

// A bridge call's answer: either the method's JSON value, or the reason the call failed.
struct CallResult {
  bool ok = false;
  Json value;         // when ok
  std::string error;  // when not ok
};

// A call the bridge refuses: unknown method, wrong number or type of arguments.
class BridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Param {
  std::string name;
  std::optional<Json> default_value;  // absent: the argument is required
};

// The positional arguments of one call, with the method's defaults filled in.
class MethodArgs {
 public:
  MethodArgs(std::string method, const std::vector<Param>& params, std::vector<Json> values)
      : method_(std::move(method)), params_(params), values_(std::move(values)) {}

  const Json& at(size_t i) const { return values_.at(i); }
  bool is_null(size_t i) const { return values_.at(i).is_null(); }
  std::string text(size_t i) const;
  std::optional<std::string> optional_text(size_t i) const;  // null -> absent
  bool boolean(size_t i) const;
  std::int64_t integer(size_t i) const;  // integers, and floats with no fraction
  double number(size_t i) const;
  const Json& object(size_t i) const;
  const Json& array(size_t i) const;

 private:
  [[noreturn]] void wrong_type(size_t i, const char* expected) const;
  std::string method_;
  const std::vector<Param>& params_;
  std::vector<Json> values_;
};

using Handler = std::function<Json(const MethodArgs&)>;

// Bridge methods by name. Names beginning with "_" cannot be added: they are never reachable.
class MethodTable {
 public:
  void add(const std::string& name, std::vector<Param> params, Handler handler);
  bool has(const std::string& name) const { return methods_.contains(name); }
  std::vector<std::string> names() const;

  // Runs the method on the calling thread. Every call is answered: an unknown method, wrong
  // arguments or a failure of the method become a failed result with a message.
  CallResult call(const std::string& name, const Json& args) const;

 private:
  struct Method {
    std::vector<Param> params;
    Handler handler;
  };
  std::map<std::string, Method> methods_;
};

}  // namespace tavro::app
