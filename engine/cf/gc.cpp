#include "engine/cf/gc.h"

#include <algorithm>

#include "engine/key/change.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/table.h"

namespace tolvane::cf {

namespace {

// The whole seconds a change feed keeps its entries; 0 without one.
std::uint64_t expiry_secs(const std::optional<sql::ChangeFeed>& cf) { return cf ? cf->expiry.secs : 0; }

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
    auto watermark = TRY(tx.versionstamp_for_timestamp(ts - expiry, ns, name));
    if (!watermark) continue;  // no timestamp recorded that long ago
    TRY(gc_database(tx, ns, name, *watermark, limit));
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
