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
      id_(std::exchange(other.id_, sql::Value())),
      client_(other.client_) {}

LiveStream& LiveStream::operator=(LiveStream&& other) noexcept {
  if (this != &other) {
    kill_live_query_on_drop();
    receiver_ = std::exchange(other.receiver_, std::nullopt);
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
  // Told once for each run of notifications dropped while nobody read.
  if (receiver_->take_dropped() > 0) return std::unexpected(rt::Status::Dropped);
  return receiver_->recv(cancel);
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
