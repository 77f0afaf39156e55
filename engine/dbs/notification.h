// Notification: one live-query notification as it travels on a notification channel: the id of
// the live query it is for, what happened to the record, and the record as that query sees it;
// or the word that the live query missed a change it could not be judged for.
// The document pipeline builds them; the executor and the router move them whole.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/rt/channel.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {

enum class NotificationAction : std::uint8_t { Create, Update, Delete };

struct Notification {
  Notification() = default;
  Notification(sql::Uuid id, NotificationAction action, sql::Value result)
      : id(id), action(action), result(std::move(result)) {}

  sql::Uuid id;
  NotificationAction action = NotificationAction::Create;
  sql::Value result;
  // How many notifications of the same live query were dropped just before this one while they
  // were held on their way to its reader (dbs/notification_hold.h), for the reader to be told.
  std::uint64_t dropped_before = 0;
  // A change its live query could not be judged for (memory refused, its deadline passed, an
  // expression that cannot be computed): the notification of the skip carries no record, only the
  // word that its reader missed a change, which readers tell as a drop.
  bool missed = false;
  bool operator==(const Notification&) const = default;

  static Notification missed_change(sql::Uuid id, NotificationAction action) {
    Notification n(id, action, sql::Value());
    n.missed = true;
    return n;
  }
};

// The sending side of a notification channel. Every copy counts as one more sender; the channel
// closes, and its receivers see the end, when the last copy is released.
using NotificationSender = rt::Sender<Notification>;
using NotificationReceiver = rt::Receiver<Notification>;

}  // namespace tolvane::dbs
