/*
 * Claims a name in a temporary folder, sends requests to whoever holds it and checks the answer or
 * failure each later start gets. The role in a claim tells its outcome: first holder, second
 * start, or unguarded when the claim itself fails. Inbox plays the holder's side, and its mutex
 * and condition variable let the receiver run on another thread while the test waits. A claim held
 * in a local variable keeps the name until its scope ends, so later starts have to call while it
 * is alive.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "fakes/temp_dir.h"

namespace tavro::platform {
namespace {

// The receiver captures this, so an Inbox has to outlive the claim that was given it; the tests
// declare it first, so it is destroyed last.
struct Inbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> requests;

  auto receiver() {
    return [this](const std::string& r) {
      std::lock_guard lock(mutex);
      requests.push_back(r);
      arrived.notify_all();
      return std::string("got ") + r;
    };
  }
  // The count is checked before sleeping, so requests that came in earlier are seen too. After
  // five seconds it returns false instead of hanging.
  bool wait_for(size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(5), [&] { return requests.size() >= count; });
  }
};

TEST(SingleInstance, TheFirstClaimHoldsTheLockAndLaterStartsReachIt) {
  fakes::TempDir dir;
  Inbox inbox;
  InstanceClaim first = claim_instance(dir.path(), "Test", inbox.receiver());
  ASSERT_EQ(first.role, InstanceRole::kFirst) << first.error;

  InstanceClaim second = claim_instance(dir.path(), "Test", [](const std::string&) { return std::string(); });
  EXPECT_EQ(second.role, InstanceRole::kSecond);
  EXPECT_EQ(second.guard, nullptr);
  EXPECT_TRUE(send_to_first_instance(dir.path(), "Test", "show"));
  // Only the first line is delivered, with the blanks around it cut, so the inbox ends up with
  // "show" twice.
  EXPECT_TRUE(send_to_first_instance(dir.path(), "Test", "  show \n trailing"));
  ASSERT_TRUE(inbox.wait_for(2));
  EXPECT_EQ(inbox.requests, (std::vector<std::string>{"show", "show"}));
}

TEST(SingleInstance, ALockAndSocketLeftBehindDoNotBlockTheNextStart) {
  fakes::TempDir dir;
  {
    InstanceClaim earlier = claim_instance(dir.path(), "Test", [](const std::string&) { return std::string(); });
    ASSERT_EQ(earlier.role, InstanceRole::kFirst);
  }
  // What a crash leaves: the lock file (no longer locked) and a socket file nobody listens on.
  std::ofstream(dir / "Test.sock") << "stale";
  Inbox inbox;
  InstanceClaim next = claim_instance(dir.path(), "Test", inbox.receiver());
  ASSERT_EQ(next.role, InstanceRole::kFirst) << next.error;
  EXPECT_TRUE(send_to_first_instance(dir.path(), "Test", "show"));
  EXPECT_TRUE(inbox.wait_for(1));
}

TEST(SingleInstance, AFailingMechanismLetsTheProcessRunUnguarded) {
  fakes::TempDir dir;
  // A plain file used as the folder makes the claim fail even for root, whom permissions would not
  // stop.
  std::ofstream(dir / "not-a-folder") << "x";
  InstanceClaim claim = claim_instance(dir / "not-a-folder", "Test", [](const std::string&) { return std::string(); });
  EXPECT_EQ(claim.role, InstanceRole::kUnguarded);
  EXPECT_FALSE(claim.error.empty());
  EXPECT_FALSE(send_to_first_instance(dir.path(), "Nobody", "show"));
}

TEST(SingleInstance, ALaterStartGetsTheAnswerOrTheReasonItGotNone) {
  fakes::TempDir dir;
  Inbox inbox;
  InstanceClaim first = claim_instance(dir.path(), "Test", inbox.receiver());
  ASSERT_EQ(first.role, InstanceRole::kFirst) << first.error;
  const auto answer = ask_first_instance(dir.path(), "Test", "show");
  ASSERT_TRUE(answer) << answer.error().message;
  // The prefix is added by the receiver, which shows that the answer came from the holder.
  EXPECT_EQ(*answer, "got show");

  // The lock is held but the socket is gone: the later start learns why it got no answer.
  std::filesystem::remove(dir / "Test.sock");
  const auto lost = ask_first_instance(dir.path(), "Test", "show");
  ASSERT_FALSE(lost);
  EXPECT_NE(lost.error().message.find("Test.sock"), std::string::npos) << lost.error().message;
}

}  // namespace
}  // namespace tavro::platform
