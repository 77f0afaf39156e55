// DEFINE EVENT: the event stored as written under its table, which is created on demand with the
// namespace and database unless strict. Nothing is evaluated here: the condition and the actions
// run in the document pipeline for each record the table's writes change.
#include "engine/eval/statements/define_frame.h"

#include "engine/sql/ast/statements/define/event.h"

namespace tolvane::eval {

Result<sql::Value> define_event(const sql::DefineEventStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Event, sql::Base::Db{}));
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const DefineDbNames at = TRY(define_db_parents(tx, frame.opt()));
  TRY(kvs::catalogue::ensure<kvs::def::Table>(tx, at.ns, at.db, s.what.value, frame.opt().strict()));
  return define_none(define_store<kvs::def::Event>(tx, s, at.ns, at.db, s.what.value, s.name.value));
}

}  // namespace tolvane::eval
