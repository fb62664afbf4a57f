#include "app/confirmations.h"

namespace tavro::app {

std::string PendingConfirmations::insert(std::string token, PendingEntry entry) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(token, std::move(entry));
  return token;
}

std::string PendingConfirmations::issue_short(DeferredAction action) {
  return insert(random_.uuid4_hex12(), std::move(action));
}

std::string PendingConfirmations::issue_uuid(CacheCleanEntry entry) {
  return insert(random_.uuid4(), std::move(entry));
}

std::optional<PendingEntry> PendingConfirmations::take(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto node = entries_.extract(token);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
}

bool PendingConfirmations::contains(const std::string& token) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(token);
}

size_t PendingConfirmations::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tavro::app
