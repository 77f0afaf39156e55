// The node agent's tick: once a second every database records which versionstamp was current at
// that second, and the change-feed entries older than the retention are collected. Each phase is
// one transaction that is committed, or cancelled on failure.
#include <string_view>

#include "engine/cf/gc.h"
#include "engine/dbs/datastore.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/clock.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/namespace.h"

namespace tolvane::dbs {

namespace {

constexpr std::uint64_t kMillisPerSecond = 1000;

// The outcome of a failed phase once its transaction is cancelled: the failure itself, or, when
// the cancel fails too (always after a failed commit, which ends the transaction), both at once.
EngineError after_cancel(kvs::Transaction& tx, EngineError failure, std::string_view phase) {
  auto cancelled = tx.cancel();
  if (cancelled) return failure;
  return err::Tx{std::string(phase) + failure.debug() + " and error cancelling transaction: " +
                 cancelled.error().debug()};
}

Result<std::optional<kvs::Versionstamp>> save_timestamps(kvs::Transaction& tx, std::uint64_t ts) {
  std::optional<kvs::Versionstamp> last;
  auto namespaces = TRY(kvs::catalogue::list<kvs::def::Namespace>(tx));
  for (const sql::DefineNamespaceStatement& ns : *namespaces) {
    auto databases = TRY(kvs::catalogue::list<kvs::def::Database>(tx, ns.name.value));
    for (const sql::DefineDatabaseStatement& db : *databases) {
      last = TRY(tx.set_timestamp_for_versionstamp(ts, ns.name.value, db.name.value));
    }
  }
  return last;
}

}  // namespace

Result<void> Datastore::tick() { return tick_at(std::chrono::system_clock::now()); }

Result<void> Datastore::tick_at(std::chrono::system_clock::time_point now) {
  const auto millis = kvs::clock_millis(now);
  if (!millis) return fail(err::Internal{millis.error()});
  const std::uint64_t ts = *millis / kMillisPerSecond;
  TRY(save_timestamp_for_versionstamp(ts));
  return garbage_collect_stale_change_feeds(ts);
}

Result<std::optional<kvs::Versionstamp>> Datastore::save_timestamp_for_versionstamp(std::uint64_t ts) {
  kvs::Transaction tx = TRY(transaction(true, kvs::LockMode::Optimistic));
  auto saved = save_timestamps(tx, ts);
  if (saved) {
    if (auto committed = tx.commit(); !committed) saved = std::unexpected(std::move(committed).error());
  }
  if (!saved) return fail(after_cancel(tx, std::move(saved).error(), "Error saving timestamp for versionstamp: "));
  return saved;
}

Result<void> Datastore::garbage_collect_stale_change_feeds(std::uint64_t ts) {
  kvs::Transaction tx = TRY(transaction(true, kvs::LockMode::Optimistic));
  auto collected = cf::gc_all(tx, ts, cf::kGcBatch);
  if (collected) collected = tx.commit();
  if (!collected) {
    return fail(after_cancel(tx, std::move(collected).error(), "Error garbage collecting stale change feeds: "));
  }
  return {};
}

}  // namespace tolvane::dbs
