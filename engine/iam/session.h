// Session: who talks to the engine and what it has selected. Every client connection of the router
// holds one; sign-in and token verification fill it; every datastore entry reads it: first the
// expiry test, then the options (ns, db, auth, realtime) and the four query values "auth",
// "scope", "token" and "session" that queries read as parameters.
//
// A session is owned by its holder and used by one operation at a time. `auth` is shared read-only
// with the execution options built from it; the query values are copies, so a later change of the
// session does not reach a query already running.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/err/result.h"
#include "engine/iam/types/auth.h"
#include "engine/iam/types/level.h"
#include "engine/iam/types/role.h"
#include "engine/sql/value/value.h"

namespace tolvane::iam {

struct Session {
  std::optional<std::int64_t> exp;  // seconds since the Unix epoch after which it has expired
  std::optional<std::string> ip;    // network address of the client
  std::optional<std::string> or_;   // origin of the client
  std::optional<std::string> id;    // identifier of the connection
  std::optional<std::string> ns;    // selected namespace
  std::optional<std::string> db;    // selected database
  std::optional<std::string> sc;    // scope signed in to
  std::optional<sql::Value> tk;     // claims of the token signed in or authenticated with
  std::optional<sql::Value> sd;     // the record that signed in to the scope
  std::shared_ptr<const Auth> auth = std::make_shared<const Auth>();  // anonymous by default
  bool realtime = false;            // whether live queries are allowed

  // Whether the session has expired by now (the current UTC second).
  bool expired() const;
  // Expired when `now` (whole seconds since the Unix epoch) is past `exp`; `exp` itself is still
  // valid, and a session without `exp` never expires.
  bool expired_at(std::int64_t now) const;

  Session with_ns(std::string name) const;
  Session with_db(std::string name) const;

  // The query values in the order they are put into the context: "auth" (sd), "scope" (sc as a
  // text), "token" (tk), each NONE when absent, and "session", an object that always holds the
  // nine keys db, exp, id, ip, ns, or, sc, sd, tk (NONE for an absent field).
  std::array<std::pair<std::string_view, sql::Value>, 4> query_values() const;
};

// The session handed in with the namespace (or database) set to a copy of `name`.
Session session_with_ns(Session session, std::string_view name);
Session session_with_db(Session session, std::string_view name);

// Back to the anonymous actor: a fresh default `auth`, and no token, scope or scope data. Where the
// session points (namespace, database) and its other fields stay.
void session_reset(Session& session);

// The selected namespace (or database) as a shared text for the execution options; null when
// none is selected.
std::shared_ptr<const std::string> session_ns(const Session& session);
std::shared_ptr<const std::string> session_db(const Session& session);

// Where an export is taken from: the selected namespace and database, copied; NsEmpty without a
// namespace (tested first), DbEmpty without a database.
Result<std::pair<std::string, std::string>> export_target(const Session& session);

// A system session: the actor "system_auth" with the one `role` at a Root, Namespace or Database
// level, with that namespace and database selected; for No or a Scope level the anonymous default
// session. Nothing else is set: no expiry, no token, no scope, realtime off.
Session session_for_level(const Level& level, Role role);

// The engine's Editor at Root (the actor "system_auth").
Session editor_session();

// The session under which a scope's SIGNIN and SIGNUP expressions run: the engine's Editor at the
// scope's own database (ns, db selected), never above it, with the ip and origin of `from`.
Session scope_evaluation_session(const Session& from, std::string_view ns, std::string_view db);

}  // namespace tolvane::iam
