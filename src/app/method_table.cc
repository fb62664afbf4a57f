/*
 * Checks and runs calls that arrive as a method name and a JSON list. MethodTable::call finds the
 * method, matches the list against its declared parameters, fills in defaults and passes the
 * result to the handler as a MethodArgs. The handler then reads each argument by position through
 * a typed getter, and a wrong type throws a BridgeError. call turns that, like other exceptions
 * from the handler, into a failed CallResult, so the getters need no error return of their own.
 */
#include "app/method_table.h"

#include <cmath>

#include "base/error_log.h"

namespace tavro::app {

namespace {
const char* type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "a number";
  }
}
}  // namespace

// The position indexes both the declared parameters and the values, which call makes the same
// length.
void MethodArgs::wrong_type(size_t i, const char* expected) const {
  throw BridgeError(method_ + ": argument '" + params_.at(i).name + "' must be " + expected + ", not " +
                    type_name(values_.at(i)));
}

std::string MethodArgs::text(size_t i) const {
  if (!at(i).is_string()) wrong_type(i, "a text");
  return at(i).get<std::string>();
}

std::optional<std::string> MethodArgs::optional_text(size_t i) const {
  if (at(i).is_null()) return std::nullopt;
  // Null has been ruled out by now, so text refuses what is neither null nor a text.
  return text(i);
}

bool MethodArgs::boolean(size_t i) const {
  if (!at(i).is_boolean()) wrong_type(i, "a boolean");
  return at(i).get<bool>();
}

std::int64_t MethodArgs::integer(size_t i) const {
  const Json& v = at(i);
  // An unsigned value past the signed range would wrap to a negative one.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) wrong_type(i, "a whole number");
  // This also holds for unsigned values, so the range check above has to come first.
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 9.2e18 lies just under 2^63 (about 9.223e18), which keeps the cast within range. 3.0 gives 3
    // and 3.5 is refused. Infinity equals its own floor, hence the isfinite test.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  wrong_type(i, "a whole number");
}

double MethodArgs::number(size_t i) const {
  if (!at(i).is_number()) wrong_type(i, "a number");
  return at(i).get<double>();
}

const Json& MethodArgs::object(size_t i) const {
  if (!at(i).is_object()) wrong_type(i, "an object");
  return at(i);
}

const Json& MethodArgs::array(size_t i) const {
  if (!at(i).is_array()) wrong_type(i, "a list");
  return at(i);
}

void MethodTable::add(const std::string& name, std::vector<Param> params, Handler handler) {
  // The empty test must come first, because front() on an empty string is undefined.
  if (name.empty() || name.front() == '_') throw std::invalid_argument("not a bridge method name: " + name);
  // Adding a name a second time replaces the earlier method.
  methods_[name] = Method{std::move(params), std::move(handler)};
}

// The names come out sorted, since the map keeps its keys in order.
std::vector<std::string> MethodTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : methods_) out.push_back(name);
  return out;
}

CallResult MethodTable::call(const std::string& name, const Json& args) const {
  const auto it = methods_.find(name);
  if (it == methods_.end()) return {false, nullptr, "Unknown method: " + name};
  if (!args.is_array() && !args.is_null()) return {false, nullptr, name + ": arguments must be a list"};
  const Method& m = it->second;
  // Null stands for an empty list, so a method without required parameters can be called with
  // either.
  const size_t given = args.is_array() ? args.size() : 0;
  if (given > m.params.size())
    return {false, nullptr,
            name + " takes " + std::to_string(m.params.size()) + " argument(s), " + std::to_string(given) + " given"};

  std::vector<Json> values;
  values.reserve(m.params.size());
  for (size_t i = 0; i < m.params.size(); ++i) {
    // A null that was sent counts as given: the default is used just for positions past the end of
    // the list.
    if (i < given) {
      values.push_back(args[i]);
    } else if (m.params[i].default_value) {
      values.push_back(*m.params[i].default_value);
    } else {
      return {false, nullptr, name + ": missing argument '" + m.params[i].name + "'"};
    }
  }
  try {
    // MethodArgs keeps a reference to m.params, which stays in the table during the call; the
    // values are moved in.
    return {true, m.handler(MethodArgs(name, m.params, std::move(values))), {}};
  } catch (const BridgeError& e) {
    // BridgeError derives from std::exception, so it must be caught first. A refused call is the
    // caller's mistake and is answered without a log entry, unlike the failures below.
    return {false, nullptr, e.what()};
  } catch (const std::exception& e) {
    log_error("Bridge method " + name + " failed: " + describe_current_exception());
    return {false, nullptr, e.what()};
  } catch (...) {
    log_error("Bridge method " + name + " failed: " + describe_current_exception());
    return {false, nullptr, name + " failed"};
  }
}

}  // namespace tavro::app
