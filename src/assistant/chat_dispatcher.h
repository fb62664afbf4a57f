#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/model_client.h"
#include "assistant/plan_runner.h"
#include "assistant/queries.h"
#include "base/json.h"
#include "base/task_group.h"
#include "platform/app_launch.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/metrics_source.h"
#include "platform/process_stats.h"
#include "platform/random.h"

namespace tavro::assistant {

// Collaborators that other parts of the application supply. A handler whose collaborator is
// missing answers that the feature is not available yet; it never pretends to have acted.
struct UserMemorySeam {
  std::function<std::optional<std::string>(const std::string& message)> extract_explicit_fact;
  std::function<void(const std::string& fact, const std::string& source)> remember;
  // The remembered facts' texts, at most `limit`, of at least `min_confidence`.
  std::function<std::vector<std::string>(int limit, double min_confidence)> list_all;
  std::function<std::optional<std::string>(const std::string& message)> extract_forget_target;
  // How many memories were removed.
  std::function<int(const std::string& target)> forget;
  std::function<void(const std::string& name, const std::string& verdict)> note_game_interest;
};

struct GameAdvisorSeam {
  std::function<std::string(const std::string& message)> extract_name;
  std::function<Json(const std::string& title)> check_pc_for;  // the advisor result
  std::function<std::string(const Json& result)> summary_text;
  bool available() const { return extract_name && check_pc_for && summary_text; }
};

struct BriefingSeam {
  std::function<Json()> generate_briefing;
  std::function<void()> mark_shown;
  std::function<std::string(const Json& briefing)> plain_text;
  bool available() const { return generate_briefing && plain_text; }
};

struct TriageSeam {
  std::function<bool(const std::string& message)> looks_like_error;
  std::function<Json(const std::string& message, bool force)> triage;
  std::function<std::string(const Json& result)> plain_text;
  bool available() const { return triage && plain_text; }
};

// The trash and the file finders behind the guarded bridge methods.
struct DesktopFilesSeam {
  std::function<Json()> get_recycle_bin;  // {ok, items, size_str}
  // Without a token: empties an empty bin at once, else asks back {needs_confirm, token, msg}.
  std::function<Json(const std::string& confirm_token)> empty_recycle_bin;
  std::function<Json(int min_mb)> large_files;  // {files, total_found}
  std::function<Json(int days)> old_files;      // {files, total_found}
};

// Everything the dispatcher reads or starts, given by the application.
struct ChatServices {
  SystemQueries& queries;
  platform::AppLaunch& launch;
  ModelClient& model;
  platform::Random& random;
  platform::Clock& clock;
  const platform::MetricsSource& metrics;
  const platform::ProcessStats& process_stats;
  const platform::KnownFolders& folders;
  const platform::Environment& env;

  std::function<std::shared_ptr<const Json>()> last_scan_data;  // absent record: no scan yet
  std::function<bool()> scanning;
  std::function<Json(bool no_dupes)> start_scan;
  std::function<Json()> cancel_scan;
  PushFunction push;
  std::function<Json(const std::string& path)> open_path;  // {ok, msg}

  // Seams for the collaborators built elsewhere; absent until they are.
  UserMemorySeam memory = {};
  GameAdvisorSeam advisor = {};
  BriefingSeam briefing = {};
  TriageSeam triage = {};
  std::function<Json(const std::string& name)> close_app = {};  // {ok, msg}, no confirmation token
  DesktopFilesSeam desktop_files = {};
  // Minimises the main window; false when there is none (browser mode).
  std::function<bool()> minimize_window = {};
  // "Why did my score drop?": a reply when the message asks about the change of the health
  // score, else nothing (then the message goes on through the phrase table).
  std::function<std::optional<Json>(const std::string& message)> score_change = {};

  std::string drive_label = "/";  // names the system drive in the issue texts
  std::chrono::milliseconds cpu_sample{500};
  PlanPauses plan_pauses = {};
};

// The chat's `chat` method: fixed phrases, follow-ups on the last file list, plans, searches and
// figures answered at once, model work on background threads that push onChatResponse.
// Safe to call from several threads at once.
class ChatDispatcher {
 public:
  explicit ChatDispatcher(ChatServices services);
  // Stops the model calls in flight and waits for every background turn and plan.
  ~ChatDispatcher();
  ChatDispatcher(const ChatDispatcher&) = delete;
  ChatDispatcher& operator=(const ChatDispatcher&) = delete;

  Json chat(const std::string& message, const std::string& lang = "en");

  // Copies of the shared state, for the application and for tests.
  std::vector<ChatTurn> history() const;
  Json last_search_items() const;
  // Waits until no background turn runs.
  void wait_for_turns() { turns_.wait_all(); }

  // The reply of type "file_results": the header in `content`, the entries in `items`.
  static Json _file_results_response(const std::string& header, const Json& items);

 private:
  using Reply = std::optional<Json>;

  // chat_followups.cc
  Reply ordinal_followup(const std::string& low);
  Reply extension_filter(const std::string& low);
  Reply random_pick(const std::string& low);

  // chat_handlers_immediate.cc
  Reply immediate(const std::string& intent, const Json& params, const std::string& message, const std::string& lang);
  Json query_cpu() const;
  Json query_ram() const;
  Json query_uptime() const;
  Reply open_folder(const std::string& low) const;
  Json memory_reply(const std::string& intent, const std::string& message) const;

  // chat_handlers_files.cc
  Reply file_handler(const std::string& intent, const std::string& message);
  Json open_file(const std::string& low);
  Json sys_search(const std::string& message);
  Json sys_list(const std::string& message);
  Json sys_recent(const std::string& low);
  Json sys_processes(const std::string& low) const;
  Json sys_network() const;
  Json sys_sysinfo() const;
  Json sys_env() const;

  // chat_handlers_trash.cc
  Reply desktop_files(const std::string& intent, const std::string& message, const std::string& lang);
  Json found_files(const Json& result, const std::string& header, const std::string& none);

  // background_turns.cc
  Reply background(const std::string& intent, const std::string& message, const std::string& lang);
  Json model_fallback(const std::string& message, const std::string& lang);
  void explain_turn(std::string message, std::string context, std::string lang);
  void advisor_turn(std::string message, std::string lang);
  void deliver(const Json& reply) const;
  void append_turn(const std::string& role, const std::string& content);

  std::shared_ptr<const Json> scan_data() const;
  void set_items(Json items);
  // Opens through open_path; the failure text, or nothing on success.
  std::optional<std::string> open_failed(const std::string& path) const;

  ChatServices services_;
  mutable std::mutex mutex_;  // guards _chat_history and _last_search_items only
  std::vector<ChatTurn> _chat_history;
  Json _last_search_items = Json::array();
  std::mutex advisor_mutex_;  // one advisor model call at a time
  std::stop_source stop_;
  TaskGroup turns_;
  PlanRunner plan_runner_;  // last: its plans call chat() and may start turns
};

}  // namespace tavro::assistant
