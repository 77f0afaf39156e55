#include "client/router_signup.h"

#include <memory>
#include <optional>
#include <utility>

#include "engine/dbs/datastore.h"
#include "engine/err/within_memory.h"
#include "engine/iam/token.h"
#include "engine/iam/token_issue.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"
#include "engine/sql/ast/statements/define/scope.h"
#include "engine/sql/value_ops/object_utils.h"
#include "engine/sql/value_ops/value_record.h"
#include "engine/util/log.h"

namespace tolvane::client {
namespace {

constexpr std::string_view kLogTarget = "tolvane::client::router";

// The credential under `upper`, else under `lower`, as raw text.
std::optional<std::string> credential(const sql::Object& credentials, const char* upper, const char* lower) {
  auto it = credentials.entries.find(upper);
  if (it == credentials.entries.end()) it = credentials.entries.find(lower);
  if (it == credentials.entries.end()) return std::nullopt;
  return it->second.as_raw_string();
}

}  // namespace

Result<std::string> scope_signup(dbs::Datastore& ds, iam::Session& session, sql::Object credentials) {
  if (auto computed = sql::object_validate_computed(credentials); !computed) return fail(std::move(computed).error());
  auto ns = credential(credentials, "NS", "ns");
  auto db = credential(credentials, "DB", "db");
  auto sc = credential(credentials, "SC", "sc");
  if (!ns || !db || !sc) return fail(err::InvalidSignup{});

  auto txn = ds.transaction(false);
  if (!txn) return fail(std::move(txn).error());
  auto scope = kvs::catalogue::get<kvs::def::Scope>(*txn, *ns, *db, *sc);
  if (auto cancelled = txn->cancel(); !cancelled) return fail(std::move(cancelled).error());
  // Every failure answers the one text of a failed sign-up, so that no answer tells which scopes
  // exist or how one signs up; only the scope's own THROW and memory refused to it say more.
  if (!scope || !scope->signup) return fail(err::InvalidSignup{});

  // The expression runs as the engine's Editor of the scope's database, never above it.
  const iam::Session evaluation = iam::scope_evaluation_session(session, *ns, *db);
  dbs::Variables vars(std::make_move_iterator(credentials.entries.begin()),
                      std::make_move_iterator(credentials.entries.end()));
  auto result = ds.evaluate(*scope->signup, evaluation, std::move(vars));
  if (!result) {
    if (result.error().is<err::Thrown>() || err::is_memory_refusal(result.error())) return fail(std::move(result).error());
    return fail(err::InvalidSignup{});
  }
  std::optional<sql::Thing> record = sql::value_record(std::move(*result));
  if (!record) return fail(err::InvalidSignup{});

  auto exp = iam::token_expiry(scope->session);
  if (!exp) return fail(std::move(exp).error());
  const std::string id = sql::display(*record);
  iam::Claims claims = iam::signin_claims(*exp, *ns, *db, *sc, id);
  log::trace(kLogTarget, "Signing up to scope `{}`", *sc);
  auto token = iam::encode_token(claims, scope->code);

  session.tk = iam::claims_to_value(claims);
  session.ns = *ns;
  session.db = *db;
  session.sc = *sc;
  session.sd = sql::Value(*record);
  session.exp = *exp;
  iam::Auth auth;
  auth.actor.res = iam::Resource{id, iam::ResourceKind::Actor, iam::Level::Scope{*ns, *db, *sc}};
  session.auth = std::make_shared<const iam::Auth>(std::move(auth));

  if (!token) return fail(err::TokenMakingFailed{});
  return std::move(*token);
}

}  // namespace tolvane::client
