/*
 * Builds Session values, makes changed copies of them and turns them into what the engine reads:
 * the expiry answer, shared texts and query values. The system sessions all come from
 * session_for_level, which editor_session and scope_evaluation_session call with the Editor role.
 * A change of actor points `auth` at a new Auth and leaves the old one unaltered, so holders of
 * the old pointer see no change.
 */
#include "engine/iam/session.h"

#include <chrono>

namespace tolvane::iam {

namespace {

sql::Value text_or_none(const std::optional<std::string>& text) {
  return text ? sql::Value(sql::Strand{*text}) : sql::Value();
}

sql::Value value_or_none(const std::optional<sql::Value>& value) { return value ? *value : sql::Value(); }

// The cast drops the fraction of a second: with `exp` at 100, a clock at 100.9 gives 100 and the
// session is still valid, while 101.0 ends it.
std::int64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

std::shared_ptr<const Auth> system_auth(Actor actor) { return std::make_shared<const Auth>(Auth{std::move(actor)}); }

}  // namespace

bool Session::expired() const { return expired_at(now_seconds()); }

bool Session::expired_at(std::int64_t now) const { return exp && now > *exp; }

Session Session::with_ns(std::string name) const { return session_with_ns(*this, name); }

Session Session::with_db(std::string name) const { return session_with_db(*this, name); }

// The session comes in by value, so the caller's own keeps its namespace; the copy shares the same
// Auth.
Session session_with_ns(Session session, std::string_view name) {
  session.ns = std::string(name);
  return session;
}

Session session_with_db(Session session, std::string_view name) {
  session.db = std::string(name);
  return session;
}

// `exp` is left alone, so a session past its end is still expired after the reset.
void session_reset(Session& session) {
  session.auth = std::make_shared<const Auth>();
  session.tk.reset();
  session.sc.reset();
  session.sd.reset();
}

std::shared_ptr<const std::string> session_ns(const Session& session) {
  return session.ns ? std::make_shared<const std::string>(*session.ns) : nullptr;
}

Result<std::pair<std::string, std::string>> export_target(const Session& session) {
  if (!session.ns) return fail(err::NsEmpty{});
  if (!session.db) return fail(err::DbEmpty{});
  return std::pair<std::string, std::string>(*session.ns, *session.db);
}

std::shared_ptr<const std::string> session_db(const Session& session) {
  return session.db ? std::make_shared<const std::string>(*session.db) : nullptr;
}

std::array<std::pair<std::string_view, sql::Value>, 4> Session::query_values() const {
  // sd and tk are copied twice, into this object and under "auth" and "token", so both places must
  // follow a change to either field.
  sql::Object session;
  session.entries.emplace("db", text_or_none(db));
  session.entries.emplace("exp", exp ? sql::Value(sql::Number{*exp}) : sql::Value());
  session.entries.emplace("id", text_or_none(id));
  session.entries.emplace("ip", text_or_none(ip));
  session.entries.emplace("ns", text_or_none(ns));
  session.entries.emplace("or", text_or_none(or_));
  session.entries.emplace("sc", text_or_none(sc));
  session.entries.emplace("sd", value_or_none(sd));
  session.entries.emplace("tk", value_or_none(tk));
  return {{
      {"auth", value_or_none(sd)},
      {"scope", text_or_none(sc)},
      {"token", value_or_none(tk)},
      {"session", sql::Value(std::move(session))},
  }};
}

// A No or Scope level matches no branch: `role` is then ignored and the anonymous Auth of the
// default session stays.
Session session_for_level(const Level& level, Role role) {
  Session session;
  if (std::holds_alternative<Level::Root>(level)) {
    session.auth = system_auth(Actor::system_for_root(role));
  } else if (const auto* l = std::get_if<Level::Namespace>(&level)) {
    session.auth = system_auth(Actor::system_for_namespace(role, l->ns));
    session.ns = l->ns;
  } else if (const auto* l = std::get_if<Level::Database>(&level)) {
    session.auth = system_auth(Actor::system_for_database(role, l->ns, l->db));
    session.ns = l->ns;
    session.db = l->db;
  }
  return session;
}

Session editor_session() { return session_for_level(Level::Root{}, Role::Editor); }

// The connection's id is not carried over, so the query values of this session hold NONE for it.
Session scope_evaluation_session(const Session& from, std::string_view ns, std::string_view db) {
  Session out = session_for_level(Level::Database{std::string(ns), std::string(db)}, Role::Editor);
  out.ip = from.ip;
  out.or_ = from.or_;
  return out;
}

}  // namespace tolvane::iam
