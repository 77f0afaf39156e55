// Token authentication: a first reading of the token without its signature chooses the handler by
// the claims NS, DB, SC, TK and ID and the definition whose key must have signed it; a second
// reading checks the signature with that key; only then are the session's fields written, all at
// once. The times are checked on the first reading without leeway.
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/iam/jwt.h"
#include "engine/iam/signin.h"
#include "engine/iam/token.h"
#include "engine/iam/token_issue.h"
#include "engine/iam/token_key_config.h"
#include "engine/iam/token_peek.h"
#include "engine/iam/types/role_names.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "engine/util/log.h"

namespace tolvane::iam {
namespace {

constexpr std::string_view kVerifyLog = "tolvane::iam::verify";

// Pairs a level with a kind of credential. The value decides which catalogue entry supplies the
// verifying key and whether roles come from the token, from the user definition or not at all.
enum class TokenHandler : std::uint8_t {
  ScopeToken,
  ScopeRecord,
  DatabaseToken,
  DatabaseUser,
  NamespaceToken,
  NamespaceUser,
  RootUser
};

// Tests the narrowest level first, and at a level with both claims TK wins over ID: NS, DB, TK and
// ID together give DatabaseToken. Once a level matches there is no fallback to a wider one, so NS,
// DB and SC without TK or ID give no handler. Claims that fit no level are passed over: DB without
// NS but with ID still reaches RootUser.
std::optional<TokenHandler> token_handler_for(const Claims& c) {
  if (c.ns && c.db && c.sc) {
    if (c.tk) return TokenHandler::ScopeToken;
    if (c.id) return TokenHandler::ScopeRecord;
    return std::nullopt;
  }
  if (c.ns && c.db) {
    if (c.tk) return TokenHandler::DatabaseToken;
    if (c.id) return TokenHandler::DatabaseUser;
    return std::nullopt;
  }
  if (c.ns) {
    if (c.tk) return TokenHandler::NamespaceToken;
    if (c.id) return TokenHandler::NamespaceUser;
    return std::nullopt;
  }
  if (c.id) return TokenHandler::RootUser;
  return std::nullopt;
}

// Copies the shared peek settings into the form jwt_decode takes. If the algorithm name is not
// recognised, the algorithms list keeps its default value.
JwtValidation peek_validation() {
  const TokenPeekValidation& v = token_peek_validation();
  JwtValidation out;
  if (auto alg = jwt_algorithm_from_name(v.algorithm)) out.algorithms = {*alg};
  out.validate_signature = v.validate_signature;
  out.validate_exp = v.validate_exp;
  out.validate_nbf = v.validate_nbf;
  return out;
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid; C++ makes the initialisation of a function's static safe under concurrent first calls.
const JwtKey& peek_key() {
  static const JwtKey key = JwtKey::hmac(std::string(token_peek_key().secret.begin(), token_peek_key().secret.end()));
  return key;
}

// The second reading, with every check of the key configuration on: the claims it gives are the
// ones the session may trust.
Result<Claims> check_signed(std::string_view token, sql::Algorithm alg, std::string code) {
  // The algorithm comes from the caller, which takes it from the stored definition or fixes it to
  // HS512, never from the token's own header. A token signed with the right secret under another
  // algorithm is therefore refused.
  auto [key, validation] = TRY(token_key_config(alg, std::move(code)));
  auto verified = jwt_decode(token, key, validation, token_clock_now());
  // Whatever made the decode fail, the caller sees the same InvalidAuth. An error from building
  // the key configuration one step earlier is passed on as it is.
  if (!verified) return fail(err::InvalidAuth{});
  return std::move(verified->claims);
}

// What a verified token gives the session.
struct VerifiedToken {
  Claims claims;  // of the verified reading
  Level level;
  std::string actor;
  std::vector<Role> roles;
  std::optional<sql::Value> sd;  // scope handlers only
};

// The roles of a token definition's token: its RL, or Viewer without one.
Result<std::vector<Role>> token_roles(const Claims& c) {
  // The fallback is for a missing claim. An RL that is present but empty gives no roles at all.
  if (!c.rl) return std::vector<Role>{Role::Viewer};
  return roles_from_texts(*c.rl);
}

// A user's roles are read from the definition, so an RL claim in a user's token has no effect. The
// names are copied out of their Ident wrappers because roles_from_texts works on plain strings.
Result<std::vector<Role>> user_roles(const sql::DefineUserStatement& user) {
  std::vector<std::string> names;
  names.reserve(user.roles.size());
  for (const sql::Ident& r : user.roles) names.push_back(r.value);
  return roles_from_texts(names);
}

// What the token names is read before its signature is checked, so a lookup or a claim that
// fails says nothing about why: which token, scope or user exists is not told to whoever wrote
// the claims. The cause goes to a trace event.
template <class T>
Result<T> or_invalid(Result<T> found, std::string_view where) {
  // Serves both catalogue lookups and the parsing of a record id, so the two kinds of failure give
  // the caller the same answer.
  if (!found) {
    log::trace(kVerifyLog, "Error while authenticating to {}: {}", where, found.error().to_string());
    return fail(err::InvalidAuth{});
  }
  return std::move(*found);
}

// Looks up the definition the claims name, checks the signature with its key and then fills in the
// identity. The argument c comes from the unverified reading and serves to find the definition;
// roles and the returned claims must come from out.claims or the definition. An early return drops
// the partly filled result, and the session is not touched here.
Result<VerifiedToken> run_handler(dbs::Datastore& ds, TokenHandler h, const Claims& c, std::string_view token) {
  // The claims are dereferenced without a test because token_handler_for picks a handler when the
  // claims it needs are present. A new handler must keep that agreement here, in the second switch
  // and in log_verified.
  switch (h) {
    case TokenHandler::ScopeToken:
      log::trace(kVerifyLog, "Authenticating to scope `{}` with token `{}`", *c.sc, *c.tk);
      break;
    case TokenHandler::ScopeRecord: log::trace(kVerifyLog, "Authenticating to scope `{}`", *c.sc); break;
    case TokenHandler::DatabaseToken:
      log::trace(kVerifyLog, "Authenticating to database `{}` with token `{}`", *c.db, *c.tk);
      break;
    case TokenHandler::DatabaseUser:
      log::trace(kVerifyLog, "Authenticating to database `{}` with user `{}`", *c.db, *c.id);
      break;
    case TokenHandler::NamespaceToken:
      log::trace(kVerifyLog, "Authenticating to namespace `{}` with token `{}`", *c.ns, *c.tk);
      break;
    case TokenHandler::NamespaceUser:
      log::trace(kVerifyLog, "Authenticating to namespace `{}` with user `{}`", *c.ns, *c.id);
      break;
    case TokenHandler::RootUser: log::trace(kVerifyLog, "Authenticating to root level with user `{}`", *c.id); break;
  }
  kvs::Transaction tx = TRY(ds.transaction(false));
  namespace def = kvs::def;
  namespace cat = kvs::catalogue;
  VerifiedToken out;
  switch (h) {
    case TokenHandler::ScopeToken: {
      const std::string where = fmt::format("scope `{}`", *c.sc);
      // ID is optional for a scope token, but one that is present must parse as a record id. This
      // runs before the signature check, so a bad ID is refused even in a correctly signed token.
      if (c.id) out.sd = sql::Value(TRY(or_invalid(syn::parse_thing(*c.id), where)));
      auto tk = TRY(or_invalid(cat::get<def::ScopeToken>(tx, *c.ns, *c.db, *c.sc, *c.tk), where));
      out.claims = TRY(check_signed(token, tk.kind, std::move(tk.code)));
      // Without an ID the field holds the value NONE rather than staying unset, so a scope session
      // has sd to read in both cases.
      if (!out.sd) out.sd = sql::Value();
      out.level = Level::Scope{*c.ns, *c.db, *c.sc};
      // No roles are set for either scope handler, so the actor ends up with an empty role list
      // and an RL claim is not consulted.
      out.actor = sql::display(tk.name);
      break;
    }
    case TokenHandler::ScopeRecord: {
      const std::string where = fmt::format("scope `{}`", *c.sc);
      sql::Thing record = TRY(or_invalid(syn::parse_thing(*c.id), where));
      auto sc = TRY(or_invalid(cat::get<def::Scope>(tx, *c.ns, *c.db, *c.sc), where));
      // A record token is signed with the scope's own code under HS512, while a scope token uses
      // the kind and code of its token definition. The record itself is not looked up.
      out.claims = TRY(check_signed(token, sql::Algorithm::Hs512, std::move(sc.code)));
      out.level = Level::Scope{*c.ns, *c.db, *c.sc};
      // The text must be made before the next line moves the record away.
      out.actor = sql::display(record);
      out.sd = sql::Value(std::move(record));
      break;
    }
    case TokenHandler::DatabaseToken: {
      auto tk = TRY(or_invalid(cat::get<def::DatabaseToken>(tx, *c.ns, *c.db, *c.tk), fmt::format("database `{}`", *c.db)));
      out.claims = TRY(check_signed(token, tk.kind, std::move(tk.code)));
      // Roles are read after the signature has passed. An unknown role can therefore be reported
      // by its own error, since the signer has shown that it holds the key.
      out.roles = TRY(token_roles(out.claims));
      out.level = Level::Database{*c.ns, *c.db};
      out.actor = sql::display(tk.name);
      break;
    }
    case TokenHandler::DatabaseUser: {
      auto user = TRY(
          or_invalid(cat::get<def::DatabaseUser>(tx, *c.ns, *c.db, *c.id), fmt::format("database `{}`", *c.db)));
      out.claims = TRY(check_signed(token, sql::Algorithm::Hs512, user.code));
      // These texts come from the stored definition, so a failure here means that the definition
      // holds a role name that does not parse, not that the token is wrong.
      out.roles = TRY(user_roles(user));
      out.level = Level::Database{*c.ns, *c.db};
      out.actor = *c.id;
      break;
    }
    case TokenHandler::NamespaceToken: {
      // Reached when DB is missing, even if the token carries SC, because the scope level needs
      // NS, DB and SC together.
      auto tk = TRY(or_invalid(cat::get<def::NamespaceToken>(tx, *c.ns, *c.tk), fmt::format("namespace `{}`", *c.ns)));
      out.claims = TRY(check_signed(token, tk.kind, std::move(tk.code)));
      out.roles = TRY(token_roles(out.claims));
      out.level = Level::Namespace{*c.ns};
      out.actor = sql::display(tk.name);
      break;
    }
    case TokenHandler::NamespaceUser: {
      auto user =
          TRY(or_invalid(cat::get<def::NamespaceUser>(tx, *c.ns, *c.id), fmt::format("namespace `{}`", *c.ns)));
      out.claims = TRY(check_signed(token, sql::Algorithm::Hs512, user.code));
      out.roles = TRY(user_roles(user));
      out.level = Level::Namespace{*c.ns};
      out.actor = *c.id;
      break;
    }
    case TokenHandler::RootUser: {
      auto user = TRY(or_invalid(cat::get<def::RootUser>(tx, *c.id), "root"));
      out.claims = TRY(check_signed(token, sql::Algorithm::Hs512, user.code));
      out.roles = TRY(user_roles(user));
      out.level = Level::Root{};
      out.actor = *c.id;
      break;
    }
  }
  return out;
}

// Called once run_handler has succeeded, with the same handler and claims, so the optionals it
// dereferences are the ones already used there.
void log_verified(TokenHandler h, const Claims& c) {
  switch (h) {
    case TokenHandler::ScopeToken:
      log::debug(kVerifyLog, "Authenticated to scope `{}` with token `{}`", *c.sc, *c.tk);
      break;
    case TokenHandler::ScopeRecord: log::debug(kVerifyLog, "Authenticated to scope `{}`", *c.sc); break;
    case TokenHandler::DatabaseToken:
      log::debug(kVerifyLog, "Authenticated to database `{}` with token `{}`", *c.db, *c.tk);
      break;
    case TokenHandler::DatabaseUser:
      log::debug(kVerifyLog, "Authenticated to database `{}` with user `{}`", *c.db, *c.id);
      break;
    case TokenHandler::NamespaceToken:
      log::trace(kVerifyLog, "Authenticated to namespace `{}` with token `{}`", *c.ns, *c.tk);
      break;
    case TokenHandler::NamespaceUser:
      log::trace(kVerifyLog, "Authenticated to namespace `{}` with user `{}`", *c.ns, *c.id);
      break;
    case TokenHandler::RootUser: log::trace(kVerifyLog, "Authenticated to root level with user `{}`", *c.id); break;
  }
}

}  // namespace

// Leaves the session as it was on every failure: all steps that can return an error come before
// the first assignment to it. Keep new checks above that point.
Result<void> verify_token(dbs::Datastore& ds, Session& session, std::string_view token) {
  log::trace(kVerifyLog, "Attempting token authentication");
  auto peeked = jwt_decode(token, peek_key(), peek_validation(), token_clock_now());
  if (!peeked) return fail(err::InvalidAuth{});
  const Claims& claims = peeked->claims;
  const std::int64_t now = token_clock_now();
  // Both time comparisons are strict, so the boundary second passes. With now at 1000, an nbf of
  // 1000 is accepted and 1001 refused, and an exp of 1000 is accepted here while 999 is refused. A
  // claim that is missing is not tested at this point.
  if (claims.nbf && *claims.nbf > now) {
    log::trace(kVerifyLog, "The 'nbf' field in the authentication token was invalid");
    return fail(err::InvalidAuth{});
  }
  if (claims.exp && *claims.exp < now) {
    log::trace(kVerifyLog, "The 'exp' field in the authentication token was invalid");
    return fail(err::InvalidAuth{});
  }
  const auto handler = token_handler_for(claims);
  if (!handler) return fail(err::InvalidAuth{});
  VerifiedToken verified = TRY(run_handler(ds, *handler, claims, token));
  log_verified(*handler, claims);

  // VerifiedToken: the session takes the whole identity at once, from the verified reading.
  const Claims& trusted = verified.claims;
  session.tk = claims_to_value(trusted);
  session.exp = trusted.exp;
  Auth auth;
  // The level is copied, not moved, because the tests further down still read it to decide which
  // session fields to write.
  auth.actor.res = Resource{std::move(verified.actor), ResourceKind::Actor, verified.level};
  auth.actor.roles = std::move(verified.roles);
  // Replaces the pointer rather than changing the Auth it points to, so other holders of the
  // previous one keep seeing the old identity.
  session.auth = std::make_shared<const Auth>(std::move(auth));
  const bool at_scope = std::holds_alternative<Level::Scope>(verified.level);
  // Selections are written for the levels that have them and otherwise left alone: a namespace
  // token sets ns and keeps an earlier db, and a root user keeps both.
  if (at_scope || std::holds_alternative<Level::Database>(verified.level) ||
      std::holds_alternative<Level::Namespace>(verified.level)) {
    session.ns = trusted.ns;
  }
  if (at_scope || std::holds_alternative<Level::Database>(verified.level)) session.db = trusted.db;
  if (at_scope) {
    session.sc = trusted.sc;
    session.sd = std::move(verified.sd);
  }
  return {};
}

}  // namespace tolvane::iam
