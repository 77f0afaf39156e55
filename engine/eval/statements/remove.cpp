// REMOVE: the Edit right on the kind's resource, the transaction's claim with an emptied
// definition cache, the definition's key deleted and, for the kinds that own a key range
// (namespace, database, scope, table, index), that range too, in bounded batches. Nothing is
// looked up first except the table and index, which must exist.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute_delegates.h"
#include "engine/iam/types/action.h"
#include "engine/iam/types/resource.h"
#include "engine/idx/statement_writers.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/key/database.h"
#include "engine/key/index.h"
#include "engine/key/index_key_names.h"
#include "engine/key/namespace.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/remove.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {
namespace {

using RemoveGuard = kvs::SharedTransaction::Guard;

// Every range is deleted in batches the transaction bounds itself; this only says "all of it".
constexpr std::uint32_t kRemoveAll = UINT32_MAX;

Result<void> remove_allowed(const dbs::Frame& frame, iam::ResourceKind kind, const sql::Base& base) {
  return frame.opt().is_allowed(iam::Action::Edit, kind, base);
}

// Claims the transaction; the guard releases it on every way out.
RemoveGuard remove_claim(const dbs::Frame& frame) { return frame.txn().lock(); }

template <class K>
Result<void> remove_key(kvs::Transaction& tx, const K& k) {
  return tx.del(TRY(k.encode()));
}

// The prefix's own key and everything continuing it below 0xFF; a name's closing 0x00 keeps
// "a" from reaching into "ab".
template <class K>
Result<void> remove_prefix(kvs::Transaction& tx, const K& k) {
  const kvs::Key root = TRY(k.encode());
  if (root.empty()) return fail(err::Internal{"refusing to remove an empty key prefix"});
  return tx.delete_prefix(root, kRemoveAll);
}

Result<sql::Value> remove_none(Result<void> done) {
  TRY(std::move(done));
  return sql::Value();
}

struct RemoveDbNames {
  std::string_view ns, db;
};
Result<RemoveDbNames> remove_db_names(const dbs::Options& opt) {
  return RemoveDbNames{TRY(opt.ns()), TRY(opt.db())};
}

Result<sql::Value> remove_kind(const sql::RemoveNamespaceStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Namespace, sql::Base::Root{}));
  RemoveGuard guard = remove_claim(frame);
  kvs::Transaction& tx = *guard;
  const std::string_view ns = s.name.value;
  // The trees of the namespace being removed, whichever namespace the session selects.
  if (const auto& stores = frame.ctx().index_stores()) TRY(stores->drop_namespace_stores(ns));
  kvs::transaction_cache_clear(tx);
  TRY(remove_key(tx, key::Namespace{ns}));
  return remove_none(remove_prefix(tx, key::NamespaceRoot{ns}));
}

Result<sql::Value> remove_kind(const sql::RemoveDatabaseStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Database, sql::Base::Ns{}));
  const std::string_view ns = TRY(frame.opt().ns());
  RemoveGuard guard = remove_claim(frame);
  kvs::Transaction& tx = *guard;
  const std::string_view db = s.name.value;
  // A database defined again under the name must not meet the removed one's cached trees.
  if (const auto& stores = frame.ctx().index_stores()) TRY(stores->drop_database_stores(ns, db));
  kvs::transaction_cache_clear(tx);
  TRY(remove_key(tx, key::DatabaseAlias{ns, db}));
  return remove_none(remove_prefix(tx, key::DatabaseRoot{ns, db}));
}

Result<sql::Value> remove_kind(const sql::RemoveFunctionStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Function, sql::Base::Db{}));
  const RemoveDbNames at = TRY(remove_db_names(frame.opt()));
  RemoveGuard guard = remove_claim(frame);
  kvs::transaction_cache_clear(*guard);
  return remove_none(remove_key(*guard, key::DatabaseFunction{at.ns, at.db, s.name.value}));
}

Result<sql::Value> remove_kind(const sql::RemoveAnalyzerStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Analyzer, sql::Base::Db{}));
  const RemoveDbNames at = TRY(remove_db_names(frame.opt()));
  RemoveGuard guard = remove_claim(frame);
  kvs::transaction_cache_clear(*guard);
  return remove_none(remove_key(*guard, key::DatabaseAnalyzer{at.ns, at.db, s.name.value}));
}

Result<sql::Value> remove_kind(const sql::RemoveParamStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Parameter, sql::Base::Db{}));
  const RemoveDbNames at = TRY(remove_db_names(frame.opt()));
  RemoveGuard guard = remove_claim(frame);
  kvs::transaction_cache_clear(*guard);
  return remove_none(remove_key(*guard, key::DatabaseParameter{at.ns, at.db, s.name.value}));
}

Result<sql::Value> remove_kind(const sql::RemoveModelStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Model, sql::Base::Db{}));
  const RemoveDbNames at = TRY(remove_db_names(frame.opt()));
  RemoveGuard guard = remove_claim(frame);
  kvs::transaction_cache_clear(*guard);
  return remove_none(remove_key(*guard, key::DatabaseModel{at.ns, at.db, s.name.value, s.version}));
}

Result<sql::Value> remove_kind(const sql::RemoveScopeStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Scope, sql::Base::Db{}));
  const RemoveDbNames at = TRY(remove_db_names(frame.opt()));
  RemoveGuard guard = remove_claim(frame);
  kvs::Transaction& tx = *guard;
  kvs::transaction_cache_clear(tx);
  TRY(remove_key(tx, key::DatabaseScope{at.ns, at.db, s.name.value}));
  return remove_none(remove_prefix(tx, key::ScopeRoot{at.ns, at.db, s.name.value}));
}

Result<sql::Value> remove_kind(const sql::RemoveUserStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Actor, s.base));
  if (std::holds_alternative<sql::Base::Sc>(s.base)) return fail(err::InvalidLevel{sql::display(s.base)});
  const dbs::Options& opt = frame.opt();
  const std::string_view user = s.name.value;
  if (std::holds_alternative<sql::Base::Root>(s.base)) {
    RemoveGuard guard = remove_claim(frame);
    kvs::transaction_cache_clear(*guard);
    return remove_none(remove_key(*guard, key::User{user}));
  }
  if (std::holds_alternative<sql::Base::Ns>(s.base)) {
    const std::string_view ns = TRY(opt.ns());
    RemoveGuard guard = remove_claim(frame);
    kvs::transaction_cache_clear(*guard);
    return remove_none(remove_key(*guard, key::NamespaceUser{ns, user}));
  }
  const RemoveDbNames at = TRY(remove_db_names(opt));
  RemoveGuard guard = remove_claim(frame);
  kvs::transaction_cache_clear(*guard);
  return remove_none(remove_key(*guard, key::DatabaseUser{at.ns, at.db, user}));
}

Result<sql::Value> remove_kind(const sql::RemoveTokenStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Actor, s.base));
  if (std::holds_alternative<sql::Base::Root>(s.base)) return fail(err::InvalidLevel{sql::display(s.base)});
  const dbs::Options& opt = frame.opt();
  const std::string_view token = s.name.value;
  if (std::holds_alternative<sql::Base::Ns>(s.base)) {
    const std::string_view ns = TRY(opt.ns());
    RemoveGuard guard = remove_claim(frame);
    kvs::transaction_cache_clear(*guard);
    return remove_none(remove_key(*guard, key::NamespaceToken{ns, token}));
  }
  const RemoveDbNames at = TRY(remove_db_names(opt));
  RemoveGuard guard = remove_claim(frame);
  kvs::transaction_cache_clear(*guard);
  if (const auto* sc = std::get_if<sql::Base::Sc>(&s.base)) {
    return remove_none(remove_key(*guard, key::ScopeToken{at.ns, at.db, sc->name.value, token}));
  }
  return remove_none(remove_key(*guard, key::DatabaseToken{at.ns, at.db, token}));
}

Result<sql::Value> remove_kind(const sql::RemoveTableStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Table, sql::Base::Db{}));
  const RemoveDbNames at = TRY(remove_db_names(frame.opt()));
  RemoveGuard guard = remove_claim(frame);
  kvs::Transaction& tx = *guard;
  const std::string_view tb = s.name.value;
  if (const auto& stores = frame.ctx().index_stores()) TRY(stores->drop_table_stores(tx, at.ns, at.db, tb));
  kvs::transaction_cache_clear(tx);
  const sql::DefineTableStatement def = TRY(kvs::catalogue::get<kvs::def::Table>(tx, at.ns, at.db, tb));
  TRY(remove_key(tx, key::DatabaseTable{at.ns, at.db, tb}));
  // Records, edges, the table's own definitions, live queries, index data and full-text state.
  TRY(remove_prefix(tx, key::TableRoot{at.ns, at.db, tb}));
  // A view stops being fed by its sources.
  if (def.view) {
    for (const sql::Table& source : def.view->what.tables) {
      TRY(remove_key(tx, key::TableView{at.ns, at.db, source.value, tb}));
    }
  }
  return sql::Value();
}

Result<sql::Value> remove_kind(const sql::RemoveEventStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Event, sql::Base::Db{}));
  const RemoveDbNames at = TRY(remove_db_names(frame.opt()));
  RemoveGuard guard = remove_claim(frame);
  kvs::transaction_cache_clear(*guard);
  return remove_none(remove_key(*guard, key::TableEvent{at.ns, at.db, s.what.value, s.name.value}));
}

Result<sql::Value> remove_kind(const sql::RemoveFieldStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Field, sql::Base::Db{}));
  const RemoveDbNames at = TRY(remove_db_names(frame.opt()));
  RemoveGuard guard = remove_claim(frame);
  kvs::transaction_cache_clear(*guard);
  // Fields are filed under their path as written, so a nested one is addressed whole.
  const std::string path = sql::display(s.name);
  return remove_none(remove_key(*guard, key::TableField{at.ns, at.db, s.what.value, path}));
}

Result<sql::Value> remove_kind(const sql::RemoveIndexStatement& s, const dbs::Frame& frame) {
  TRY(remove_allowed(frame, iam::ResourceKind::Index, sql::Base::Db{}));
  const RemoveDbNames at = TRY(remove_db_names(frame.opt()));
  RemoveGuard guard = remove_claim(frame);
  kvs::Transaction& tx = *guard;
  const std::string_view tb = s.what.value;
  const std::string_view ix = s.name.value;
  {
    // Read fresh: a cached copy would outlive this removal in the cache's other holders.
    const sql::DefineIndexStatement def = TRY(kvs::catalogue::get<kvs::def::Index>(tx, at.ns, at.db, tb, ix));
    if (const auto& stores = frame.ctx().index_stores()) {
      stores->drop_index_stores(key::index_key_names_new(at.ns, at.db, def), def.index);
    }
  }
  kvs::transaction_cache_clear(tx);
  TRY(remove_key(tx, key::IndexDefinition{at.ns, at.db, tb, ix}));
  TRY(remove_prefix(tx, key::IndexRoot{at.ns, at.db, tb, ix}));
  // The full-text state lies outside the index root; an index defined again starts from none.
  return remove_none(remove_key(tx, key::IndexFullTextState{at.ns, at.db, tb, ix}));
}

}  // namespace

Result<sql::Value> statement_compute(const sql::RemoveStatement& s, const dbs::Frame& frame) {
  // What a removal deletes of an index must not come back with writes still held.
  TRY(idx::write_out_statement_writers(frame));
  return std::visit([&](const auto& kind) { return remove_kind(kind, frame); },
                    static_cast<const sql::RemoveStatementVariant&>(s));
}

}  // namespace tolvane::eval
