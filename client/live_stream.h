// LiveStream: the client's handle on one live query of the engine: the live query's id, a copy of
// the client handle, and the receiving end of the channel on which the router delivers that live
// query's notifications.
//
//   DbResult<QueryResponse> r = query(db, "LIVE SELECT * FROM cam_a");
//   auto& stream = std::get<std::shared_ptr<LiveStream>>(r->live_queries.at(0));
//   auto n = stream->next();   // the next notification, or Closed once the router stops sending,
//                              // or Dropped once after notifications were dropped unread,
//                              // or for a change this live query could not be judged for
//
// A stream that owns its live query (an id and a receiver) kills it when it is released: a
// detached task sends one Kill request through the client's router and discards the outcome. The
// release itself never waits and never throws; without a router (a client that never connected)
// the task sends nothing. Moving a stream hands the live query over: the moved-from stream owns
// nothing. Threads: one owner at a time; the kill task runs on its own thread.
#pragma once

#include <expected>
#include <memory>
#include <optional>

#include "client/db_client.h"
#include "engine/dbs/notification.h"
#include "engine/rt/cancel.h"
#include "engine/sql/value/value.h"

namespace tolvane::client {

class LiveStream {
 public:
  LiveStream(sql::Value id, DbClient client, std::optional<dbs::NotificationReceiver> receiver);
  LiveStream(LiveStream&& other) noexcept;
  LiveStream& operator=(LiveStream&& other) noexcept;
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;
  ~LiveStream();

  const sql::Value& id() const { return id_; }
  bool owns_live_query() const;
  // Waits for the live query's next notification; Closed once nothing more can come. Dropped,
  // once, when notifications were dropped unread since the last call (at most
  // cnf::live_query_notifications_held() wait, in the stream and on their way to it while a
  // request runs; the oldest go first): the next call goes on with the oldest kept. Dropped as
  // well for a change the engine could not judge for this live query (Notification::missed).
  std::expected<dbs::Notification, rt::Status> next(const rt::Cancellation& cancel = {});

 private:
  // Hands the id to a detached kill task when the stream owns its live query; leaves it inert.
  void kill_live_query_on_drop() noexcept;

  std::optional<dbs::NotificationReceiver> receiver_;
  // Received just after a run of drops that the last call told of: the next call's answer.
  std::optional<dbs::Notification> after_drop_;
  // The last call told of dropped notifications: the run is not told again by the next kept.
  bool told_drop_ = false;
  sql::Value id_;
  DbClient client_;
};

// The kill task's body: one Kill request for `id` through the router in the cell, if there is
// one; every outcome is discarded.
void kill_live_query_task(sql::Value id, std::shared_ptr<RouterCell> router);

}  // namespace tolvane::client
