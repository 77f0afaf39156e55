// DEFINE TABLE: the table definition and the work it starts on the table's records. A plain table
// is only stored (with its table-define change when it keeps a feed of its own); a view empties
// its own key space, registers under each source table and is fed once from every source record.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cf/change_feed_writer.h"
#include "engine/dbs/force.h"
#include "engine/doc/view_feed.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/statements/define_frame.h"
#include "engine/key/table.h"
#include "engine/kvs/id_generator.h"
#include "engine/sql/ast/statements/update.h"

namespace tolvane::eval {
namespace {

bool define_table_reads(const sql::View& view, std::string_view tb) {
  for (const sql::Table& source : view.what.tables)
    if (source.value == tb) return true;
  return false;
}

// The registrations an earlier view of this name left under its sources: the new definition
// replaces them, so records of a table it no longer reads stop feeding it.
Result<void> define_table_unregister(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                     std::string_view name) {
  auto before = kvs::catalogue::get<kvs::def::Table>(tx, ns, db, name);
  if (!before) {
    if (before.error().is<err::TbNotFound>()) return {};
    return fail(std::move(before).error());
  }
  if (!before->view) return {};
  for (const sql::Table& source : before->view->what.tables) {
    const kvs::Key k = TRY(key::with_names<key::TableView>(ns, db, source.value, name).encode());
    TRY(tx.del(k));
    TRY(tx.clear_cache_entry(TRY(key::key_ft_prefix(ns, db, source.value))));
  }
  return {};
}

// One UPDATE of a whole source table, its records fed into the forced view. The source may be a
// view itself, whose records only the views' own writes may touch.
Result<void> define_table_rebuild(const dbs::Frame& frame, const dbs::Options& forced, const std::string& source) {
  const doc::ViewFeed feed(source);
  sql::UpdateStatement rebuild;
  rebuild.what.values.emplace_back(sql::Table{source});
  // It answers nothing: the rebuild holds one record at a time, however large the source.
  rebuild.output = sql::Output(sql::Output::None{});
  TRY(statement_compute(rebuild, frame.with(forced)));
  return {};
}

}  // namespace

Result<sql::Value> define_table(const sql::DefineTableStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Table, sql::Base::Db{}));
  const std::string_view name = s.name.value;
  // A view fed by its own records would write itself on every write of itself.
  if (s.view && define_table_reads(*s.view, name)) return fail(err::TableIsView{std::string(name)});
  DefineGuard guard = define_claim(frame);
  kvs::Transaction& tx = *guard;
  const dbs::Options& opt = frame.opt();
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  const sql::DefineNamespaceStatement nsd = TRY(kvs::catalogue::ensure<kvs::def::Namespace>(tx, ns, opt.strict()));
  const sql::DefineDatabaseStatement dbd = TRY(kvs::catalogue::ensure<kvs::def::Database>(tx, ns, db, opt.strict()));
  TRY(define_table_unregister(tx, ns, db, name));

  sql::DefineTableStatement stored = s;
  if (!s.id && nsd.id && dbd.id) stored.id = TRY(kvs::next_table_id(tx, *nsd.id, *dbd.id));
  TRY(define_store<kvs::def::Table>(tx, stored, ns, db, name));

  if (!s.view) {
    // Only a table's own feed keeps its definitions; a database feed keeps its records' changes.
    if (stored.changefeed) TRY(cf::record_table_mutation(tx, ns, db, name, cf::TableMutation::TableDefine{stored}));
    return sql::Value();
  }

  TRY(tx.delete_prefix(TRY(key::with_names<key::TableRoot>(ns, db, name).encode()), UINT32_MAX));
  for (const sql::Table& source : s.view->what.tables) {
    TRY(define_store<kvs::def::View>(tx, s, ns, db, source.value, name));
    TRY(tx.clear_cache_entry(TRY(key::key_ft_prefix(ns, db, source.value))));
  }
  guard.unlock();

  const dbs::Options forced = opt.new_with_force(
      dbs::Force::Table{std::make_shared<const std::vector<sql::DefineTableStatement>>(1, std::move(stored))});
  for (const sql::Table& source : s.view->what.tables) TRY(define_table_rebuild(frame, forced, source.value));
  return sql::Value();
}

}  // namespace tolvane::eval
