/*
 * Runs ModelStartup against a loopback model server and checks its background work: a probe of the
 * server, the preload hooks and a warm-up request to the model. The work begins with
 * start_after_window(), after real delays that each test sets. Two of the tests destroy the object
 * early and time it, since quitting must not wait for a delay or a slow reply.
 */
#include "assistant/model_client_startup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "assistant/loopback_model_server.h"
#include "base/json.h"
#include "fakes/fake_platform.h"

namespace tavro::assistant {
namespace {

using namespace std::chrono_literals;
using fakes::LoopbackModelServer;
using Reply = LoopbackModelServer::Reply;

// Supplies the server and a log that hooks write from background threads. Being members, they
// outlive the client and startup objects that each test creates locally.
class ModelStartupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.listening()); }
  ModelServerConfig config() const {
    ModelServerConfig c;
    c.port = server.port();
    return c;
  }
  // Returns a copy made under the lock, so a hook can add to the log while the test compares.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex);
    return log;
  }
  void note(std::string event) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(event));
  }

  fakes::FakeClock clock;
  LoopbackModelServer server;
  std::mutex mutex;
  std::vector<std::string> log;
};

// Follows a whole start: one probe, both hooks in order even though the first throws, then one
// warm-up request.
TEST_F(ModelStartupTest, ProbesThenFillsCachesThenWarmsTheModel) {
  ModelClient client(clock, {.knowledge = [] { return Result<std::string>("KB"); }}, config());
  WarmUpHooks hooks{
      .preload_hardware =
          [&](std::stop_token) {
            // Noting the request count here proves the order: 0 means that the hook ran before the
            // warm-up request went out.
            note("hardware, requests so far " + std::to_string(server.generate_requests().size()));
            throw std::runtime_error("no hardware query today");  // must not stop the rest
          },
      .preload_game_specs = [&](std::stop_token) { note("game specs"); },
  };
  ModelStartup startup(client, hooks, {.first_probe = 20ms, .warm_up = 80ms});
  startup.start_after_window();
  startup.start_after_window();  // a second call starts nothing more

  // The probe and the warm-up run on threads of their own: wait for both, in whatever order a
  // loaded machine runs them.
  ASSERT_TRUE(fakes::wait_until([&] { return server.generate_requests().size() == 1 && client.online().has_value(); }));
  EXPECT_EQ(client.online(), true);
  EXPECT_EQ(server.tags_requests(), 1);
  EXPECT_EQ(events(), (std::vector<std::string>{"hardware, requests so far 0", "game specs"}));
  const Json body = Json::parse(server.generate_requests()[0].body);
  // The warm-up goes through the normal chat prompt, with the real knowledge text, "warmup" as the
  // state and "ok" as the message.
  EXPECT_EQ(body["prompt"], build_chat_prompt("KB", "", "warmup", {}, "ok"));
}

// With delays of 10 seconds, nothing may have run after 100 ms, and destruction must cut the waits
// short.
TEST_F(ModelStartupTest, NothingHappensBeforeTheDelaysAndQuitDoesNotWaitForThem) {
  ModelClient client(clock, {}, config());
  // Atomic because the hook would set it from another thread, and declared before startup so that
  // it outlives it.
  std::atomic<bool> hook_ran{false};
  auto startup =
      std::make_unique<ModelStartup>(client, WarmUpHooks{.preload_hardware = [&](std::stop_token) { hook_ran = true; }},
                                     StartupDelays{.first_probe = 10s, .warm_up = 10s});
  startup->start_after_window();
  std::this_thread::sleep_for(100ms);

  const auto start = std::chrono::steady_clock::now();
  startup.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_FALSE(hook_ran);
  EXPECT_EQ(server.tags_requests(), 0);
  EXPECT_TRUE(server.generate_requests().empty());
  EXPECT_EQ(client.online(), std::nullopt);
}

// Both requests are in flight, with replies held for 20 seconds, when the object goes away.
TEST_F(ModelStartupTest, QuitEndsAWarmUpStuckOnASlowServer) {
  ModelClient client(clock, {}, config());  // the full 30-second limit
  server.set_generate(Reply::slow(20s, Reply::answer("late")));
  server.set_tags(Reply::slow(20s, Reply::body_of("{}")));
  auto startup = std::make_unique<ModelStartup>(client, WarmUpHooks{}, StartupDelays{0ms, 0ms});
  startup->start_after_window();
  // The server counts a request before it holds back the reply, so these counts show that both
  // calls are now waiting.
  ASSERT_TRUE(fakes::wait_until([&] { return server.generate_requests().size() == 1 && server.tags_requests() == 1; }));
  std::this_thread::sleep_for(300ms);  // past libcurl's early timers: only a wake-up ends its wait now

  const auto start = std::chrono::steady_clock::now();
  startup.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

}  // namespace
}  // namespace tavro::assistant
