/*
 * Tests ModelClient over real HTTP against a loopback server with scripted replies. The first
 * group covers questions: what is sent, which replies count as an answer, the time limit, stop()
 * and the AI switch. The second covers the online status, whose reuse depends on a fake clock that
 * the tests move by hand. Timeouts and stops run in real time, so those tests measure with the
 * steady clock and leave wide margins for a loaded machine.
 */
#include "assistant/model_client.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "assistant/loopback_model_server.h"
#include "base/json.h"
#include "fakes/fake_platform.h"

namespace tavro::assistant {
namespace {

using namespace std::chrono_literals;
using fakes::LoopbackModelServer;
using Reply = LoopbackModelServer::Reply;

// Changes only the port, so the tests otherwise run with the default model name and time limits.
ModelServerConfig config_for(int port) {
  ModelServerConfig config;
  config.port = port;
  return config;
}

std::chrono::milliseconds elapsed_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Gives each test its own server, so request counts start at zero. If the server could not bind a
// port, SetUp fails and the test body does not run.
class ModelRequest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.listening()); }
  fakes::FakeClock clock;
  LoopbackModelServer server;
};

// Traces one question from the sources to the request body and back to the trimmed answer.
TEST_F(ModelRequest, SendsTheAssembledPromptAndReturnsTheAnswer) {
  ModelSources sources{
      .ai_enabled = [] { return Result<std::string>("true"); },
      .knowledge = [] { return Result<std::string>("CPU: 8 cores"); },
      .user_facts = [] { return Result<std::string>(fail("database is locked")); },
  };
  ModelClient client(clock, sources, config_for(server.port()));
  const std::vector<ChatTurn> history = {{"user", "hello"}, {"assistant", "Hi!"}};
  server.set_generate(Reply::body_of(R"({"response":"  Your disk has room.\n"})"));

  EXPECT_EQ(client.ollama_chat("ディスクは？", "Health score 80/100", "ja", history), "Your disk has room.");

  const auto requests = server.generate_requests();
  // Stops here on a wrong count, since the lines below read requests[0].
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].content_type, "application/json");
  for (unsigned char byte : requests[0].body) ASSERT_LT(byte, 0x80) << requests[0].body;
  const Json body = Json::parse(requests[0].body);
  EXPECT_EQ(body["model"], "qwen2.5:3b");
  EXPECT_EQ(body["stream"], false);
  EXPECT_EQ(body["options"].dump(), R"({"temperature":0.4,"num_predict":150})");
  // A failing fact source leaves its section out instead of failing the question.
  EXPECT_EQ(body["prompt"], build_chat_prompt("CPU: 8 cores", "", "Health score 80/100", history, "ディスクは？"));
}

// A reply without a usable answer gives no value rather than an error. Only the blank response
// differs: it is a valid string that trims to an empty answer.
TEST_F(ModelRequest, EveryBrokenAnswerIsAbsent) {
  struct Case {
    Reply reply;
    std::optional<std::string> answer;
  };
  const std::vector<Case> cases = {
      {Reply::body_of(R"({"response":"   "})"), ""},
      {Reply::body_of("<html>busy</html>"), std::nullopt},
      {Reply::body_of(R"({"response":["a"]})"), std::nullopt},
      {Reply::body_of(R"({"error":"model not found"})", 404), std::nullopt},
      {Reply::body_of(R"({"response":"fine"})", 500), std::nullopt},
      {Reply::body_of("", 200), std::nullopt},
  };
  // One client serves all the cases, so a bad reply must not spoil the requests after it.
  ModelClient client(clock, {}, config_for(server.port()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    server.set_generate(cases[i].reply);
    EXPECT_EQ(client.ollama_chat("hi"), cases[i].answer) << "case " << i;
  }
  // One request per case shows that a failed question is not sent again.
  EXPECT_EQ(server.generate_requests().size(), cases.size());
}

// The reply would take 5 seconds and the limit is 300 ms, so the call has to give up by itself.
TEST_F(ModelRequest, ASlowServerHitsTheTimeLimit) {
  ModelServerConfig config = config_for(server.port());
  config.request_timeout = 300ms;
  ModelClient client(clock, {}, config);
  server.set_generate(Reply::slow(5s, Reply::answer("too late")));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.ollama_chat("hi"), std::nullopt);
  // The lower bound shows that the client did wait, and did not fail at once for some other
  // reason. It sits 50 ms under the limit to allow for timer rounding.
  EXPECT_GE(elapsed_since(start), 250ms);
  EXPECT_LT(elapsed_since(start), 2s);
}

// Nothing listens on the port, so both calls together must finish well before any request limit.
TEST(ModelRequestNoServer, ADownServerAnswersAbsentAtOnce) {
  fakes::FakeClock clock;
  ModelClient client(clock, {}, config_for(fakes::closed_port()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.ollama_chat("hi"), std::nullopt);
  EXPECT_EQ(client.generate("raw prompt", {0.2, 400}), std::nullopt);
  EXPECT_LT(elapsed_since(start), 2s);
}

// stop() has two effects, checked in turn: it wakes a call that is waiting for its reply, and it
// makes later calls return without contacting the server.
TEST_F(ModelRequest, StopEndsARequestInFlightAndRefusesNewOnes) {
  ModelClient client(clock, {}, config_for(server.port()));
  server.set_generate(Reply::slow(10s, Reply::answer("too late")));

  auto answer = std::async(std::launch::async, [&] { return client.ollama_chat("hi"); });
  // Waits until the server has recorded the request. Stopping earlier could test the refusal of a
  // new call instead of the end of a running one.
  ASSERT_TRUE(fakes::wait_until([&] { return server.generate_requests().size() == 1; }));
  std::this_thread::sleep_for(300ms);  // past libcurl's early timers: only a wake-up ends its wait now
  const auto start = std::chrono::steady_clock::now();
  client.stop();
  EXPECT_EQ(answer.get(), std::nullopt);
  EXPECT_LT(elapsed_since(start), 500ms);

  // The server would now answer at once, so a missing answer can only come from the client's
  // refusal. The unchanged count of 1 confirms it.
  server.set_generate(Reply::answer("now"));
  EXPECT_EQ(client.ollama_chat("again"), std::nullopt);
  EXPECT_EQ(server.generate_requests().size(), 1u);
}

// Unlike ollama_chat, generate sends the given prompt as it is: the knowledge source is set but
// must leave no trace.
TEST_F(ModelRequest, GenerateSendsTheCallersPromptAndOptions) {
  ModelSources sources{.knowledge = [] { return Result<std::string>("not used"); }};
  ModelClient client(clock, sources, config_for(server.port()));
  server.set_generate(Reply::answer("Summary."));

  EXPECT_EQ(client.generate("Summarise: 3 files", {0.3, 200}), "Summary.");
  const Json body = Json::parse(server.generate_requests().at(0).body);
  EXPECT_EQ(body["prompt"], "Summarise: 3 files");
  EXPECT_EQ(body["options"].dump(), R"({"temperature":0.3,"num_predict":200})");
}

// Only the word "false", in any letter case, turns the model off. An empty value, "no" or a
// setting that cannot be read leaves it on.
TEST_F(ModelRequest, TheAiSwitchDecidesWhetherAnythingIsSent) {
  struct Case {
    std::optional<std::string> setting;  // absent: the setting cannot be read
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"false", false}, {"FALSE", false}, {"False", false},     {"true", true},
      {"", true},       {"no", true},     {std::nullopt, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new server for each case, so the counts below belong to that case alone.
    LoopbackModelServer fresh;
    ASSERT_TRUE(fresh.listening());
    // The return type is spelled out because the two return statements yield different types,
    // which a lambda cannot deduce.
    ModelSources sources{.ai_enabled = [&]() -> Result<std::string> {
      if (cases[i].setting) return *cases[i].setting;
      return fail("database is locked");
    }};
    ModelClient client(clock, sources, config_for(fresh.port()));

    EXPECT_EQ(client.ollama_chat("hi").has_value(), cases[i].enabled) << "case " << i;
    EXPECT_EQ(client.get_ai_status(), (Json{{"status", cases[i].enabled ? "online" : "disabled"}})) << "case " << i;
    EXPECT_EQ(fresh.generate_requests().size(), cases[i].enabled ? 1u : 0u) << "case " << i;
    // When switched off, even the status call must not probe the server.
    EXPECT_EQ(fresh.tags_requests(), cases[i].enabled ? 1 : 0) << "case " << i;
  }
}

// Same fixture under a second name, so the status tests form a suite of their own.
class ModelStatus : public ModelRequest {};

// An online result is reused up to and including an age of 20 seconds; at 21 seconds the server is
// asked again.
TEST_F(ModelStatus, AnOnlineAnswerIsReusedForTwentySeconds) {
  ModelClient client(clock, {}, config_for(server.port()));
  server.set_tags(Reply::body_of("not even JSON"));  // the probe does not read the body
  // Before the first probe the state is unknown, which is neither true nor false.
  EXPECT_EQ(client.online(), std::nullopt);

  EXPECT_EQ(client.ai_status(), "online");
  EXPECT_EQ(client.online(), true);
  clock.advance(20s);
  EXPECT_EQ(client.ai_status(), "online");
  // Two status calls so far but a single probe, so the second answer came from the first result.
  EXPECT_EQ(server.tags_requests(), 1);

  clock.advance(1s);
  server.set_tags(Reply::body_of("{}", 503));
  EXPECT_EQ(client.ai_status(), "offline");
  EXPECT_EQ(server.tags_requests(), 2);
}

// An offline result is not reused: three calls make three probes although the clock stands still,
// so a server that comes up is seen on the next call.
TEST_F(ModelStatus, AnOfflineServerIsProbedOnEveryCall) {
  ModelClient client(clock, {}, config_for(server.port()));
  server.set_tags(Reply::body_of(R"({"error":"starting"})", 500));
  for (int call = 1; call <= 3; ++call) {
    EXPECT_EQ(client.ai_status(), "offline");
    EXPECT_EQ(server.tags_requests(), call);
  }
  server.set_tags(Reply::body_of("{}"));
  EXPECT_EQ(client.ai_status(), "online");
}

// The probe has a time limit of its own, apart from the one for questions.
TEST_F(ModelStatus, ASlowProbeCountsAsOffline) {
  ModelServerConfig config = config_for(server.port());
  config.probe_timeout = 300ms;
  ModelClient client(clock, {}, config);
  server.set_tags(Reply::slow(5s, Reply::body_of("{}")));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.ai_status(), "offline");
  EXPECT_LT(elapsed_since(start), 2s);
  // A timeout is a known result, so this is false and no longer absent.
  EXPECT_EQ(client.online(), false);
}

// Takes a port that has just been freed, probes it while nothing listens, then starts a server
// there.
TEST(ModelStatusNoServer, AServerStartedLaterIsNoticedOnTheNextCall) {
  fakes::FakeClock clock;
  const int port = fakes::closed_port();
  ModelClient client(clock, {}, config_for(port));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.ai_status(), "offline");
  EXPECT_LT(elapsed_since(start), 4s);

  LoopbackModelServer started(port);
  // Another process may have taken the port in between. That says nothing about the client, so the
  // test is skipped, not failed.
  if (!started.listening()) GTEST_SKIP() << "port " << port << " was taken in the meantime";
  EXPECT_EQ(client.ai_status(), "online");
  EXPECT_EQ(started.tags_requests(), 1);
}

// Four status calls and four questions run at once on one client, and each must get its own
// correct result.
TEST_F(ModelStatus, ConcurrentCallersShareOneClient) {
  ModelClient client(clock, {}, config_for(server.port()));
  // Futures from std::async wait for their thread when destroyed. Declared after the client, they
  // go first, so no thread outlives it.
  std::vector<std::future<std::string>> statuses;
  std::vector<std::future<std::optional<std::string>>> answers;
  for (int i = 0; i < 4; ++i) {
    statuses.push_back(std::async(std::launch::async, [&] { return client.ai_status(); }));
    answers.push_back(std::async(std::launch::async, [&] { return client.ollama_chat("hi"); }));
  }
  for (auto& status : statuses) EXPECT_EQ(status.get(), "online");
  for (auto& answer : answers) EXPECT_EQ(answer.get(), "Your disk is fine.");
  // Each question reaches the server exactly once. The number of probes is left open, since it
  // depends on how the threads interleave.
  EXPECT_EQ(server.generate_requests().size(), 4u);
}

}  // namespace
}  // namespace tavro::assistant
