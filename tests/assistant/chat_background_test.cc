/*
 * Exercises chat messages whose real answer arrives later: say returns a placeholder at once, and
 * a background turn then pushes the reply. A loopback server plays the language model; a rig
 * without a port runs offline, which brings out the fallback texts. The tests cover free
 * questions, issue explanations, the PC advisor, error triage, the briefing and multi-step plans,
 * along with what each leaves in the history. Results are read after chat_pushes or
 * wait_for_turns, because the turns run on their own.
 */
#include <gtest/gtest.h>

#include "assistant/chat_texts.h"
#include "chat_rig.h"

namespace tavro::assistant::testing {
namespace {

using fakes::LoopbackModelServer;

TEST(ChatBackground, ModelFallbackOnlineAnswersAndKeepsHistory) {
  LoopbackModelServer server;
  ASSERT_TRUE(server.listening());
  ChatRig rig(server.port());
  EXPECT_EQ(rig.say("tell me a joke about fans"), (Json{{"type", "thinking"}, {"content", "Thinking…"}}));
  const auto replies = rig.chat_pushes(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], (Json{{"type", "text"}, {"content", "Your disk is fine."}}));
  // The answer joins the history as part of the background turn, so the turn has to end before the
  // history is read.
  rig.chat().wait_for_turns();
  const auto history = rig.chat().history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].content, "tell me a joke about fans");
  EXPECT_EQ(history[1].role, "assistant");
}

TEST(ChatBackground, ModelFallbackOfflineTextsAndTheStateLine) {
  LoopbackModelServer server;
  // A server that answers with status 500 is treated like one that is not there.
  server.set_generate(LoopbackModelServer::Reply::body_of("{}", 500));
  ChatRig rig(server.port());
  // The free space reaches the prompt as its ready-made text, the total as a number with "GB"
  // added.
  rig.set_scan(Json{{"disk", {{"total_gb", 476.9}, {"fmt_free", "40.2 GB"}}}, {"issues", 1}});
  rig.say("tell me a joke about fans");
  rig.say("tell me a joke about fans", "ja");
  const auto replies = rig.chat_pushes(2);
  ASSERT_EQ(replies.size(), 2u);
  // The two turns may finish in either order, so the replies are compared as a set.
  std::set<std::string> texts{replies[0]["content"], replies[1]["content"]};
  EXPECT_EQ(texts, (std::set<std::string>{chat_text::offline_text("en"), chat_text::offline_text("ja")}));
  EXPECT_EQ(replies[0]["type"], "info");
  EXPECT_NE(chat_text::offline_text("ja").find("うまく理解できませんでした。"), std::string::npos);
  EXPECT_NE(chat_text::offline_text("en").find("\n\n_(Ollama AI is offline"), std::string::npos);
  ASSERT_FALSE(server.generate_requests().empty());
  // Either turn may have sent the first request, so the state line cannot depend on which one it
  // was.
  EXPECT_NE(server.generate_requests()[0].body.find("Health score 80/100, disk 40.2 GB free of 476.9 GB, 1 issues found."),
            std::string::npos);
}

TEST(ChatBackground, HistoryNeverPassesTwentyWhenAModelTurnStarts) {
  ChatRig rig;  // offline: no answers are appended
  for (int i = 1; i <= 25; ++i) {
    rig.say("free question number " + std::to_string(i));
    // Checked after each message, while turns may still be running: the limit has to hold at that
    // moment, not just once everything is quiet.
    EXPECT_LE(rig.chat().history().size(), 20u);
  }
  rig.chat().wait_for_turns();
  const auto history = rig.chat().history();
  ASSERT_EQ(history.size(), 20u);
  // Twenty of 25 questions are kept and the oldest five are dropped, so the history starts at
  // number 6.
  EXPECT_EQ(history.front().content, "free question number 6");
  EXPECT_EQ(history.back().content, "free question number 25");
  // Dropping old messages from the history drops no replies: the 25 questions still get 25
  // answers.
  EXPECT_EQ(rig.chat_pushes(25).size(), 25u);
}

TEST(ChatBackground, ExplainIssueSendsTheNumberedIssue) {
  LoopbackModelServer server;
  ChatRig rig(server.port());
  // The numbered issues are derived from these figures: 5 percent free makes the critical disk
  // issue number 1, and the 600000000 bytes of temp files make number 2.
  rig.set_scan(Json{{"disk", {{"pct_free", 5}, {"fmt_free", "9.0 GB"}}},
                    {"total_temp", 600000000},
                    {"total_temp_fmt", "572.2 MB"},
                    {"issues", 2}});
  EXPECT_EQ(rig.say("explain issue 2")["content"], "Explaining…");
  ASSERT_EQ(rig.chat_pushes(1).size(), 1u);
  // Requests are numbered over the whole test, so each new question is read at the next index,
  // after its push has arrived.
  const std::string body = server.generate_requests().at(0).body;
  EXPECT_NE(body.find("Issue #2: Temp & cache files"), std::string::npos) << body;
  EXPECT_NE(body.find("2 issue(s) total."), std::string::npos);

  // There is no issue 9, so the prompt lists the issues with their numbers instead of picking one.
  rig.say("explain issue 9");
  ASSERT_EQ(rig.chat_pushes(2).size(), 2u);
  const std::string all = server.generate_requests().at(1).body;
  EXPECT_NE(all.find("#1: Critical: Only 9.0 GB free on /"), std::string::npos) << all;
  EXPECT_NE(all.find("#2: Temp & cache files"), std::string::npos);

  // A number typed in full width (Japanese input) picks its issue too.
  EXPECT_EQ(rig.say("explain issue ２")["content"], "Explaining…");
  ASSERT_EQ(rig.chat_pushes(3).size(), 3u);
  const std::string wide = server.generate_requests().at(2).body;
  EXPECT_NE(wide.find("Issue #2: Temp & cache files"), std::string::npos) << wide;

  // With no issues the reply comes straight from say, and no model turn is needed.
  rig.set_scan(Json{{"disk", {{"pct_free", 50}}}, {"issues", 0}});
  EXPECT_EQ(rig.say("explain issue 1")["content"], "No issues found in the last scan — your PC looks healthy!");
}

TEST(ChatBackground, ExplainIssueOfflineSaysTheModelIsMissing) {
  ChatRig rig;
  rig.set_scan(Json{{"disk", {{"pct_free", 5}, {"fmt_free", "9.0 GB"}}}, {"issues", 1}});
  rig.say("explain issue 1");
  const auto replies = rig.chat_pushes(1);
  ASSERT_EQ(replies.size(), 1u);
  // Unlike a free question, this turn has no text of its own to fall back on, so it reports an
  // error and names the command that starts the model.
  EXPECT_EQ(replies[0], (Json{{"type", "error"}, {"content", "Ollama is not available. Start it with: ollama run qwen2.5:3b"}}));
}

// Replaces the advisor calls with fixed answers and passes the other services through. Tests
// assign it to seams before their first message, so the chat they talk to already uses it.
ChatServices with_advisor(ChatServices s) {
  s.advisor.extract_name = [](const std::string&) { return std::string("valorant"); };
  s.advisor.check_pc_for = [](const std::string&) {
    // A pass with no failures but one tight margin, on a PC with an integrated GPU: enough to fill
    // both the shortfall and the margin part of the prompt.
    return Json{{"found", true}, {"name", "Valorant"}, {"verdict", "pass"}, {"bottleneck", nullptr},
                {"fails", Json::array()}, {"margins", Json::array({"RAM is tight"})},
                {"req", {{"ram_gb", 4}, {"disk_gb", 30}, {"gpu_required", false}}},
                {"specs", {{"cpu_name", "Test CPU"}, {"ram_gb", 16}, {"gpu_name", "Iris"}, {"gpu_discrete", false},
                           {"disk_free_gb", 120}}}};
  };
  s.advisor.summary_text = [](const Json&) { return std::string("Valorant: pass"); };
  return s;
}

TEST(ChatBackground, AdvisorOfflineFallsBackToItsSummary) {
  ChatRig rig;
  rig.seams = with_advisor;
  EXPECT_EQ(rig.say("can my pc run valorant")["content"], "Checking…");
  const auto replies = rig.chat_pushes(1);
  ASSERT_EQ(replies.size(), 1u);
  // Just three fields of the advisor's result go out with the reply, and a null bottleneck is sent
  // as null, not left out.
  EXPECT_EQ(replies[0], (Json{{"type", "data"},
                              {"content", "Valorant: pass"},
                              {"extra", {{"advisor", {{"verdict", "pass"}, {"name", "Valorant"}, {"bottleneck", nullptr}}}}}}));
}

// A model that answers only white space has said nothing: every turn falls back as if offline.
TEST(ChatBackground, AnEmptyAnswerIsNoAnswer) {
  LoopbackModelServer server;
  server.set_generate(LoopbackModelServer::Reply::answer("   "));
  ChatRig rig(server.port());
  rig.seams = with_advisor;
  rig.say("can my pc run valorant");
  auto replies = rig.chat_pushes(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["type"], "data");
  EXPECT_EQ(replies[0]["content"], "Valorant: pass");
  rig.say("tell me a joke about fans");
  // chat_pushes counts from the start of the test, so 2 means the advisor reply plus this new one.
  replies = rig.chat_pushes(2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], (Json{{"type", "info"}, {"content", chat_text::offline_text("en")}}));
  rig.chat().wait_for_turns();
  EXPECT_EQ(rig.chat().history().size(), 2u) << "only the two user turns: no empty answer was kept";
}

TEST(ChatBackground, AdvisorContextNamesNoShortfalls) {
  LoopbackModelServer server;
  ChatRig rig(server.port());
  rig.seams = with_advisor;
  rig.say("can my pc run valorant");
  const auto replies = rig.chat_pushes(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["type"], "text");
  // The body is parsed first because JSON escapes line breaks, and the text expected below spans
  // several lines.
  const Json sent = Json::parse(server.generate_requests().at(0).body);
  const std::string prompt = sent["prompt"];
  // An empty list of failures is written out as "(none)", so the model is told plainly that there
  // is nothing to quote.
  EXPECT_NE(prompt.find("Specific shortfalls (quote only these, invent nothing else):\n  - (none)\n"
                        "Specific tight-margin notes:\n  - RAM is tight"),
            std::string::npos)
      << prompt;
  EXPECT_NE(prompt.find("  - GPU: integrated GPU Iris"), std::string::npos);
  EXPECT_NE(prompt.find("What VALORANT NEEDS at minimum:"), std::string::npos);
}

TEST(ChatBackground, TriageAndBriefingTurns) {
  ChatRig rig;
  std::vector<bool> forced;
  // Records the force flag of each triage call. An empty "narrated" makes the reply use
  // plain_text, while the briefing's filled one is used as it is.
  rig.seams = [&](ChatServices s) {
    s.triage.looks_like_error = [](const std::string& m) { return m.find("Traceback") != std::string::npos; };
    s.triage.triage = [&](const std::string&, bool force) {
      forced.push_back(force);
      return Json{{"narrated", ""}, {"timestamp", "2026-03-14 09:00:00"}, {"event_count", 3}, {"nearest_source", "kernel"}};
    };
    s.triage.plain_text = [](const Json&) { return std::string("3 events near the error."); };
    s.briefing.generate_briefing = [] { return Json{{"narrated", "Good morning."}}; };
    s.briefing.plain_text = [](const Json&) { return std::string("plain"); };
    return s;
  };
  EXPECT_EQ(rig.say("explain this error")["content"], "Checking the event log for correlated entries…");
  // Waiting here and after the next message keeps the turns apart, so both the replies and the
  // recorded flags arrive in a known order.
  rig.chat().wait_for_turns();
  EXPECT_EQ(rig.say("Traceback (most recent call last):\n  File \"x.py\"\nValueError: bad")["type"], "thinking");
  rig.chat().wait_for_turns();
  EXPECT_EQ(rig.say("morning briefing")["content"], "Pulling your morning briefing…");
  const auto replies = rig.chat_pushes(3);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], (Json{{"type", "text"},
                              {"content", "3 events near the error."},
                              {"extra", {{"triage", {{"timestamp", "2026-03-14 09:00:00"}, {"event_count", 3},
                                                     {"nearest_source", "kernel"}}}}}}));
  // A direct request forces triage even though its words do not look like an error. The pasted
  // traceback is recognised by looks_like_error and goes through unforced.
  EXPECT_EQ(forced, (std::vector<bool>{true, false}));
  EXPECT_EQ(replies[2]["content"], "Good morning.");
  EXPECT_EQ(replies[2]["extra"]["briefing"], (Json{{"narrated", "Good morning."}}));
  // Triage and briefing turns leave no trace in the history, unlike the advisor and free
  // questions.
  EXPECT_TRUE(rig.chat().history().empty());
}

TEST(ChatBackground, PlanStartsAndPushesEveryStep) {
  ChatRig rig;
  const Json r = rig.say("go to storage, then check ram");
  ASSERT_EQ(r["type"], "plan") << r.dump();
  // A plan reply has no text of its own; the id and the steps take its place, and progress follows
  // as pushes.
  EXPECT_FALSE(r.contains("content"));
  EXPECT_EQ(r["plan_id"].get<std::string>().size(), 8u);
  ASSERT_EQ(r["steps"].size(), 2u);
  // Rebuilds the progress list from the pushes so far, as zero-based step index and status. It is
  // called again while waiting because the steps run in the background.
  auto steps = [&] {
    std::vector<std::string> out;
    for (auto& [function, argument] : rig.pushed())
      if (function == "onPlanStep") out.push_back(argument["idx"].dump() + " " + argument["status"].get<std::string>());
    return out;
  };
  // Two steps report "running" and "done" once each, which makes four pushes. The second step must
  // not start before the first is done.
  ASSERT_TRUE(fakes::wait_until([&] { return steps().size() >= 4; }));
  EXPECT_EQ(steps(), (std::vector<std::string>{"0 running", "0 done", "1 running", "1 done"}));
  bool shown = false;
  // The navigation step does its work through a push of its own, mixed in with the progress
  // pushes.
  for (auto& [function, argument] : rig.pushed()) shown |= function == "showPage" && argument == "storage";
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace tavro::assistant::testing
