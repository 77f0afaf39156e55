/*
 * Turns the actor and session behind a live query into text keys, and decides whether a caller
 * started a stored live query. The level's key is the base of the others: the group key is that
 * alone, the user key adds the actor's id, and the session key falls back on the user key when no
 * session id is given. The check of who started a query compares actors and session ids directly,
 * without these keys.
 */
#include "engine/dbs/live_query_owner.h"

#include <string_view>
#include <variant>

#include "engine/sql/ast/statements/live.h"

namespace tolvane::dbs {
namespace {

// The length in front keeps neighbouring parts apart whatever characters they hold: "ab" and "c"
// give 2:ab1:c, while "a" and "bc" give 1:a2:bc.
void append_part(std::string& out, std::string_view part) {
  out += std::to_string(part.size());
  out += ':';
  out += part;
}

std::string level_key(const iam::Level& level) {
  std::string out(level.type_name());
  out += '/';
  std::visit(
      [&](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        // A level of any other kind matches no branch and adds nothing, so its key ends at the
        // slash.
        if constexpr (std::is_same_v<L, iam::Level::Namespace>) {
          append_part(out, l.ns);
        } else if constexpr (std::is_same_v<L, iam::Level::Database>) {
          append_part(out, l.ns);
          append_part(out, l.db);
        } else if constexpr (std::is_same_v<L, iam::Level::Scope>) {
          append_part(out, l.ns);
          append_part(out, l.db);
          append_part(out, l.sc);
        }
      },
      static_cast<const iam::Level::variant&>(level));
  return out;
}

}  // namespace

std::string live_query_user(const iam::Auth& auth) {
  std::string out = level_key(auth.actor.res.level);
  append_part(out, auth.actor.res.id);
  return out;
}

std::string live_query_session(const std::optional<std::string>& session_id, const iam::Auth& auth) {
  if (session_id) {
    // The differing prefixes, "id " here and "user " below, keep a session id from ever equalling
    // a fallback key.
    std::string out = "id ";
    append_part(out, *session_id);
    return out;
  }
  return "user " + live_query_user(auth);
}

std::string live_query_group(const iam::Auth& auth) { return level_key(auth.actor.res.level); }

std::optional<std::string> session_value_id(const sql::Value* session) {
  if (session == nullptr) return std::nullopt;
  const auto* object = std::get_if<sql::Object>(&session->variant());
  if (object == nullptr) return std::nullopt;
  const auto at = object->entries.find("id");
  if (at == object->entries.end()) return std::nullopt;
  const auto* id = std::get_if<sql::Strand>(&at->second.variant());
  if (id == nullptr) return std::nullopt;
  return id->value;
}

kvs::LiveQueryOwner live_query_owner(const sql::Uuid& node, const iam::Auth& auth,
                                     const std::optional<std::string>& session_id) {
  // A scope's record users sign themselves up: its room is shared out among them.
  const bool shared_room = std::holds_alternative<iam::Level::Scope>(auth.actor.res.level);
  return kvs::LiveQueryOwner{node, live_query_user(auth), live_query_session(session_id, auth), live_query_group(auth),
                             shared_room};
}

bool live_query_started_by(const sql::LiveStatement& stored, const iam::Auth& auth,
                           const std::optional<std::string>& session_id) {
  if (!stored.auth) return false;
  if (!auth.actor.is_anonymous()) return stored.auth->actor.res == auth.actor.res;
  if (!stored.auth->actor.is_anonymous() || !session_id) return false;
  const sql::Value* started_in = stored.session ? &*stored.session : nullptr;
  // session_id is set by now, so a stored session without a string id yields nullopt and compares
  // unequal.
  return session_value_id(started_in) == session_id;
}

}  // namespace tolvane::dbs
