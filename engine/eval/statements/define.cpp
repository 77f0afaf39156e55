// DEFINE: the frame every kind shares (the Edit right on the kind's resource, the transaction's
// claim, an emptied definition cache, the parents created on demand unless strict) and each kind's
// own record, written over whatever its key held. DEFINE USER refuses, outside an import, a hash
// costlier than a new one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/statements/define_frame.h"
#include "engine/iam/types/action.h"
#include "engine/iam/types/argon2_password.h"
#include "engine/iam/types/resource.h"
#include "engine/idx/statement_writers.h"
#include "engine/key/field_table.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/kvs/id_generator.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/key/database.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {
namespace {

Result<sql::Value> define_kind(const sql::DefineNamespaceStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Namespace, sql::Base::Root{}));
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  if (s.id) return define_none(define_store<kvs::def::Namespace>(tx, s, s.name.value));
  sql::DefineNamespaceStatement copy = s;
  copy.id = TRY(kvs::next_namespace_id(tx));
  return define_none(define_store<kvs::def::Namespace>(tx, copy, s.name.value));
}

Result<sql::Value> define_kind(const sql::DefineDatabaseStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Database, sql::Base::Ns{}));
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const std::string_view ns = TRY(frame.opt().ns());
  const sql::DefineNamespaceStatement parent =
      TRY(kvs::catalogue::ensure<kvs::def::Namespace>(tx, ns, frame.opt().strict()));
  // Database ids count within a namespace that has an id of its own.
  if (s.id || !parent.id) return define_none(define_store<kvs::def::Database>(tx, s, ns, s.name.value));
  sql::DefineDatabaseStatement copy = s;
  copy.id = TRY(kvs::next_database_id(tx, *parent.id));
  return define_none(define_store<kvs::def::Database>(tx, copy, ns, s.name.value));
}

Result<sql::Value> define_kind(const sql::DefineFunctionStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Function, sql::Base::Db{}));
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const DefineDbNames at = TRY(define_db_parents(tx, frame.opt()));
  return define_none(define_store<kvs::def::Function>(tx, s, at.ns, at.db, s.name.value));
}

Result<sql::Value> define_kind(const sql::DefineParamStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Parameter, sql::Base::Db{}));
  // Computed before the claim: the value may read parameters or run subqueries through the same
  // transaction, which would wait on this statement's own claim.
  sql::DefineParamStatement stored{s.name, TRY(compute(s.value, frame)), s.comment, s.permissions};
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const DefineDbNames at = TRY(define_db_parents(tx, frame.opt()));
  return define_none(define_store<kvs::def::Param>(tx, stored, at.ns, at.db, s.name.value));
}

Result<sql::Value> define_kind(const sql::DefineAnalyzerStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Analyzer, sql::Base::Db{}));
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const DefineDbNames at = TRY(define_db_parents(tx, frame.opt()));
  return define_none(define_store<kvs::def::Analyzer>(tx, s, at.ns, at.db, s.name.value));
}

Result<sql::Value> define_kind(const sql::DefineModelStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Model, sql::Base::Db{}));
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const DefineDbNames at = TRY(define_db_parents(tx, frame.opt()));
  return define_none(define_store<kvs::def::Model>(tx, s, at.ns, at.db, s.name.value, s.version));
}

// The scope a scope token belongs to; created on demand unless strict. A scope made here gets a
// random code of its own, so no scope ever signs with an empty secret.
Result<void> define_ensure_scope(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                 std::string_view sc, bool strict) {
  auto found = kvs::catalogue::get<kvs::def::Scope>(tx, ns, db, sc);
  if (found) return {};
  if (!found.error().is<err::ScNotFound>() || strict) return fail(std::move(found).error());
  const sql::DefineScopeStatement fresh{sql::Ident{std::string(sc)}, sql::random_code(), std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt};
  const key::DatabaseScope k{ns, db, sc};
  const kvs::Key key = TRY(k.encode());
  const kvs::Val bytes = TRY(kvs::definition_to_bytes(fresh));
  return tx.put_new(key::DatabaseScope::kCategory, key, bytes);
}

Result<sql::Value> define_kind(const sql::DefineScopeStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Scope, sql::Base::Db{}));
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const DefineDbNames at = TRY(define_db_parents(tx, frame.opt()));
  return define_none(define_store<kvs::def::Scope>(tx, s, at.ns, at.db, s.name.value));
}

Result<sql::Value> define_kind(const sql::DefineTokenStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Actor, s.base));
  if (std::holds_alternative<sql::Base::Root>(s.base)) return fail(err::InvalidLevel{"ROOT"});
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const dbs::Options& opt = frame.opt();
  const std::string_view ns = TRY(opt.ns());
  if (std::holds_alternative<sql::Base::Ns>(s.base)) {
    TRY(kvs::catalogue::ensure<kvs::def::Namespace>(tx, ns, opt.strict()));
    return define_none(define_store<kvs::def::NamespaceToken>(tx, s, ns, s.name.value));
  }
  const DefineDbNames at = TRY(define_db_parents(tx, opt));
  if (const auto* sc = std::get_if<sql::Base::Sc>(&s.base)) {
    TRY(define_ensure_scope(tx, at.ns, at.db, sc->name.value, opt.strict()));
    return define_none(define_store<kvs::def::ScopeToken>(tx, s, at.ns, at.db, sc->name.value, s.name.value));
  }
  return define_none(define_store<kvs::def::DatabaseToken>(tx, s, at.ns, at.db, s.name.value));
}

// Every sign-in costs what checking a new hash costs, so a new user's hash may ask for no more work
// (memory times passes). An import stores it as given and names the user in its answer: a dump of
// an earlier build may hold one, and a sign-in refuses such a stored hash after a check of a new
// hash's work alone.
bool passhash_too_costly(std::string_view hash) {
  const std::optional<iam::Argon2Cost> cost = iam::argon2_check_cost(hash);
  return cost && !cost->within_new_hash();
}

Result<sql::Value> define_kind(const sql::DefineUserStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Actor, s.base));
  if (std::holds_alternative<sql::Base::Sc>(s.base)) return fail(err::InvalidLevel{sql::display(s.base)});
  if (!frame.opt().import() && passhash_too_costly(s.hash)) return fail(err::PasshashTooCostly{});
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const dbs::Options& opt = frame.opt();
  if (std::holds_alternative<sql::Base::Root>(s.base)) {
    return define_none(define_store<kvs::def::RootUser>(tx, s, s.name.value));
  }
  if (std::holds_alternative<sql::Base::Ns>(s.base)) {
    const std::string_view ns = TRY(opt.ns());
    TRY(kvs::catalogue::ensure<kvs::def::Namespace>(tx, ns, opt.strict()));
    return define_none(define_store<kvs::def::NamespaceUser>(tx, s, ns, s.name.value));
  }
  const DefineDbNames at = TRY(define_db_parents(tx, opt));
  return define_none(define_store<kvs::def::DatabaseUser>(tx, s, at.ns, at.db, s.name.value));
}

Result<sql::Value> define_kind(const sql::DefineTableStatement& s, const dbs::Frame& frame) {
  return define_table(s, frame);
}
Result<sql::Value> define_kind(const sql::DefineEventStatement& s, const dbs::Frame& frame) {
  return define_event(s, frame);
}
Result<sql::Value> define_kind(const sql::DefineFieldStatement& s, const dbs::Frame& frame) {
  return define_field(s, frame);
}
Result<sql::Value> define_kind(const sql::DefineIndexStatement& s, const dbs::Frame& frame) {
  return define_index(s, frame);
}

}  // namespace

Result<sql::Value> statement_compute(const sql::DefineStatement& s, const dbs::Frame& frame) {
  // A definition may rebuild an index, or change how later records are indexed.
  TRY(idx::write_out_statement_writers(frame));
  return std::visit([&](const auto& kind) { return define_kind(kind, frame); },
                    static_cast<const sql::DefineStatementVariant&>(s));
}

}  // namespace tolvane::eval
