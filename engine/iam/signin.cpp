#include "engine/iam/signin.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/dbs/datastore.h"
#include "engine/err/within_memory.h"
#include "engine/iam/credentials.h"
#include "engine/iam/token.h"
#include "engine/iam/token_issue.h"
#include "engine/iam/types/argon2_password.h"
#include "engine/iam/types/password_hash.h"
#include "engine/iam/user.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/scope.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/object_utils.h"
#include "engine/sql/value_ops/value_record.h"
#include "engine/util/log.h"

namespace tolvane::iam {
namespace {

constexpr std::string_view kSigninLog = "tolvane::iam::signin";

// The credential under `upper`, else under `lower`, as its raw text.
std::optional<std::string> credential_text(const sql::Object& credentials, const char* upper, const char* lower) {
  auto it = credentials.entries.find(upper);
  if (it == credentials.entries.end() && lower != nullptr) it = credentials.entries.find(lower);
  if (it == credentials.entries.end()) return std::nullopt;
  return it->second.as_raw_string();
}

// Root, namespace or database: the user's definition is found and checked, then the session
// becomes the user's at the level whose user's password matched. The lenient check may accept a
// root or namespace user of the name at a namespace or database sign-in: its token and its
// session's access are then that user's own (a root user's token names no namespace), so the
// token verifies when it is presented again, against the key of the user that signed it; the
// session still uses the namespace and database the sign-in named.
Result<std::optional<std::string>> signin_system(dbs::Datastore& ds, Session& session, std::optional<std::string> ns,
                                                 std::optional<std::string> db, const std::string& user,
                                                 const std::string& pass) {
  const Level target = db ? Level(Level::Database{*ns, *db}) : ns ? Level(Level::Namespace{*ns}) : Level(Level::Root{});
  Result<std::pair<sql::DefineUserStatement, Level>> found = [&]() -> Result<std::pair<sql::DefineUserStatement, Level>> {
    if (ds.strict()) {
      if (db) return std::pair{TRY(verify_db_creds(ds, *ns, *db, user, pass)), target};
      if (ns) return std::pair{TRY(verify_ns_creds(ds, *ns, user, pass)), target};
      return std::pair{TRY(verify_root_creds(ds, user, pass)), target};
    }
    auto both = TRY(verify_creds(ds, user, pass, ns, db));
    return std::pair{std::move(both.second), std::move(both.first.actor.res.level)};
  }();
  // Which check failed and why is not told.
  if (!found) return fail(err::InvalidAuth{});
  auto& [definition, level] = *found;
  Auth auth = TRY(auth_for_definition(definition, level));

  const std::int64_t exp = TRY(token_expiry(std::nullopt));
  const bool names_ns = !std::holds_alternative<Level::Root>(level);
  const bool names_db = std::holds_alternative<Level::Database>(level);
  Claims claims = signin_claims(exp, names_ns ? ns : std::nullopt, names_db ? db : std::nullopt, std::nullopt, user);
  if (names_db) {
    log::trace(kSigninLog, "Signing in to database `{}`", *db);
  } else if (names_ns) {
    log::trace(kSigninLog, "Signing in to namespace `{}`", *ns);
  } else {
    log::trace(kSigninLog, "Signing in as root");
  }
  auto token = encode_token(claims, definition.code);

  session.tk = claims_to_value(std::move(claims));
  if (ns) session.ns = *ns;
  if (db) session.db = *db;
  session.exp = std::nullopt;  // a system user's session does not expire; its token does
  session.auth = std::make_shared<const Auth>(std::move(auth));
  if (!token) return fail(err::TokenMakingFailed{});
  return std::optional<std::string>(std::move(*token));
}

// A scope sign-in that is refused costs at least one new password hash, whatever refused it: a
// missing scope, a scope without SIGNIN, a SIGNIN that fails or answers no record. A SIGNIN of
// the common form (the record by its name, then one check of its password hash) thus costs the
// same whether the name has a record or not; the Argon2 work the SIGNIN did itself counts toward
// the hash (iam::argon2_work_for_this_thread).
Result<std::optional<std::string>> signin_scope(dbs::Datastore& ds, Session& session, std::string ns, std::string db,
                                                std::string sc, sql::Object credentials) {
  const std::uint64_t work_before = argon2_work_for_this_thread();
  const auto refused = [&] {
    spend_to_one_hash(argon2_work_for_this_thread() - work_before);
    return fail(err::InvalidAuth{});
  };
  auto tx = TRY(ds.transaction(false));
  auto scope = kvs::catalogue::get<kvs::def::Scope>(tx, ns, db, sc);
  TRY(tx.cancel());
  // Every failure answers the one text of a failed sign-in, so that no answer tells which scopes
  // exist or how one checks; only the scope's own THROW reaches the client.
  if (!scope || !scope->signin) return refused();

  const Session evaluation = scope_evaluation_session(session, ns, db);
  dbs::Variables vars(std::make_move_iterator(credentials.entries.begin()),
                      std::make_move_iterator(credentials.entries.end()));
  auto result = ds.evaluate(*scope->signin, evaluation, std::move(vars));
  if (!result) {
    // A THROW in the expression reaches the client, and so does memory refused to it (it says
    // what to change, not what exists); any other failure is not told.
    if (result.error().is<err::Thrown>() || err::is_memory_refusal(result.error())) return fail(std::move(result).error());
    return refused();
  }
  std::optional<sql::Thing> record = sql::value_record(std::move(*result));
  if (!record) return refused();

  const std::int64_t exp = TRY(token_expiry(scope->session));
  const std::string id = sql::display(*record);
  Claims claims = signin_claims(exp, ns, db, sc, id);
  log::trace(kSigninLog, "Signing in to scope `{}`", sc);
  auto token = encode_token(claims, scope->code);

  session.tk = claims_to_value(std::move(claims));
  session.ns = ns;
  session.db = db;
  session.sc = sc;
  session.sd = sql::Value(std::move(*record));
  session.exp = exp;
  Auth auth;
  auth.actor.res = Resource{id, ResourceKind::Actor, Level::Scope{std::move(ns), std::move(db), std::move(sc)}};
  session.auth = std::make_shared<const Auth>(std::move(auth));
  if (!token) return fail(err::TokenMakingFailed{});
  return std::optional<std::string>(std::move(*token));
}

}  // namespace

Result<std::optional<std::string>> signin(dbs::Datastore& ds, Session& session, sql::Object credentials) {
  TRY(sql::object_validate_computed(credentials));
  auto ns = credential_text(credentials, "NS", "ns");
  auto db = credential_text(credentials, "DB", "db");
  auto sc = credential_text(credentials, "SC", "sc");
  if (ns && db && sc)
    return signin_scope(ds, session, std::move(*ns), std::move(*db), std::move(*sc), std::move(credentials));
  if (sc || (db && !ns)) return fail(err::NoSigninTarget{});
  const auto user = credential_text(credentials, "user", nullptr);
  const auto pass = credential_text(credentials, "pass", nullptr);
  if (!user || !pass) return fail(err::MissingUserOrPass{});
  return signin_system(ds, session, std::move(ns), std::move(db), *user, *pass);
}

Result<sql::DefineUserStatement> define_user_from_creds(sql::Base base, std::string_view user,
                                                        std::string_view password) {
  sql::DefineUserStatement out;
  out.name = sql::Ident{std::string(user)};
  out.base = std::move(base);
  out.hash = hash_password(password);
  if (out.hash.empty()) return fail(err::Internal{"the password could not be hashed"});
  out.code = sql::random_code();
  out.roles = {sql::Ident{"owner"}};
  return out;
}

Auth auth_for_root(Role role) { return Auth{Actor::system_for_root(role)}; }

}  // namespace tolvane::iam
