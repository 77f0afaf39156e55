#include "engine/cf/gc.h"

#include <algorithm>

#include "engine/key/change.h"
#include "engine/key/ts.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/table.h"

namespace tolvane::cf {

namespace {

// The whole seconds a change feed keeps its entries; 0 without one.
std::uint64_t expiry_secs(const std::optional<sql::ChangeFeed>& cf) { return cf ? cf->expiry.secs : 0; }

// Drops the timestamp entries between the database's oldest one and `kept`, the entry the
// watermark was read from, so that the next tick's lookup reads two entries however long the
// database has ticked. The oldest stays: a reader asking for an earlier time still learns that the
// history begins later, and one asking for a time in between starts from it where it started
// before, since nothing stamped below the watermark is left.
Result<void> gc_prune_timestamps(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                 std::uint64_t kept, std::uint32_t batch) {
  const kvs::Key end = TRY((key::Ts{ns, db, kept}.encode()));
  kvs::ScanBatch first = TRY(tx.scan(kvs::RangeCursor{TRY(key::key_ts_prefix(ns, db)), end}, 1));
  if (first.pairs.empty()) return {};  // `kept` is the oldest
  kvs::Key begin = std::move(first.pairs.front().first);
  begin.push_back(0x00);  // timestamp keys are all one length: this is right after the oldest
  return tx.delete_range(begin, end, batch);
}

}  // namespace

Result<void> gc_all(kvs::Transaction& tx, std::uint64_t ts, std::optional<std::uint32_t> limit) {
  auto namespaces = TRY(kvs::catalogue::list<kvs::def::Namespace>(tx));
  for (const sql::DefineNamespaceStatement& ns : *namespaces) TRY(gc_namespace(tx, ns.name.value, limit, ts));
  return {};
}

Result<void> gc_namespace(kvs::Transaction& tx, std::string_view ns, std::optional<std::uint32_t> limit,
                          std::uint64_t ts) {
  auto databases = TRY(kvs::catalogue::list<kvs::def::Database>(tx, ns));
  for (const sql::DefineDatabaseStatement& db : *databases) {
    const std::string_view name = db.name.value;
    std::uint64_t expiry = expiry_secs(db.changefeed);
    auto tables = TRY(kvs::catalogue::list<kvs::def::Table>(tx, ns, name));
    for (const sql::DefineTableStatement& tb : *tables) expiry = std::max(expiry, expiry_secs(tb.changefeed));
    if (ts < expiry) continue;  // younger than its retention: nothing can be due
    auto watermark = TRY(tx.timestamp_entry_for(ts - expiry, ns, name));
    if (!watermark) continue;  // no timestamp recorded that long ago
    TRY(gc_database(tx, ns, name, watermark->vs, limit));
    TRY(gc_prune_timestamps(tx, ns, name, watermark->ts, limit.value_or(kGcBatch)));
  }
  return {};
}

Result<void> gc_database(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                         const kvs::Versionstamp& watermark, std::optional<std::uint32_t> limit) {
  const kvs::Key begin = TRY(key::change_key_prefix_ts(ns, db, kvs::Versionstamp{}));
  const kvs::Key end = TRY(key::change_key_prefix_ts(ns, db, watermark));
  return tx.delete_range(begin, end, limit.value_or(kGcBatch));
}

}  // namespace tolvane::cf
