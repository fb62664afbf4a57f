/*
 * Keeps pending work in a map under its token; both ways of issuing go through one insert, and
 * both ways of taking remove the entry under the same lock. The work is run by the caller after
 * the lock is released, so an action may itself issue or take tokens.
 */
#include "app/confirmations.h"

namespace tavro::app {

std::string PendingConfirmations::insert(std::string token, std::string owner, PendingEntry entry) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(token, Slot{std::move(owner), std::move(entry)});
  return token;
}

std::string PendingConfirmations::issue_short(DeferredAction action, std::string owner) {
  return insert(random_.uuid4_hex12(), std::move(owner), std::move(action));
}

std::string PendingConfirmations::issue_uuid(CacheCleanEntry entry) {
  return insert(random_.uuid4(), "clean_browser_cache", std::move(entry));
}

std::optional<PendingEntry> PendingConfirmations::take(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto node = entries_.extract(token);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped().entry);
}

std::optional<PendingEntry> PendingConfirmations::take_own(const std::string& token, std::string_view owner) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(token);
  if (it == entries_.end() || it->second.owner != owner) return std::nullopt;
  // Moved out before the erase, which destroys the slot that `it` points to.
  PendingEntry entry = std::move(it->second.entry);
  entries_.erase(it);
  return entry;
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
