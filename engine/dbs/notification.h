// Notification: one live-query notification as it travels on a notification channel: the id of
// the live query it is for, what happened to the record, and the record as that query sees it.
// The document pipeline builds them; the executor and the router move them whole.
#pragma once

#include <cstdint>

#include "engine/rt/channel.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {

enum class NotificationAction : std::uint8_t { Create, Update, Delete };

struct Notification {
  sql::Uuid id;
  NotificationAction action = NotificationAction::Create;
  sql::Value result;
  bool operator==(const Notification&) const = default;
};

// The sending side of a notification channel. Every copy counts as one more sender; the channel
// closes, and its receivers see the end, when the last copy is released.
using NotificationSender = rt::Sender<Notification>;
using NotificationReceiver = rt::Receiver<Notification>;

}  // namespace tolvane::dbs
