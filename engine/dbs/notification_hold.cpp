#include "engine/dbs/notification_hold.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "engine/cnf/value_budget.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/value_ops/built_size.h"

namespace tolvane::dbs {

std::size_t NotificationHold::IdHash::operator()(const sql::Uuid& id) const noexcept {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, id.bytes.data(), 8);
  std::memcpy(&b, id.bytes.data() + 8, 8);
  return static_cast<std::size_t>(a ^ (b * 0x9e3779b97f4a7c15ULL));
}

NotificationHold::NotificationHold(std::size_t bound, std::uint64_t query_bytes, std::uint64_t session_bytes)
    : bound_(bound == 0 ? 1 : bound), query_bytes_(query_bytes), session_bytes_(session_bytes) {}

std::uint64_t NotificationHold::query_bytes_bound() { return std::max<std::uint64_t>(1, cnf::value_budget() / 4); }
std::uint64_t NotificationHold::session_bytes_bound() { return std::max<std::uint64_t>(1, cnf::value_budget() / 2); }

void NotificationHold::add(Notification n, std::string_view session) {
  // Measured up to the bound (a walk of no more than that), then copied outside the writer's
  // account; the writer's own value is released in it when `n` goes.
  const std::uint64_t limit = std::min(query_bytes_, std::numeric_limits<std::uint64_t>::max() - 1);
  const std::uint64_t bytes = sql::held_size_up_to(n.result, limit);
  Held held;
  bool copied = false;
  if (bytes <= query_bytes_) {
    try {
      const rt::OutsideAccount outside;
      held.notification = Notification(n.id, n.action, sql::Value(n.result));
      held.notification.dropped_before = n.dropped_before;
      held.notification.missed = n.missed;
      held.session = std::string(session);
      copied = true;
    } catch (const std::bad_alloc&) {
      const rt::OutsideAccount outside;
      held = Held();
    }
  }
  held.bytes = bytes;
  std::lock_guard g(mu_);
  if (copied) {
    try {
      // The hold's entries are charged to the writer but never refused it: what a reader is owed
      // is not lost to the writer's budget.
      const rt::WithoutRefusal unrefused;
      keep(std::move(held));
      return;
    } catch (const std::bad_alloc&) {
      // The hold's own entries could not be made: a drop like any other, never the writer's failure.
    }
  }
  // Its live query's next notification kept tells the reader.
  try {
    const rt::WithoutRefusal unrefused;
    dropped_unheld_[n.id] += n.dropped_before + 1;
  } catch (const std::bad_alloc&) {
    // Not even the count could be kept: the reader is not told of this one.
  }
}

void NotificationHold::keep(Held held) {
  const sql::Uuid id = held.notification.id;
  // Every entry that may allocate is made first: a refusal leaves the hold as it was.
  const std::string session = held.session;
  std::uint64_t& query_bytes = query_held_bytes_[id];
  std::uint64_t& session_bytes = session_held_bytes_[held.session];
  auto [it, made] = by_query_.try_emplace(id);
  std::deque<Held>& waiting = it->second;
  const std::uint64_t seq = next_seq_;
  const std::uint64_t bytes = held.bytes;
  held.seq = seq;
  if (auto p = dropped_unheld_.find(id); p != dropped_unheld_.end()) held.notification.dropped_before += p->second;
  try {
    waiting.push_back(std::move(held));
    try {
      order_.push_back(Place{id, seq});
    } catch (...) {
      const rt::OutsideAccount outside;
      waiting.pop_back();
      throw;
    }
  } catch (...) {
    if (made) by_query_.erase(it);
    throw;
  }
  dropped_unheld_.erase(id);
  ++next_seq_;
  ++held_;
  query_bytes += bytes;
  session_bytes += bytes;
  // Kept: the drops that follow are charged but never refused, so no refusal can leave the hold
  // counting a notification both kept and dropped.
  const rt::WithoutRefusal unrefused;
  while (waiting.size() > bound_ || (query_bytes > query_bytes_ && waiting.size() > 1)) drop_oldest(waiting);
  while (session_bytes > session_bytes_) {
    // The session's oldest is the first of one of its live queries.
    std::deque<Held>* oldest = nullptr;
    for (auto& [query, held_of] : by_query_) {
      if (held_of.empty() || held_of.front().session != session) continue;
      if (oldest == nullptr || held_of.front().seq < oldest->front().seq) oldest = &held_of;
    }
    if (oldest == nullptr) break;
    drop_oldest(*oldest);
  }
  if (auto left = by_query_.find(id); left != by_query_.end() && left->second.empty()) by_query_.erase(left);
}

void NotificationHold::drop_oldest(std::deque<Held>& waiting) {
  const sql::Uuid id = waiting.front().notification.id;
  const std::uint64_t went = waiting.front().notification.dropped_before + 1;
  const std::uint64_t bytes = waiting.front().bytes;
  const std::string& session = waiting.front().session;
  if (auto q = query_held_bytes_.find(id); q != query_held_bytes_.end()) q->second -= std::min(q->second, bytes);
  if (auto s = session_held_bytes_.find(session); s != session_held_bytes_.end()) s->second -= std::min(s->second, bytes);
  {
    // Copied outside the writer's account, released outside it.
    const rt::OutsideAccount outside;
    waiting.pop_front();
  }
  if (!waiting.empty()) {
    waiting.front().notification.dropped_before += went;
  } else {
    dropped_unheld_[id] += went;
  }
  --held_;
  ++stale_;
  forget_stale_places();
}

std::optional<NotificationHold::Held> NotificationHold::take_oldest_held() {
  while (!order_.empty()) {
    const Place place = order_.front();
    order_.pop_front();
    if (!holds(place)) {
      --stale_;
      continue;
    }
    auto it = by_query_.find(place.live_query);
    std::optional<Held> taken(std::move(it->second.front()));
    it->second.pop_front();
    if (it->second.empty()) by_query_.erase(it);
    if (auto q = query_held_bytes_.find(place.live_query); q != query_held_bytes_.end()) {
      q->second -= std::min(q->second, taken->bytes);
    }
    if (auto s = session_held_bytes_.find(taken->session); s != session_held_bytes_.end()) {
      s->second -= std::min(s->second, taken->bytes);
    }
    --held_;
    return taken;
  }
  return std::nullopt;
}

std::optional<Notification> NotificationHold::take_oldest() {
  std::lock_guard g(mu_);
  std::optional<Held> taken = take_oldest_held();
  if (!taken) return std::nullopt;
  return std::move(taken->notification);
}

void NotificationHold::move_into(NotificationHold& into) {
  for (;;) {
    std::optional<Held> taken;
    {
      std::lock_guard g(mu_);
      taken = take_oldest_held();
    }
    if (!taken) break;
    std::lock_guard g(into.mu_);
    const rt::WithoutRefusal unrefused;  // as in add
    if (taken->bytes > into.query_bytes_) {
      into.dropped_unheld_[taken->notification.id] += taken->notification.dropped_before + 1;
      const rt::OutsideAccount outside;
      taken.reset();
      continue;
    }
    into.keep(std::move(*taken));
  }
  // Drops this hold's pending counts into the other, so that no reader misses being told.
  std::lock_guard g(mu_);
  std::lock_guard h(into.mu_);
  const rt::WithoutRefusal unrefused;
  for (const auto& [id, count] : dropped_unheld_) into.dropped_unheld_[id] += count;
  dropped_unheld_.clear();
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

std::uint64_t NotificationHold::bytes_of(const sql::Uuid& live_query) const {
  std::lock_guard g(mu_);
  auto it = query_held_bytes_.find(live_query);
  return it == query_held_bytes_.end() ? 0 : it->second;
}

std::uint64_t NotificationHold::bytes_of_session(std::string_view session) const {
  std::lock_guard g(mu_);
  auto it = session_held_bytes_.find(std::string(session));
  return it == session_held_bytes_.end() ? 0 : it->second;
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
