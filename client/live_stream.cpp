#include "client/live_stream.h"

#include <utility>
#include <vector>

#include "client/connection.h"
#include "client/request.h"
#include "engine/rt/task.h"

namespace tolvane::client {

LiveStream::LiveStream(sql::Value id, DbClient client, std::optional<dbs::NotificationReceiver> receiver)
    : receiver_(std::move(receiver)), id_(std::move(id)), client_(std::move(client)) {}

LiveStream::LiveStream(LiveStream&& other) noexcept
    : receiver_(std::exchange(other.receiver_, std::nullopt)),
      after_drop_(std::exchange(other.after_drop_, std::nullopt)),
      told_drop_(std::exchange(other.told_drop_, false)),
      id_(std::exchange(other.id_, sql::Value())),
      client_(other.client_) {}

LiveStream& LiveStream::operator=(LiveStream&& other) noexcept {
  if (this != &other) {
    kill_live_query_on_drop();
    receiver_ = std::exchange(other.receiver_, std::nullopt);
    after_drop_ = std::exchange(other.after_drop_, std::nullopt);
    told_drop_ = std::exchange(other.told_drop_, false);
    id_ = std::exchange(other.id_, sql::Value());
    client_ = other.client_;
  }
  return *this;
}

LiveStream::~LiveStream() { kill_live_query_on_drop(); }

bool LiveStream::owns_live_query() const {
  return receiver_.has_value() && !std::holds_alternative<sql::Value::None>(id_.variant());
}

std::expected<dbs::Notification, rt::Status> LiveStream::next(const rt::Cancellation& cancel) {
  if (!receiver_) return std::unexpected(rt::Status::Closed);
  if (after_drop_) {
    dbs::Notification n = std::move(*after_drop_);
    after_drop_.reset();
    told_drop_ = false;
    return n;
  }
  // Told once for each run of notifications dropped while nobody read: the oldest waiting in
  // the stream, or those held on their way to it while a request ran, which the next kept counts.
  if (receiver_->take_dropped() > 0) {
    told_drop_ = true;
    return std::unexpected(rt::Status::Dropped);
  }
  auto n = receiver_->recv(cancel);
  if (!n) return n;
  // A change its live query could not be judged for is told as a drop (with those dropped before
  // it), and nothing comes after it: what is dropped later is another run, told again.
  if (n->missed) {
    told_drop_ = false;
    return std::unexpected(rt::Status::Dropped);
  }
  const bool dropped_before = std::exchange(n->dropped_before, 0) > 0;
  if (dropped_before && !told_drop_) {
    // Told first; the notification comes at the next call.
    after_drop_ = std::move(*n);
    told_drop_ = true;
    return std::unexpected(rt::Status::Dropped);
  }
  told_drop_ = false;
  return n;
}

void LiveStream::kill_live_query_on_drop() noexcept {
  if (!owns_live_query()) return;
  sql::Value id = std::exchange(id_, sql::Value());
  std::shared_ptr<RouterCell> router = client_.router;
  try {
    rt::spawn_detached([id = std::move(id), router = std::move(router)]() mutable {
      kill_live_query_task(std::move(id), std::move(router));
    });
  } catch (...) {
    // No thread for the task: the router kills the live query once it finds the stream gone.
  }
}

void kill_live_query_task(sql::Value id, std::shared_ptr<RouterCell> router) {
  if (!router || router->get() == nullptr) return;
  std::vector<sql::Value> values;
  values.push_back(std::move(id));
  AnyEngineConnection conn{RequestMethod::Kill};
  (void)router_execute_unit(conn, *router->get(), request_params_new(std::move(values)));
}

}  // namespace tolvane::client
