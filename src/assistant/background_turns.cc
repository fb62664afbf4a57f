// The turns that finish on a thread of their own and push onChatResponse.
#include "assistant/background_turns.h"

#include <utility>

#include "assistant/chat_dispatcher.h"
#include "assistant/chat_reply.h"
#include "assistant/chat_texts.h"

namespace tavro::assistant {

namespace {

// append_turn adds without trimming, so the history can grow past this until the next
// model_fallback cuts it back.
constexpr std::size_t HISTORY_CAP = 20;
constexpr std::size_t EXPLAIN_HISTORY = 8;

// Replaces any "extra" the reply already had with an object holding this single key.
Json with_extra(Json reply, const char* key, Json value) {
  reply["extra"] = Json{{key, std::move(value)}};
  return reply;
}

// The narrated text when the collaborator gave one, else its plain form.
std::string narrated_or(const Json& record, const std::function<std::string(const Json&)>& plain) {
  const auto it = record.find("narrated");
  // A value that is not a string, or is empty, counts as no narration. Only then is plain called,
  // so it must be set for records without one.
  if (it != record.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
  return plain(record);
}

Json pick(const Json& from, std::initializer_list<const char*> keys) {
  Json out = Json::object();
  // An absent key is filled with null, so the result has the same keys whatever the record holds.
  for (const char* k : keys) out[k] = from.contains(k) ? from[k] : Json();
  return out;
}

}  // namespace

// Replies at once with "thinking" and leaves the answer to a thread in turns_, which sends it
// through deliver. Cases that need no thread, such as a missing scan or an unavailable
// collaborator, are answered directly. An empty result means the intent is not handled here, and
// chat goes on to model_fallback. The threads capture this, which holds because the destructor
// waits for them.
std::optional<Json> ChatDispatcher::background(const std::string& intent, const std::string& message,
                                               const std::string& lang) {
  if (intent == "explain_issue") {
    const auto s = scan_data();
    if (!s) return info_reply(chat_text::EXPLAIN_NO_SCAN);
    const Json issues = issue_details_from_scan(*s, services_.folders.downloads(), services_.drive_label);
    if (issues.empty()) return info_reply(chat_text::EXPLAIN_HEALTHY);
    std::string context = issue_context(issues, message);
    // Recorded before the thread starts, so the question stands ahead of its answer in the
    // history.
    append_turn("user", message);
    // mutable lets the thread move its captured copies on into explain_turn; a const capture would
    // be copied again.
    turns_.spawn("chat-explain", [this, message, context = std::move(context), lang]() mutable {
      explain_turn(std::move(message), std::move(context), std::move(lang));
    });
    return chat_reply("thinking", chat_text::EXPLAINING);
  }
  if (intent == "check_pc_runs") {
    if (!services_.advisor.available()) return info_reply(chat_text::NOT_AVAILABLE);
    append_turn("user", message);
    turns_.spawn("chat-advisor", [this, message, lang]() mutable { advisor_turn(std::move(message), std::move(lang)); });
    return chat_reply("thinking", chat_text::CHECKING);
  }
  if (intent == "briefing") {
    if (!services_.briefing.available()) return info_reply(chat_text::NOT_AVAILABLE);
    turns_.spawn("chat-briefing", [this] {
      const BriefingSeam& b = services_.briefing;
      const Json record = b.generate_briefing();
      // Comes after the generation, so a briefing that throws is not marked as shown. The hook is
      // optional.
      if (b.mark_shown) b.mark_shown();
      deliver(with_extra(chat_reply("text", narrated_or(record, b.plain_text)), "briefing", record));
    });
    return chat_reply("thinking", chat_text::BRIEFING);
  }
  if (intent == "triage_error") {
    if (!services_.triage.available()) return info_reply(chat_text::NOT_AVAILABLE);
    // Becomes false only when the detector accepts the message. Without a detector, or with one
    // that throws, it stays true.
    bool force = true;
    if (services_.triage.looks_like_error) {
      try {
        force = !services_.triage.looks_like_error(message);
      } catch (...) {
        force = true;
      }
    }
    turns_.spawn("chat-triage", [this, message, force] {
      const TriageSeam& t = services_.triage;
      const Json result = t.triage(message, force);
      // Only these three fields travel along, whereas a briefing sends its whole record.
      deliver(with_extra(chat_reply("text", narrated_or(result, t.plain_text)), "triage",
                         pick(result, {"timestamp", "event_count", "nearest_source"})));
    });
    return chat_reply("thinking", chat_text::TRIAGING);
  }
  return std::nullopt;
}

Json ChatDispatcher::model_fallback(const std::string& message, const std::string& lang) {
  const auto s = scan_data();
  std::string state = s ? state_line(*s) : std::string();
  std::vector<ChatTurn> history;
  {
    // Adding, trimming and copying share one lock, because the copy relies on this message still
    // being the last entry; a turn finishing in between could append its answer after it.
    std::lock_guard lock(mutex_);
    _chat_history.push_back({"user", message});
    // Drops the oldest turns: of 23 entries the first 3 go, 20 stay, and the model gets 19 as
    // history with the message passed separately.
    if (_chat_history.size() > HISTORY_CAP)
      _chat_history.erase(_chat_history.begin(), _chat_history.end() - HISTORY_CAP);
    history.assign(_chat_history.begin(), _chat_history.end() - 1);  // without the message itself
  }
  // Captured by value, since message and lang refer to the caller's strings, which may be gone
  // when the thread runs. The stop token lets the destructor ask the call to end early.
  turns_.spawn("chat-model", [this, message, state = std::move(state), lang, history = std::move(history)] {
    const auto answer = services_.model.ollama_chat(message, state, lang, history, stop_.get_token());
    if (!answer || answer->empty()) {  // an empty answer is no answer
      deliver(info_reply(chat_text::offline_text(lang)));
      return;
    }
    // Stored before it is sent, so a follow-up typed on seeing the answer already finds it in the
    // history.
    append_turn("assistant", *answer);
    deliver(chat_reply("text", *answer));
  });
  return chat_reply("thinking", chat_text::THINKING);
}

void ChatDispatcher::explain_turn(std::string message, std::string context, std::string lang) {
  std::vector<ChatTurn> recent;
  {
    std::lock_guard lock(mutex_);
    // The comparison avoids an unsigned underflow with a short history. With 11 entries the copy
    // starts at index 3 and takes the last 8. It is made under the lock so that the slow model
    // call can run without it.
    const std::size_t from = _chat_history.size() > EXPLAIN_HISTORY ? _chat_history.size() - EXPLAIN_HISTORY : 0;
    recent.assign(_chat_history.begin() + static_cast<std::ptrdiff_t>(from), _chat_history.end());
  }
  const auto answer = services_.model.ollama_chat(message, context, lang, recent, stop_.get_token());
  if (!answer || answer->empty()) {  // an empty answer is no answer
    deliver(error_reply(chat_text::MODEL_MISSING));
    return;
  }
  append_turn("assistant", *answer);
  deliver(chat_reply("text", *answer));
}

void ChatDispatcher::advisor_turn(std::string message, std::string lang) {
  const GameAdvisorSeam& a = services_.advisor;
  const std::string title = a.extract_name(message);
  const Json result = a.check_pc_for(title);

  // For a title outside the catalog the model is asked for the minimum spec as well, with only the
  // user's own parts as facts. If it stays silent, the advisor's summary is sent.
  if (!result.value("found", false)) {
    const Json specs = result.value("specs", Json::object());
    // operator[] on a const object requires the key to exist, hence the contains test.
    const auto spec = [&](const char* key) { return specs.contains(key) ? json_text(specs[key]) : std::string(); };
    const std::string context = "The user is asking whether their PC can run '" + title +
                                "'. I don't have that title in my local catalog. Their PC: " + spec("cpu_name") +
                                ", " + spec("ram_gb") + " GB RAM, " + spec("gpu_name") + ", " + spec("disk_free_gb") +
                                " GB free. Answer with the app's minimum spec, whether it fits, and the bottleneck.";
    const auto answer = services_.model.ollama_chat(message, context, lang, {}, stop_.get_token());
    if (!answer || answer->empty()) {  // an empty answer is no answer
      deliver(info_reply(a.summary_text(result)));
      return;
    }
    append_turn("assistant", *answer);
    deliver(chat_reply("text", *answer));
    return;
  }

  const std::string context = advisor_context(result);
  // Built before the model is asked, because both the model's answer and the plain summary carry
  // it.
  const Json extra = pick(result, {"verdict", "name", "bottleneck"});
  if (services_.memory.note_game_interest) {
    try {
      services_.memory.note_game_interest(json_text(result.value("name", Json(""))),
                                          json_text(result.value("verdict", Json(""))));
    } catch (...) {
      // Remembering the interest is a nicety; the answer does not depend on it.
    }
  }
  std::optional<std::string> answer;
  {
    // Lets one answer about a known title be generated at a time. The block ends before the
    // history is touched or the reply is sent, so neither happens under this lock.
    std::lock_guard lock(advisor_mutex_);
    answer = services_.model.ollama_chat(message, context, lang, {}, stop_.get_token());
  }
  if (!answer || answer->empty()) {  // an empty answer is no answer
    // The verdict does not depend on the model: without an answer the computed summary goes out,
    // with the same extra data.
    deliver(with_extra(data_reply(a.summary_text(result)), "advisor", extra));
    return;
  }
  append_turn("assistant", *answer);
  deliver(with_extra(chat_reply("text", *answer), "advisor", extra));
}

}  // namespace tavro::assistant
