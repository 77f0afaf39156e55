#include "engine/dbs/notification_hold.h"

#include <cstring>
#include <utility>

namespace tolvane::dbs {

std::size_t NotificationHold::IdHash::operator()(const sql::Uuid& id) const noexcept {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, id.bytes.data(), 8);
  std::memcpy(&b, id.bytes.data() + 8, 8);
  return static_cast<std::size_t>(a ^ (b * 0x9e3779b97f4a7c15ULL));
}

NotificationHold::NotificationHold(std::size_t bound) : bound_(bound == 0 ? 1 : bound) {}

void NotificationHold::add(Notification n) {
  std::optional<Notification> dropped;  // released after the lock is given back
  {
    std::lock_guard g(mu_);
    const sql::Uuid id = n.id;
    const std::uint64_t seq = next_seq_;
    auto [it, made] = by_query_.try_emplace(id);
    std::deque<Held>& waiting = it->second;
    try {
      waiting.push_back(Held{seq, std::move(n)});
      try {
        order_.push_back(Place{id, seq});
      } catch (...) {
        waiting.pop_back();
        throw;
      }
    } catch (...) {
      if (made) by_query_.erase(it);
      throw;
    }
    ++next_seq_;
    ++held_;
    if (waiting.size() > bound_) {
      dropped.emplace(std::move(waiting.front().notification));
      waiting.pop_front();
      waiting.front().notification.dropped_before += dropped->dropped_before + 1;
      --held_;
      ++stale_;
      forget_stale_places();
    }
  }
}

std::optional<Notification> NotificationHold::take_oldest() {
  std::lock_guard g(mu_);
  while (!order_.empty()) {
    const Place place = order_.front();
    order_.pop_front();
    if (!holds(place)) {
      --stale_;
      continue;
    }
    auto it = by_query_.find(place.live_query);
    std::optional<Notification> taken(std::move(it->second.front().notification));
    it->second.pop_front();
    if (it->second.empty()) by_query_.erase(it);
    --held_;
    return taken;
  }
  return std::nullopt;
}

bool NotificationHold::empty() const {
  std::lock_guard g(mu_);
  return held_ == 0;
}

std::size_t NotificationHold::size() const {
  std::lock_guard g(mu_);
  return held_;
}

std::size_t NotificationHold::size_of(const sql::Uuid& live_query) const {
  std::lock_guard g(mu_);
  auto it = by_query_.find(live_query);
  return it == by_query_.end() ? 0 : it->second.size();
}

// A live query's notifications are dropped oldest first, so a place still stands for a held one
// exactly when it is not older than the first its live query holds.
bool NotificationHold::holds(const Place& place) const {
  auto it = by_query_.find(place.live_query);
  return it != by_query_.end() && !it->second.empty() && it->second.front().seq <= place.seq;
}

void NotificationHold::forget_stale_places() {
  if (stale_ <= held_) return;
  try {
    std::deque<Place> kept;
    for (const Place& place : order_) {
      if (holds(place)) kept.push_back(place);
    }
    order_ = std::move(kept);
    stale_ = 0;
  } catch (const std::bad_alloc&) {
    // The stale places stay until a later drop tries again: taking skips them.
  }
}

}  // namespace tolvane::dbs
