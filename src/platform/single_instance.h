#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tavro::platform {

// One running instance per user. The first start holds a lock and listens on a socket beside
// it; a later start finds the lock held and hands its request ("show") to the first. The lock
// dies with its process, so a crash never blocks the next start, and a socket left behind is
// replaced by the next owner.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
};

enum class InstanceRole {
  kFirst,      // we hold the lock and listen
  kSecond,     // another instance holds it
  kUnguarded,  // the mechanism failed: run as if we were the only instance
};

struct InstanceClaim {
  InstanceRole role = InstanceRole::kUnguarded;
  std::unique_ptr<InstanceGuard> guard;  // kFirst: keep it for the life of the process
  std::string error;                     // kUnguarded: why
};

// on_request runs on a listener thread for every request a later start sends; requests come
// only from processes of the same user.
InstanceClaim claim_instance(const std::filesystem::path& dir, const std::string& name,
                             std::function<void(const std::string& request)> on_request);

// Sends a request to the instance that holds the lock; false when none answered.
bool send_to_first_instance(const std::filesystem::path& dir, const std::string& name, const std::string& request);

}  // namespace tavro::platform
