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
// What is held is bounded in bytes too (the held size of each notification's value, as
// sql::held_size_up_to counts it): at most `query_bytes` for one live query and `session_bytes`
// for the live queries of one reading session (told by its id); past either the oldest of that
// live query, or of that session, goes as past the count, and a notification larger than
// `query_bytes` on its own is dropped at once (its live query's next one tells it). A held
// notification is another session's, not the writer's: its value is copied outside the writing
// statement's memory account and released outside it, so the writer is never charged or refused
// for what others are told; the hold's own entries are charged to the writer but never refused
// it, so a refusal of the writer's budget never loses what a reader is owed. A copy that cannot be
// made (the system out of memory) is a drop, not a failure.
// Threads: every member locks; one hold may be filled from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/dbs/notification.h"

namespace tolvane::dbs {

class NotificationHold {
 public:
  // A bound of 0 is taken as 1.
  explicit NotificationHold(std::size_t bound, std::uint64_t query_bytes = kUnbounded,
                            std::uint64_t session_bytes = kUnbounded);
  NotificationHold(const NotificationHold&) = delete;
  NotificationHold& operator=(const NotificationHold&) = delete;

  static constexpr std::uint64_t kUnbounded = UINT64_MAX;
  // The byte bounds of the holds of a query and its transactions: a quarter of the value budget
  // for one live query, half of it for one reading session.
  static std::uint64_t query_bytes_bound();
  static std::uint64_t session_bytes_bound();

  // Keeps `n` (for a live query of the reading session `session`) behind everything held; the
  // oldest of its live query or session goes when that passes a bound.
  void add(Notification n, std::string_view session = {});
  // The oldest notification held, taken out; nothing when none is.
  std::optional<Notification> take_oldest();
  // Everything held moved behind what `into` holds, oldest first, under its bounds.
  void move_into(NotificationHold& into);

  bool empty() const;
  // How many are held, in all and of one live query.
  std::size_t size() const;
  std::size_t size_of(const sql::Uuid& live_query) const;
  // The bytes held of one live query and of one session.
  std::uint64_t bytes_of(const sql::Uuid& live_query) const;
  std::uint64_t bytes_of_session(std::string_view session) const;

 private:
  struct Held {
    std::uint64_t seq = 0;
    Notification notification;
    std::uint64_t bytes = 0;
    std::string session;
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
  // Keeps a notification whose value is already outside any account (under the lock).
  void keep(Held held);
  // Drops the oldest of `waiting`'s live query (under the lock), released outside any account.
  void drop_oldest(std::deque<Held>& waiting);
  // Takes the oldest out with its size and session (under the lock).
  std::optional<Held> take_oldest_held();

  mutable std::mutex mu_;
  std::size_t bound_;
  std::uint64_t next_seq_ = 0;
  std::size_t held_ = 0;
  std::size_t stale_ = 0;
  std::uint64_t query_bytes_;
  std::uint64_t session_bytes_;
  std::unordered_map<sql::Uuid, std::deque<Held>, IdHash> by_query_;
  std::unordered_map<sql::Uuid, std::uint64_t, IdHash> query_held_bytes_;
  std::unordered_map<sql::Uuid, std::uint64_t, IdHash> dropped_unheld_;  // dropped with none held after
  std::unordered_map<std::string, std::uint64_t> session_held_bytes_;
  std::deque<Place> order_;
};

}  // namespace tolvane::dbs
