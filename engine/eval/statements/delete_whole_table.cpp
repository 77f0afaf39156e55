#include "engine/eval/statements/delete_whole_table.h"

#include <string_view>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/iam/types/action.h"
#include "engine/key/graph.h"
#include "engine/key/thing.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/delete.h"
#include "engine/sql/ast/statements/live.h"

namespace tolvane::eval {
namespace {

// The table of `DELETE table` with no clause that needs the records one by one.
const sql::Table* plain_table_target(const sql::DeleteStatement& s) {
  if (s.only || s.cond || s.timeout || s.what.values.size() != 1) return nullptr;
  if (s.output && !std::holds_alternative<sql::Output::None>(*s.output)) return nullptr;
  return std::get_if<sql::Table>(&s.what.values.front().variant());
}

// Whether removing the table's record keys is all the per-record steps would do.
Result<bool> nothing_per_record(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                std::string_view tb) {
  auto table = kvs::catalogue::get_cached<kvs::def::Table>(tx, ns, db, tb);
  if (!table) {
    if (table.error().is<err::TbNotFound>()) return false;
    return fail(std::move(table).error());
  }
  if ((*table)->view || (*table)->changefeed) return false;
  auto database = kvs::catalogue::get_cached<kvs::def::Database>(tx, ns, db);
  if (!database) {
    if (database.error().is<err::DbNotFound>()) return false;
    return fail(std::move(database).error());
  }
  if ((*database)->changefeed) return false;
  if (!TRY(kvs::catalogue::list<kvs::def::Index>(tx, ns, db, tb))->empty()) return false;
  if (!TRY(kvs::catalogue::list<kvs::def::Event>(tx, ns, db, tb))->empty()) return false;
  if (!TRY(kvs::catalogue::list<kvs::def::View>(tx, ns, db, tb))->empty()) return false;
  if (!TRY(kvs::catalogue::list<kvs::def::LiveQuery>(tx, ns, db, tb))->empty()) return false;
  // An edge of any record would need its edge records deleted, or its own graph keys.
  const kvs::RangeCursor edges{TRY(key::key_graph_table_prefix(ns, db, tb)), TRY(key::key_graph_table_suffix(ns, db, tb))};
  return TRY(tx.scan(edges, 1)).pairs.empty();
}

constexpr std::uint32_t kDeleteBatch = 1000;

}  // namespace

Result<std::optional<sql::Value>> delete_whole_table(const sql::DeleteStatement& s, const dbs::Frame& frame) {
  const sql::Table* table = plain_table_target(s);
  if (table == nullptr) return std::nullopt;
  const dbs::Options& opt = frame.opt();
  if (!opt.selected_ns() || !opt.selected_db() || opt.check_perms(iam::Action::Edit)) return std::nullopt;
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
  if (!TRY(nothing_per_record(*g, ns, db, table->value))) return std::nullopt;
  const kvs::Key begin = TRY(key::key_thing_prefix(ns, db, table->value));
  const kvs::Key end = TRY(key::key_thing_suffix(ns, db, table->value));
  TRY(g->delete_range(begin, end, kDeleteBatch));
  return sql::Value(sql::Array{});
}

}  // namespace tolvane::eval
