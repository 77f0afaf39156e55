// The router's handler of one request, and the connection state it works on.
//
//   RouterState state{datastore};
//   RouteReply reply = route_request(state, std::move(request));
//
// The state belongs to the router thread alone: route_request is called from it, one request at a
// time, and needs no lock. A request of the wrong shape is answered with an error; nothing here
// stops the router.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "client/router_request.h"
#include "engine/dbs/fwd.h"
#include "engine/dbs/notification.h"
#include "engine/dbs/response.h"
#include "engine/dbs/context_values.h"
#include "engine/iam/session.h"

namespace tolvane::client {

struct UuidBytesHash {
  std::size_t operator()(const sql::Uuid& id) const noexcept;
};

// The version the Version method answers.
inline constexpr std::string_view kEngineVersion = "1.5.3";

struct RouterState {
  std::shared_ptr<dbs::Datastore> datastore;
  iam::Session session;  // the router sets `realtime` at start-up
  dbs::SessionValues session_values;  // the query values of `session`, kept between requests
  ParamMap vars;
  std::unordered_map<sql::Uuid, dbs::NotificationSender, UuidBytesHash> live_queries;
};

// The connection's session begins: live queries allowed, and an id of its own (a fresh uuid), by
// which the engine tells this session's live queries from those of every other.
void start_session(RouterState& state);
// The session ends (the connection closes, or it is invalidated): the live queries it started are
// ended in the engine and stop being followed. A failure is logged as a warning.
void end_session(RouterState& state);

// Passes a live-query notification to the stream registered for its id; drops it when none is.
// A stream that was released stops being followed and its live query is killed in the engine
// (a failed kill is logged as a warning).
void forward_notification(RouterState& state, dbs::Notification notification);

RouteReply route_request(RouterState& state, RouterRequest request);

// The answer of a one-statement run: one value when `single`, else the statement's value as it is.
DbResult<sql::Value> take_single_result(bool single, std::vector<dbs::Response> responses);

// Ends a live query in the engine with one KILL statement; its value, or the failure.
DbResult<sql::Value> kill_live_query(dbs::Datastore& ds, const sql::Uuid& id, const iam::Session& session,
                                     ParamMap vars);

}  // namespace tolvane::client
