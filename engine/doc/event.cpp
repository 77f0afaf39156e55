// The event step: the table's events run for a record the statement changed. Each event's WHEN
// is computed with "event" ("CREATE", "UPDATE" or "DELETE"), "value" (the record after the
// change, for DELETE the record as it was), "after" and "before" in scope, against that same
// version of the record; a truthy answer runs its THEN expressions in order. Events run with
// permission checks off, one after another; the first error ends the step. OPTION IMPORT and an
// unchanged record run none.
#include <string>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/eval/compute.h"
#include "engine/idx/readable_index.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define/event.h"

namespace tolvane::doc {

Result<void> Document::event(const Frame& frame, const Stm& stm) {
  const dbs::Options& opt = frame.opt();
  if (opt.import() || !changed()) return {};
  if (!id) return {};
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  // The lock covers the read of the list only, never an event's own statements.
  const auto read_events = [&]() -> Result<kvs::SharedDefs<sql::DefineEventStatement>> {
    auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
    return kvs::catalogue::list_of_table<kvs::def::Event>(*g, table_lists(*g, ns, db), ns, db, id->tb);
  };
  const auto defs = TRY(read_events());
  if (defs->empty()) return {};
  // Copied only for a table that has events: most have none.
  const dbs::Options unchecked = opt.with_perms(false);
  const bool del = stm.kind() == dbs::IterationKind::Delete;
  const sql::Value kind(sql::Strand{std::string(del ? "DELETE" : is_new() ? "CREATE" : "UPDATE")});
  const DocumentVersion& in_scope = del ? initial : current;
  const eval::CurrentDoc doc = in_scope.cursor();
  for (const sql::DefineEventStatement& ev : *defs) {
    dbs::Context child = dbs::Context::new_child(frame.ctx());
    child.add_value("event", dbs::ContextValue::borrowed(kind));
    child.add_value("value", dbs::ContextValue::borrowed(in_scope.value()));
    child.add_value("after", dbs::ContextValue::borrowed(current.value()));
    child.add_value("before", dbs::ContextValue::borrowed(initial.value()));
    const Frame run = frame.with(child).with(unchecked).with_doc(&doc);
    const sql::Value when = TRY(eval::compute(ev.when, run));
    if (!when.is_truthy()) continue;
    for (const sql::Value& then : ev.then.values) {
      // The event runs without permission checks; what its error tells is judged for the session.
      auto done = eval::compute(then, run);
      if (!done) return fail(TRY(idx::unique_conflict_for_session(frame, std::move(done).error())));
    }
  }
  return {};
}

}  // namespace tolvane::doc
