#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "platform/random.h"

namespace tavro::app {

// The work a token stands for, with everything it acts on fixed when the token was issued.
using DeferredAction = std::function<Json()>;

// A browser-cache token: redeemed only by the cache cleaner's own second call.
struct CacheCleanEntry {
  std::string kind = "clean_cache";
  std::string browser;
  std::vector<std::string> paths;
};

using PendingEntry = std::variant<DeferredAction, CacheCleanEntry>;

// Tokens waiting for the user's answer. Inserting and taking are guarded by one lock and taking
// is one step, so a token is redeemed at most once even when two calls race. Tokens never
// expire; the map lives in memory only, so a restart forgets every token.
//
// Each token remembers the method that issued it: a method's own second call takes only its own
// tokens (`take_own`), so a token handed to the wrong method is neither run nor spent there.
// `confirm_action` takes any (`take`).
class PendingConfirmations {
 public:
  explicit PendingConfirmations(platform::Random& random) : random_(random) {}

  // 12 hexadecimal digits of a fresh version-4 UUID; `owner` is the issuing method's name.
  std::string issue_short(DeferredAction action, std::string owner = {});
  // A whole version-4 UUID (the browser-cache form), owned by "clean_browser_cache".
  std::string issue_uuid(CacheCleanEntry entry);

  std::optional<PendingEntry> take(const std::string& token);
  // The entry when `owner` issued it; a token of another method stays in the map.
  std::optional<PendingEntry> take_own(const std::string& token, std::string_view owner);
  bool contains(const std::string& token) const;
  size_t size() const;

 private:
  struct Slot {
    std::string owner;
    PendingEntry entry;
  };
  std::string insert(std::string token, std::string owner, PendingEntry entry);
  platform::Random& random_;
  mutable std::mutex mutex_;
  std::map<std::string, Slot> entries_;
};

}  // namespace tavro::app
