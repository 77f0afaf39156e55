#include "engine/eval/statements/delete_whole_table.h"

#include <string_view>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/force.h"
#include "engine/dbs/options.h"
#include "engine/doc/view_groups_emptied.h"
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

// Whether removing the table's record keys is all the per-record steps would do, beside the
// views the table feeds: those fed by it when so, else nullopt. A view table (`view`: one being
// emptied by its source's delete) must feed none itself.
Result<std::optional<kvs::SharedDefs<sql::DefineTableStatement>>> nothing_per_record(
    kvs::Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb, bool view) {
  using Fed = std::optional<kvs::SharedDefs<sql::DefineTableStatement>>;
  auto table = kvs::catalogue::get_cached<kvs::def::Table>(tx, ns, db, tb);
  if (!table) {
    if (table.error().is<err::TbNotFound>()) return Fed();
    return fail(std::move(table).error());
  }
  if (static_cast<bool>((*table)->view) != view || (*table)->changefeed) return Fed();
  auto database = kvs::catalogue::get_cached<kvs::def::Database>(tx, ns, db);
  if (!database) {
    if (database.error().is<err::DbNotFound>()) return Fed();
    return fail(std::move(database).error());
  }
  if ((*database)->changefeed) return Fed();
  if (!TRY(kvs::catalogue::list<kvs::def::Index>(tx, ns, db, tb))->empty()) return Fed();
  if (!TRY(kvs::catalogue::list<kvs::def::Event>(tx, ns, db, tb))->empty()) return Fed();
  if (!TRY(kvs::catalogue::list<kvs::def::LiveQuery>(tx, ns, db, tb))->empty()) return Fed();
  auto fed = TRY(kvs::catalogue::list<kvs::def::View>(tx, ns, db, tb));
  if (view && !fed->empty()) return Fed();
  // An edge of any record would need its edge records deleted, or its own graph keys.
  const kvs::RangeCursor edges{TRY(key::key_graph_table_prefix(ns, db, tb)), TRY(key::key_graph_table_suffix(ns, db, tb))};
  if (!TRY(tx.scan(edges, 1)).pairs.empty()) return Fed();
  return Fed(std::move(fed));
}

// Whether every view fed by the table is one whose table runs nothing per record either.
Result<bool> view_tables_plain(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                               const kvs::SharedDefs<sql::DefineTableStatement>& views) {
  for (const sql::DefineTableStatement& def : *views)
    if (!def.view || !TRY(nothing_per_record(tx, ns, db, def.name.value, true))) return false;
  return true;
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
  const kvs::Key begin = TRY(key::key_thing_prefix(ns, db, table->value));
  const kvs::Key end = TRY(key::key_thing_suffix(ns, db, table->value));
  kvs::SharedDefs<sql::DefineTableStatement> views;
  {
    auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
    auto fed = TRY(nothing_per_record(*g, ns, db, table->value, false));
    if (!fed) return std::nullopt;
    if ((*fed)->empty()) {
      TRY(g->delete_range(begin, end, kDeleteBatch));
      return sql::Value(sql::Array{});
    }
    // An import feeds no view, and a forced run is a rebuild's.
    if (opt.import() || !opt.force().is_none() || !TRY(view_tables_plain(*g, ns, db, *fed))) return std::nullopt;
    views = std::move(*fed);
  }
  // Nothing is written before every view is proven emptied.
  const std::optional<doc::ViewGroupsEmptied> emptied = TRY(doc::view_groups_emptied(frame, ns, db, table->value, views));
  if (!emptied) return std::nullopt;
  auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
  TRY(g->delete_range(begin, end, kDeleteBatch));
  TRY(doc::delete_view_groups(*g, *emptied));
  return sql::Value(sql::Array{});
}

}  // namespace tolvane::eval
