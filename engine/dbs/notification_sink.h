// NotificationSink: where the live-query step puts the notifications it finds. A writable
// transaction's statements put theirs in the transaction's hold, which the executor hands on when
// the transaction commits (dbs/executor.h); the live-query agent, which judges committed changes,
// sends straight into a channel of its own.
//
// Copies share what they put into: every copy of a channel's sink is one more sender of it.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/dbs/notification.h"
#include "engine/dbs/notification_hold.h"

namespace tolvane::dbs {

class NotificationSink {
 public:
  NotificationSink(NotificationSender channel) : to_(std::move(channel)) {}  // NOLINT: a channel is a sink
  explicit NotificationSink(std::shared_ptr<NotificationHold> hold) : to_(std::move(hold)) {}

  // Holds or sends `n` (a bounded channel's send waits for room); false once the channel has
  // closed, as nothing sent there could be delivered.
  // `session` is the id of the live query's session, which a hold bounds what it keeps by.
  bool send(Notification n, std::string_view session = {}) {
    if (auto* hold = std::get_if<std::shared_ptr<NotificationHold>>(&to_)) {
      (*hold)->add(std::move(n), session);
      return true;
    }
    return std::get<NotificationSender>(to_).send(std::move(n)).has_value();
  }

 private:
  std::variant<NotificationSender, std::shared_ptr<NotificationHold>> to_;
};

}  // namespace tolvane::dbs
