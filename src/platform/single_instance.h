#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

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
// only from processes of the same user. What it returns (one line) goes back to the sender.
using InstanceRequestHandler = std::function<std::string(const std::string& request)>;
InstanceClaim claim_instance(const std::filesystem::path& dir, const std::string& name,
                             InstanceRequestHandler on_request);

// Sends a request to the instance that holds the lock and returns its answer line. Only an
// instance of the same user is believed (its peer credentials are checked), since the answer
// may carry a secret such as browser mode's address with its token. Fails with the reason when
// no instance could be reached or it did not answer.
Result<std::string> ask_first_instance(const std::filesystem::path& dir, const std::string& name,
                                       const std::string& request);

// The same when the answer does not matter; false when none answered.
bool send_to_first_instance(const std::filesystem::path& dir, const std::string& name, const std::string& request);

}  // namespace tavro::platform
