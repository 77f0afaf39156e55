// DEFINE INDEX: the index definition and the work it starts on the table's records: whatever an
// earlier index of the name kept is removed, then one forced UPDATE writes every record's entries.
// A full-text or MTREE index stays open across the records and is written once, after the last.
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/force.h"
#include "engine/idx/mtree_handle.h"
#include "engine/idx/rebuild_writers.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/key/index_key_names.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/statements/define_frame.h"
#include "engine/key/index.h"
#include "engine/key/table.h"
#include "engine/sql/ast/statements/update.h"

namespace tolvane::eval {
namespace {

// The node caches kept between transactions for the index's trees, under its old kind and its new.
Result<void> define_index_release_stores(const dbs::Frame& frame, kvs::Transaction& tx, std::string_view ns,
                                         std::string_view db, const sql::DefineIndexStatement& s) {
  const auto& stores = frame.ctx().index_stores();
  if (!stores) return {};
  auto before = kvs::catalogue::get<kvs::def::Index>(tx, ns, db, s.what.value, s.name.value);
  if (before) {
    stores->drop_index_stores(key::index_key_names_new(ns, db, *before), before->index);
  } else if (!before.error().is<err::IxNotFound>()) {
    return fail(std::move(before).error());
  }
  stores->drop_index_stores(key::index_key_names_new(ns, db, s), s.index);
  return {};
}

}  // namespace

Result<sql::Value> define_index(const sql::DefineIndexStatement& s, const dbs::Frame& frame) {
  TRY(define_allowed(frame, iam::ResourceKind::Index, sql::Base::Db{}));
  if (const auto* mtree = std::get_if<sql::MTreeParams>(&s.index)) TRY(idx::mtree_distance_usable(mtree->distance));
  {
    DefineGuard guard = define_claim(frame);
    kvs::Transaction& tx = *guard;
    const dbs::Options& opt = frame.opt();
    const DefineDbNames at = TRY(define_db_parents(tx, opt));
    const std::string_view tb = s.what.value;
    const std::string_view ix = s.name.value;
    TRY(kvs::catalogue::ensure<kvs::def::Table>(tx, at.ns, at.db, tb, opt.strict()));
    TRY(define_index_release_stores(frame, tx, at.ns, at.db, s));
    TRY(define_store<kvs::def::Index>(tx, s, at.ns, at.db, tb, ix));
    TRY(tx.delete_prefix(TRY(key::with_names<key::IndexRoot>(at.ns, at.db, tb, ix).encode()), UINT32_MAX));
    // The full-text state lies outside the index root; a new index starts from none of it.
    TRY(tx.del(TRY(key::with_names<key::IndexFullTextState>(at.ns, at.db, tb, ix).encode())));
    TRY(tx.clear_cache_entry(TRY(key::table_index_key_prefix(at.ns, at.db, tb))));
  }
  // Released with the options on every exit: a rebuild that fails writes none of what they hold.
  auto writers = std::make_shared<idx::RebuildWriters>();
  const dbs::Options forced = frame.opt().new_with_force(
      dbs::Force::Index{std::make_shared<const std::vector<sql::DefineIndexStatement>>(1, s), writers});
  // It answers nothing: the rebuild holds one record at a time, however large the table.
  sql::UpdateStatement rebuild;
  rebuild.what.values.emplace_back(sql::Table{s.what.value});
  rebuild.output = sql::Output(sql::Output::None{});
  TRY(statement_compute(rebuild, frame.with(forced)));
  TRY(writers->finish(frame.txn(), frame.ctx().cancellation()));
  return sql::Value();
}

}  // namespace tolvane::eval
