// The assistant's collaborators (user memory, game advisor, context text) and the bridge methods
// of the memory page and of quick chat.
#include <stdexcept>
#include <variant>

#include "app/agent_api.h"
#include "assistant/agent_cache.h"
#include "assistant/game_advisor.h"
#include "assistant/user_memory.h"
#include "storage/database.h"

namespace tavro::app {

namespace {

namespace fs = std::filesystem;

// A failed database call reaches the page as a failed bridge call with its message.
template <class T>
T value_or_throw(Result<T> r) {
  if (!r) throw std::runtime_error(r.error().message);
  // The parameter belongs to this function, so its value is moved out instead of copied.
  return std::move(*r);
}

// Host and system version keep the defaults of MachineFacts when the source has no text for them.
// The user name comes from USERNAME, then USER, then "?", moving on only when a variable yields no
// value.
assistant::MachineFacts machine_facts(const platform::SystemFactsSource& source, const platform::Environment& env) {
  const platform::SystemFacts facts = source.read_system_facts();
  assistant::MachineFacts m;
  if (!facts.host_name.empty()) m.host = facts.host_name;
  m.user = env.get("USERNAME").value_or(env.get("USER").value_or("?"));
  if (!facts.os_version.empty()) m.os = facts.os_version;
  m.ram_bytes = facts.total_memory_bytes;
  if (auto onedrive = env.get("OneDrive"); onedrive && !onedrive->empty()) {
    fs::path folder(*onedrive);
    // A trailing slash leaves the path without a file name: "/data/OneDrive/" is first cut to
    // "/data/OneDrive", so that the next line yields "OneDrive" and not an empty text.
    if (!folder.has_filename()) folder = folder.parent_path();
    m.onedrive = folder.filename().string();
  }
  return m;
}

// Serves database calls that yield no value; overload resolution prefers this plain function to
// the template for Result<void>.
void value_or_throw(Result<void> r) {
  if (!r) throw std::runtime_error(r.error().message);
}

}  // namespace

void AgentAPI::make_assistant_parts() {
  memory_ = std::make_unique<assistant::UserMemory>(services_.db);
  advisor_ = std::make_unique<assistant::GameAdvisor>(services_.hardware, services_.probe, services_.metrics,
                                                      services_.platform.clock);
  agent_cache_ = std::make_unique<assistant::AgentCache>(
      services_.paths.data / assistant::AGENT_CACHE_FILE, "Linux",
      [this] { return machine_facts(services_.facts, services_.platform.env); });
  // Built at start-up without a scan; each finished scan rebuilds it with its figures.
  agent_cache_->build_cache();
}

void AgentAPI::set_main_window_ops(std::optional<MainWindowOps> ops) {
  // The operations can be replaced while a bridge call on another thread is copying them, so each
  // access takes this lock. Passing nullopt withdraws them.
  std::lock_guard lock(window_ops_mutex_);
  window_ops_ = std::move(ops);
}

void AgentAPI::quick_chat() {
  try {
    std::optional<MainWindowOps> ops;
    {
      // Only the copy is made under the lock. The operation runs after its release, so it can
      // neither hold up other callers nor deadlock by setting the operations anew.
      std::lock_guard lock(window_ops_mutex_);
      ops = window_ops_;
    }
    // Without window operations the page is still told to switch to the assistant.
    if (ops && ops->show_and_restore) ops->show_and_restore();
    _js("showPage", Json("assistant"));
  } catch (...) {
    // Quick chat never fails the caller; at worst the window stays where it was.
  }
}

bool AgentAPI::minimize_main_window() {
  std::optional<MainWindowOps> ops;
  {
    std::lock_guard lock(window_ops_mutex_);
    ops = window_ops_;
  }
  // False means there was no operation to call. An operation that throws still gives true, so true
  // does not prove that the window was minimised.
  if (!ops || !ops->minimize) return false;
  try {
    ops->minimize();
  } catch (...) {
    // Failures to minimise are ignored.
  }
  return true;
}

void AgentAPI::add_assistant_methods() {
  methods_.add("memory_list", {{"limit", Json(50)}, {"category", Json()}}, [this](const MethodArgs& a) {
    // An explicit null limit is treated like an omitted one and becomes 50.
    return value_or_throw(memory_->list_all(a.is_null(0) ? 50 : a.integer(0), a.optional_text(1)));
  });
  methods_.add("memory_count", {}, [this](const MethodArgs&) { return Json(value_or_throw(memory_->count())); });
  methods_.add("memory_add", {{"fact", std::nullopt}, {"category", Json()}, {"source", Json("explicit")}},
               [this](const MethodArgs& a) {
                 const std::string source = a.is_null(2) ? "explicit" : a.text(2);
                 return Json{{"id", value_or_throw(memory_->remember(a.text(0), a.optional_text(1), source))}};
               });
  methods_.add("memory_forget", {{"fact_or_id", std::nullopt}}, [this](const MethodArgs& a) {
    std::variant<std::int64_t, std::string> target;
    // The JSON type decides: the number 12 is taken as an id, the text "12" as a fact.
    if (a.at(0).is_number()) target = a.integer(0);
    else target = a.text(0);
    return Json{{"removed", value_or_throw(memory_->forget(target))}};
  });
  methods_.add("memory_clear", {{"category", Json()}}, [this](const MethodArgs& a) {
    return Json{{"removed", value_or_throw(memory_->clear(a.optional_text(0)))}};
  });

  // Whether the facts reach the model's prompt (the memory panel's switch); the facts are kept
  // either way.
  methods_.add("memory_get_enabled", {}, [this](const MethodArgs&) {
    // Only the exact text "true" counts as on, and a failed read fails the call.
    return Json(value_or_throw(services_.db.get_setting("memory_enabled")) == "true");
  });
  methods_.add("memory_set_enabled", {{"enabled", std::nullopt}}, [this](const MethodArgs& a) {
    value_or_throw(services_.db.set_setting("memory_enabled", a.boolean(0) ? "true" : "false"));
    // Acknowledges the write and is not the new state: switching off stores "false" and still
    // answers true.
    return Json(true);
  });

  methods_.add("open_chat_popup", {}, [this](const MethodArgs&) {
    quick_chat();
    return Json(true);
  });
  methods_.add("get_chat_float_enabled", {}, [this](const MethodArgs&) {
    const auto value = services_.db.get_setting("chat_float_enabled");
    // Leans the other way from the memory switch: anything but "0" counts as on, and a failed read
    // does too instead of failing the call.
    return Json(!value || *value != "0");
  });
  methods_.add("set_chat_float_enabled", {{"enabled", std::nullopt}}, [this](const MethodArgs& a) {
    // Stored as "1" or "0", not "true" or "false"; the reader above compares with "0", so the two
    // must change together.
    value_or_throw(services_.db.set_setting("chat_float_enabled", a.boolean(0) ? "1" : "0"));
    return Json(true);
  });
}

}  // namespace tavro::app
