// Who a live query belongs to, as the live-query counts and KILL tell it.
//
//   user      the actor: its level's parts and its name (every anonymous session is one user)
//   session   the session's id; a session without one (a caller that names none) is counted as
//             one session with every other such session of its user, so that changing what the
//             session selects or signs in to never makes it a fresh session
//   group     the scope a record user signed up or in through, the level of a system user, or
//             the anonymous users: the node's bound is counted per group, so that one group
//             never fills the room another needs (record users never hold back an owner); a
//             scope's room is shared out among its sessions and users (kvs/live_query_counts.h)
//
// Each text spells its parts with their lengths, so no two different owners share one.
#pragma once

#include <optional>
#include <string>

#include "engine/iam/types/auth.h"
#include "engine/kvs/live_query_counts.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {

std::string live_query_user(const iam::Auth& auth);
std::string live_query_session(const std::optional<std::string>& session_id, const iam::Auth& auth);
std::string live_query_group(const iam::Auth& auth);

// The id a session value (the query value "session") holds, if it holds one.
std::optional<std::string> session_value_id(const sql::Value* session);

kvs::LiveQueryOwner live_query_owner(const sql::Uuid& node, const iam::Auth& auth,
                                     const std::optional<std::string>& session_id);

// Whether the live query `stored` was started by this actor: the same signed-in user, or, for an
// anonymous actor, the same session (all anonymous sessions are one user, so the user alone proves
// nothing).
bool live_query_started_by(const sql::LiveStatement& stored, const iam::Auth& auth,
                           const std::optional<std::string>& session_id);

}  // namespace tolvane::dbs
