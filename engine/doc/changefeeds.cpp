// The change-feed step: a changed record of a table that keeps a change feed, or whose database
// keeps one, is recorded in the transaction's change-feed buffer and written at commit. A record
// left NONE or NULL is recorded as deleted; otherwise its new value, and with change-feed live
// queries switched on also its previous value.
#include <variant>

#include "engine/cf/change_feed_writer.h"
#include "engine/cnf/feature_flags.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/table.h"

namespace tolvane::doc {

Result<void> Document::changefeeds(const Frame& frame, const Stm&) {
  if (!changed() || !id) return {};
  const dbs::Options& opt = frame.opt();
  kvs::SharedTransaction& txn = frame.txn();
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  auto g = TRY(txn.lock(frame.ctx().cancellation()));
  // Looking for a feed defines nothing: a table that is not defined has no feed of its own.
  auto tb = cached_table(*g, ns, db);
  if (!tb && !tb.error().is<err::TbNotFound>()) return fail(std::move(tb).error());
  bool keeps = tb && (*tb)->changefeed.has_value();
  if (!keeps) {
    auto database = kvs::catalogue::database_cached(*g, ns, db);
    if (!database && !database.error().is<err::DbNotFound>()) return fail(std::move(database).error());
    keeps = database && (*database)->changefeed.has_value();
  }
  if (!keeps) return {};
  const sql::Value& after = current.value();
  if (std::holds_alternative<sql::Value::None>(after.variant()) || std::holds_alternative<sql::Value::Null>(after.variant())) {
    return cf::record_table_mutation(*g, ns, db, id->tb, cf::TableMutation::RecordDelete{*id});
  }
  // Written from the record where it is: a mutation holding a copy of a large record would hold
  // it once more beside its stored form.
  const sql::Value* previous = cnf::feature_flag_enabled(cnf::kChangeFeedLiveQueries) ? &initial.value() : nullptr;
  return cf::record_record_change(*g, ns, db, id->tb, *id, previous, after);
}

}  // namespace tolvane::doc
