// The live-query agent's tick: for every table that locally registered live queries follow, the
// change feed is read from the table's watermark, the watermark moves to the last change set
// read, and each change is judged by the document pipeline for each live query of the table; the
// notifications go to the datastore's notification channel.
//
// Locks: the tick never holds two locks at once and never sends while holding one. It copies the
// watermarks, reads without a lock, applies the moves under the watermark lock (a watermark only
// ever moves forward), and takes the registry's locks only to copy the live queries of a table and
// to record how far each was served. Registration takes the registry, then the watermarks; with
// the tick holding at most one of them, no wait can close a cycle, and the router that drains the
// notification channel never waits on a lock the tick holds.
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "engine/cf/change_feed_read.h"
#include "engine/cnf/feature_flags.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/kvs/cluster_bookkeeping.h"
#include "engine/sql/ast/statements/show.h"
#include "engine/sql/text/debug.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/util/debug_text.h"
#include "engine/util/log.h"

namespace tolvane::dbs {
namespace {

std::string lq_versionstamp_debug(const kvs::Versionstamp& vs) {
  std::string out = "[";
  for (std::size_t i = 0; i < vs.size(); ++i) out += (i > 0 ? ", " : "") + std::to_string(vs[i]);
  return out + "]";
}

std::string lq_selector_debug(const LqSelector& s) {
  return fmt::format("LqSelector {{ ns: {}, db: {}, tb: {} }}", util::quoted(s.ns), util::quoted(s.db),
                     util::quoted(s.tb));
}

std::string lq_key_debug(const kvs::LiveQueryTrackingKey& k) {
  return fmt::format("LqIndexKey {{ selector: {}, lq: {} }}", lq_selector_debug(LqSelector{k.ns, k.db, k.tb}),
                     sql::uuid_text(k.id));
}

std::string lq_value_debug(const LqIndexValue& v) {
  return fmt::format("LqIndexValue {{ stm: {}, vs: {}, ts: {} }}", sql::live_statement_debug(v.stm),
                     lq_versionstamp_debug(v.versionstamp), v.timestamp);
}

// The name of the table a registered live query follows, as the change feed records it; the
// tracking key holds the table's query-language text, which differs for a name such as `cam-a`.
std::string lq_table_name(const LqIndexValue& v, std::string_view fallback) {
  if (const auto* table = std::get_if<sql::Table>(&v.stm.what.variant())) return table->value;
  return std::string(fallback);
}

// The document a change rebuilds, with whether it is a deletion; none for a table definition.
struct LqChange {
  sql::Thing id;
  sql::Value before;
  sql::Value after;
  bool deleting = false;
};

std::optional<LqChange> lq_change_of(const cf::TableMutation& m) {
  if (const auto* set = std::get_if<cf::TableMutation::RecordSet>(&m)) return LqChange{set->id, set->value, set->value, false};
  if (const auto* del = std::get_if<cf::TableMutation::RecordDelete>(&m)) return LqChange{del->id, {}, {}, true};
  if (const auto* with = std::get_if<cf::TableMutation::RecordSetWithPrevious>(&m)) {
    return LqChange{with->id, with->previous, with->current, false};
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::pair<kvs::LiveQueryTrackingKey, LqIndexValue>> lq_registrations_of(const LocalLiveQueries& registry,
                                                                                     const LqSelector& selector) {
  std::vector<std::pair<kvs::LiveQueryTrackingKey, LqIndexValue>> out;
  for (const auto& [key, values] : registry.entries) {
    if (key.ns != selector.ns || key.db != selector.db || key.tb != selector.tb) continue;
    for (const LqIndexValue& value : values) out.emplace_back(key, value);
  }
  return out;
}

EngineError lq_check_failure(const EngineError& failure) {
  return err::Internal{"Error checking lqs for notifications: " + failure.debug()};
}

Result<void> Datastore::live_query_agent_tick(const Options& opt) {
  if (!cnf::feature_flag_enabled(cnf::kChangeFeedLiveQueries)) return {};
  if (!notifications_) {
    log::trace(kvs::kDsLogTarget, "Channels is none, short-circuiting");
    return {};
  }
  {
    std::shared_lock registry(local_live_queries_->lock);
    if (local_live_queries_->entries.empty()) {
      registry.unlock();
      log::trace(kvs::kDsLogTarget, "No live queries, short-circuiting");
      return {};
    }
  }
  // A feed is read by the table's own name kept with its watermark, never by the selector's
  // query-language text, so a table keeps being read after its last live query ended.
  std::map<LqSelector, kvs::Versionstamp> watermarks;
  std::map<LqSelector, std::string> table_names;
  {
    std::shared_lock lock(cf_watermarks_->lock);
    watermarks = cf_watermarks_->entries;
    table_names = cf_watermarks_->tables;
  }
  std::map<LqSelector, std::vector<cf::VersionedChanges>> changes;
  {
    kvs::Transaction tx = TRY(transaction(false, kvs::LockMode::Optimistic));
    for (const auto& [selector, watermark] : watermarks) {
      const auto named = table_names.find(selector);
      const std::string& table = named != table_names.end() ? named->second : selector.tb;
      // Outside any statement's account, so held to no budget: a commit's changes, however many,
      // reach its live queries rather than stop the agent at them.
      auto read = TRY(cf::change_feed_read(tx, selector.ns, selector.db, table,
                                           sql::ShowSince(sql::ShowSince::Versionstamp{kvs::versionstamp_counter(watermark)}),
                                           engine_options_.live_query_read_limit, std::nullopt));
      if (read.empty()) {
        log::trace(kvs::kDsLogTarget, "There were no changes in the change feed for {} from versionstamp {}",
                   lq_selector_debug(selector), lq_versionstamp_debug(watermark));
        continue;
      }
      if (kvs::versionstamp_counter(read.back().versionstamp) <= kvs::versionstamp_counter(watermark)) continue;
      log::trace(kvs::kDsLogTarget, "Adding a change set for lq notification processing");
      changes.emplace(selector, std::move(read));
    }
    TRY(tx.cancel());
  }
  {
    // Moved before any notification is built, and only ever forward.
    std::unique_lock lock(cf_watermarks_->lock);
    for (const auto& [selector, sets] : changes) {
      kvs::Versionstamp& mark = cf_watermarks_->entries[selector];
      if (kvs::versionstamp_counter(sets.back().versionstamp) > kvs::versionstamp_counter(mark)) mark = sets.back().versionstamp;
    }
  }
  for (auto& [selector, sets] : changes) {
    std::vector<std::pair<kvs::LiveQueryTrackingKey, LqIndexValue>> pairs;
    {
      std::shared_lock lock(local_live_queries_->lock);
      pairs = lq_registrations_of(*local_live_queries_, selector);
    }
    auto txn = kvs::Transaction::enclose(TRY(transaction(false, kvs::LockMode::Optimistic)));
    Options lopt = Options(opt)
                       .with_ns(std::make_shared<const std::string>(selector.ns))
                       .with_db(std::make_shared<const std::string>(selector.db));
    // Judged as a query of this datastore would be: its authentication and strict settings.
    lopt.set_auth_enabled(auth_enabled_);
    lopt.set_strict(strict_);
    for (const cf::VersionedChanges& set : sets) {
      for (const auto& [key, value] : pairs) {
        if (log::enabled(log::Level::Trace)) {  // the debug forms are built only for a sink that keeps them
          log::trace(kvs::kDsLogTarget, "Processing live query for notification key={} and value={}", lq_key_debug(key),
                     lq_value_debug(value));
        }
        const std::string name = lq_table_name(value, key.tb);
        for (const cf::TableMutations& table : set.changes.tables) {
          if (table.table != name) continue;
          for (const cf::TableMutation& mutation : table.mutations) {
            if (std::optional<LqChange> change = lq_change_of(mutation)) {
              ProcessedRecord record = ProcessedRecord::of(RecordValue(change->after), change->id);
              doc::Document document(record);
              document.initial.set_value(change->before);
              auto channel = rt::Channel<Notification>::unbounded();
              auto checked = document.check_lqs_and_send_notifications(lopt, change->deleting, *txn, {&value.stm},
                                                                        std::move(channel.sender));
              if (!checked) return fail(lq_check_failure(checked.error()));
              // No lock is held while the router is waited for.
              for (auto n = channel.receiver.try_recv(); n.has_value(); n = channel.receiver.try_recv()) {
                log::trace(kvs::kDsLogTarget, "Sending notification to client");
                if (!notifications_->sender.send(std::move(*n)).has_value()) {
                  return fail(err::Channel{"sending into a closed channel"});
                }
              }
              log::trace(kvs::kDsLogTarget, "Ended notification sending");
            }
            log::trace(kvs::kDsLogTarget, "Updating watermark to {} for index key {}",
                       lq_versionstamp_debug(set.versionstamp), lq_key_debug(key));
            std::unique_lock lock(local_live_queries_->lock);
            local_live_queries_->entries[key] = {LqIndexValue{value.stm, value.timestamp, set.versionstamp}};
          }
        }
      }
    }
  }
  return {};
}

}  // namespace tolvane::dbs
