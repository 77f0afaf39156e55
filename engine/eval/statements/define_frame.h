// The frame every DEFINE kind shares: the Edit right on the kind's resource, the transaction's
// claim with an emptied definition cache, the parents created on demand unless strict, and the
// kind's record written under its key. The kinds that touch data (tables, events, fields and
// indexes) live in files of their own and reach this frame through here.
#pragma once

#include <string_view>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/iam/types/resource.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {

using DefineGuard = kvs::SharedTransaction::Guard;

Result<void> define_allowed(const dbs::Frame& frame, iam::ResourceKind kind, sql::Base base);

// Claims the transaction and empties its definition cache before anything is read.
DefineGuard define_claim(const dbs::Frame& frame);

// The record of kind K written under its key, named by `names`.
template <class K, class... S>
Result<void> define_store(kvs::Transaction& tx, const typename K::Def& def, const S&... names) {
  const kvs::Key key = TRY(key::with_names<typename K::KeyKind>(names...).encode());
  const kvs::Val bytes = TRY(kvs::definition_to_bytes(def));
  return tx.set(key, bytes);
}

// The selected namespace and database, both created on demand unless strict.
struct DefineDbNames {
  std::string_view ns, db;
};
Result<DefineDbNames> define_db_parents(kvs::Transaction& tx, const dbs::Options& opt);

// NONE once `done` succeeded: what a DEFINE answers.
Result<sql::Value> define_none(Result<void> done);

Result<sql::Value> define_table(const sql::DefineTableStatement& s, const dbs::Frame& frame);
Result<sql::Value> define_event(const sql::DefineEventStatement& s, const dbs::Frame& frame);
Result<sql::Value> define_field(const sql::DefineFieldStatement& s, const dbs::Frame& frame);
Result<sql::Value> define_index(const sql::DefineIndexStatement& s, const dbs::Frame& frame);

}  // namespace tolvane::eval
