// NotificationHold: notifications on their way to their readers, kept in the order they came, at
// most `bound` of one live query. Past the bound the oldest of that live query goes, as it does in
// the reader's own stream, and the count of what went rides on the next one that query keeps
// (Notification::dropped_before), so that its reader is told.
//
//   NotificationHold hold(cnf::live_query_notifications_held());
//   hold.add(std::move(n));
//   while (auto next = hold.take_oldest()) deliver(std::move(*next));
//
// A writable transaction holds what its statements notify until it ends, and a request holds
// what its committed transactions notified until it hands them on (dbs/executor.h): one request
// of many writes keeps no more of one live query than its reader may have waiting.
//
// Memory refused while a notification is added leaves the hold as it was.
// Threads: every member locks; one hold may be filled from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "engine/dbs/notification.h"

namespace tolvane::dbs {

class NotificationHold {
 public:
  // A bound of 0 is taken as 1.
  explicit NotificationHold(std::size_t bound);
  NotificationHold(const NotificationHold&) = delete;
  NotificationHold& operator=(const NotificationHold&) = delete;

  // Keeps `n` behind everything held; the oldest of its live query goes when that passes the bound.
  void add(Notification n);
  // The oldest notification held, taken out; nothing when none is.
  std::optional<Notification> take_oldest();

  bool empty() const;
  // How many are held, in all and of one live query.
  std::size_t size() const;
  std::size_t size_of(const sql::Uuid& live_query) const;

 private:
  struct Held {
    std::uint64_t seq = 0;
    Notification notification;
  };
  // Where a notification stands in the order of arrival; stale once its notification was dropped.
  struct Place {
    sql::Uuid live_query;
    std::uint64_t seq = 0;
  };
  struct IdHash {
    std::size_t operator()(const sql::Uuid& id) const noexcept;
  };

  bool holds(const Place& place) const;
  // Forgets the places of dropped notifications once they outnumber the held ones.
  void forget_stale_places();

  mutable std::mutex mu_;
  std::size_t bound_;
  std::uint64_t next_seq_ = 0;
  std::size_t held_ = 0;
  std::size_t stale_ = 0;
  std::unordered_map<sql::Uuid, std::deque<Held>, IdHash> by_query_;
  std::deque<Place> order_;
};

}  // namespace tolvane::dbs
