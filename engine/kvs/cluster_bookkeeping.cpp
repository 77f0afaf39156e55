/*
 * Tidies the cluster's records at start-up in three transactions, one after the other. The first
 * pairs nodes with heartbeats and the node side of live queries with their table side, deleting
 * what has no partner. The second writes this node's entry and heartbeat, deletes nodes whose
 * heartbeat has expired and marks their live queries as archived by this node. It hands those live
 * queries on in memory, and the third deletes them on both sides. Each transaction is committed
 * before the next begins, so later steps read a store the earlier ones have already tidied.
 */
#include "engine/kvs/cluster_bookkeeping.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/key/table.h"
#include "engine/kvs/cluster_entries.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/util/log.h"

namespace tolvane::kvs {
namespace {

// Batch sizes of the bookkeeping's range reads.
constexpr std::uint32_t kClearBatch = 100000;
constexpr std::uint32_t kExpiredHeartbeatBatch = 1000;
constexpr std::uint32_t kNodeLqBatch = 100000;
constexpr std::uint32_t kDelrHbLimit = 100000;
// Every heartbeat: the latest time a key can hold below the wrap of ts + 1.
constexpr Timestamp kAllHeartbeats{UINT64_MAX - 1};

// Live queries by id alone: a second entry of the same id leaves the first in place.
using LqSet = std::map<std::array<std::uint8_t, 16>, LqValue>;

std::string id_list_debug(const std::vector<NodeId>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += node_id_text(ids[i]);
  }
  return out + "]";
}

// Deletes the half of a live query that the other set lacks, walking both in id order.
Result<void> delete_one_sided(Transaction& tx, const LqSet& nodes, const LqSet& tables) {
  // Both maps are ordered by id, so the smaller front id cannot occur later in the other set. With
  // node ids p, q and table ids q, r: p is deleted from the node side, q is stepped over, and r is
  // deleted from the table side.
  auto n = nodes.begin();
  auto t = tables.begin();
  while (n != nodes.end() || t != tables.end()) {
    if (t == tables.end() || (n != nodes.end() && n->first < t->first)) {
      log::warn(kDsLogTarget, "Deleting ndlq {}", n->second.debug());
      TRY(del_ndlq(tx, n->second));
      ++n;
    } else if (n == nodes.end() || t->first < n->first) {
      const LqValue& q = t->second;
      log::warn(kDsLogTarget, "Deleting tblq {}", q.debug());
      TRY(del_lv(tx, q.ns, q.db, q.tb, q.lq));
      ++t;
    } else {
      ++n;
      ++t;
    }
  }
  return {};
}

}  // namespace

Result<void> clear_unreachable_state(Transaction& tx) {
  std::vector<ClusterMembership> nodes = TRY(scan_nd(tx, kClearBatch));
  log::trace(kDsLogTarget, "Found {} nodes", nodes.size());
  std::map<std::string, ClusterMembership> unreached;
  // Every node starts out as unreached; the names that turn out to have a heartbeat are taken out
  // again below.
  for (const ClusterMembership& m : nodes) unreached.emplace(m.name, m);

  std::vector<key::Hb> hbs = TRY(scan_heartbeats(tx, kAllHeartbeats, kClearBatch));
  log::trace(kDsLogTarget, "Found {} heartbeats", hbs.size());
  // Keys sort by time, so a node's last heartbeat in the list is its newest: that one stays,
  // as dropping it could make a live node look dead to the mark phase.
  std::map<std::string, std::size_t> newest;
  // Heartbeats 10 A, 15 B, 20 A with only A registered: A's index goes from 0 to 2 and B gets
  // none, so the next loop keeps entry 2 and deletes the other two.
  for (std::size_t i = 0; i < hbs.size(); ++i) {
    std::string name = node_id_text(hbs[i].nd);
    if (unreached.contains(name)) newest[name] = i;
  }
  for (std::size_t i = 0; i < hbs.size(); ++i) {
    auto kept = newest.find(node_id_text(hbs[i].nd));
    if (kept == newest.end() || kept->second != i) TRY(del_hb(tx, hbs[i]));
  }
  for (const auto& [name, index] : newest) unreached.erase(name);

  for (const auto& [name, m] : unreached) {
    log::trace(kDsLogTarget, "Removing unreachable node {}", name);
    auto id = node_id_parse(name);
    if (!id) return fail(err::Unimplemented{"cluster id was not uuid: " + id.error()});
    TRY(delete_node(tx, *id));
  }

  LqSet node_lqs;
  // This goes over the list read at the start, so nodes deleted just above are included and their
  // live queries still get matched with the table side.
  for (const ClusterMembership& m : nodes) {
    auto id = node_id_parse(m.name);
    if (!id) {
      return fail(err::Unimplemented{"cluster id was not uuid when parsing to aggregate cluster live queries: " +
                                     id.error()});
    }
    for (LqValue& q : TRY(scan_node_live_queries(tx, *id, kClearBatch))) node_lqs.emplace(q.lq.bytes, std::move(q));
  }
  log::trace(kDsLogTarget, "Found {} node live queries", node_lqs.size());

  LqSet table_lqs;
  // Only tables named by a node live query are scanned. A table named by several is scanned once
  // for each, and emplace drops the repeats.
  for (const auto& [lq, q] : node_lqs) {
    for (LqValue& t : TRY(scan_tblq(tx, q.ns, q.db, q.tb, kClearBatch))) table_lqs.emplace(t.lq.bytes, std::move(t));
  }
  log::trace(kDsLogTarget, "Found {} table live queries", table_lqs.size());

  TRY(delete_one_sided(tx, node_lqs, table_lqs));
  log::trace(kDsLogTarget, "Successfully cleared cluster of unreachable state");
  return {};
}

Result<void> register_node(Transaction& tx, const NodeId& own, const Clock& clock, Timestamp ts) {
  TRY(set_nd(tx, clock, own));
  return set_hb(tx, ts, own);
}

Result<std::vector<ArchivedLq>> bootstrap_mark_phase(Transaction& tx, const NodeId& own, const Clock& clock) {
  log::trace(kDsLogTarget, "Registering node '{}'", node_id_text(own));
  Timestamp now = clock();
  TRY(register_node(tx, own, clock, now));
  // With a reading of 100000 the threshold is 95000: a heartbeat at 95000 counts as expired, one
  // at 95001 does not. The heartbeat just written is at 100000 and so stays. The subtraction fails
  // for a reading of 5000, which ends the phase.
  const Timestamp threshold =
      TRY(timestamp_sub(now, sql::Duration{kHeartbeatExpiryMs / 1000, static_cast<std::uint32_t>(kHeartbeatExpiryMs % 1000) * 1000000}));
  std::vector<NodeId> dead = TRY(expire_dead_nodes(tx, threshold));
  log::trace(kDsLogTarget, "Archiving dead nodes: {}", id_list_debug(dead));
  return archive_dead_nodes(tx, dead, own);
}

Result<std::vector<NodeId>> expire_dead_nodes(Transaction& tx, Timestamp threshold) {
  std::vector<key::Hb> hbs = TRY(delete_expired_heartbeats(tx, threshold));
  log::trace(kDsLogTarget, "Found {} expired heartbeats", hbs.size());
  std::vector<NodeId> dead;
  dead.reserve(hbs.size());
  // Two expired heartbeats of one node put its id in the list twice, and delete_expired_heartbeats
  // has already deleted the entry, so delete_node must accept a node that is gone.
  for (const key::Hb& hb : hbs) {
    log::trace(kDsLogTarget, "Deleting node {}", node_id_text(hb.nd));
    TRY(delete_node(tx, hb.nd));
    dead.push_back(hb.nd);
  }
  return dead;
}

Result<std::vector<key::Hb>> delete_expired_heartbeats(Transaction& tx, Timestamp threshold) {
  std::vector<key::Hb> hbs = TRY(scan_heartbeats(tx, threshold, kExpiredHeartbeatBatch));
  TRY(delr_hb(tx, hbs, kDelrHbLimit));
  for (const key::Hb& hb : hbs) TRY(delete_node(tx, hb.nd));
  return hbs;
}

Result<std::vector<ArchivedLq>> archive_dead_nodes(Transaction& tx, const std::vector<NodeId>& dead,
                                                   const NodeId& own) {
  std::vector<ArchivedLq> out;
  for (const NodeId& nd : dead) {
    log::trace(kDsLogTarget, "Archiving node '{}'", node_id_text(nd));
    std::vector<LqValue> lqs = TRY(scan_node_live_queries(tx, nd, kNodeLqBatch));
    log::trace(kDsLogTarget, "Found {} LQ entries for {}", lqs.size(), node_id_text(nd));
    for (const LqValue& q : lqs) log::trace(kDsLogTarget, "Archiving query {}", q.debug());
    if (lqs.empty()) continue;
    // The error of one node is logged and the loop goes on to the next, whereas a failed scan
    // above ends the whole phase.
    auto archived = archive_node_lqs(tx, nd, own);
    if (!archived) {
      log::error(kDsLogTarget, "Error archiving lqs during bootstrap phase: {}", archived.error().debug());
      continue;
    }
    for (ArchivedLq& a : *archived) out.push_back(std::move(a));
  }
  return out;
}

Result<std::vector<ArchivedLq>> archive_node_lqs(Transaction& tx, const NodeId& nd, const NodeId& own) {
  std::vector<LqValue> lqs = TRY(all_ndlq(tx, nd));
  log::trace(kDsLogTarget, "Archiving lqs and found {} LQ entries for '{}'", lqs.size(), node_id_text(nd));
  std::vector<ArchivedLq> out;
  for (LqValue& q : lqs) {
    auto current = get_lv(tx, q.ns, q.db, q.tb, q.lq);
    if (!current) {
      log::error(kDsLogTarget, "Error getting live query for node '{}': {}", node_id_text(nd),
                 current.error().debug());
      // The pair carries the error along instead of ending the loop, so the caller can still sweep
      // the node side.
      out.emplace_back(std::move(q), std::move(current).error());
      continue;
    }
    sql::LiveStatement archived = *current;
    archived.archived = own;
    // The write is conditional on the statement just read, so a table entry that no longer matches
    // it is not overwritten.
    TRY(put_table_live_query_if(tx, q.ns, q.db, q.tb, archived, *current));
    out.emplace_back(std::move(q), std::nullopt);
  }
  return out;
}

Result<void> remove_archived(Transaction& tx, const std::vector<LqValue>& archived) {
  for (const LqValue& q : archived) {
    TRY(del_ndlq(tx, q));
    key::TableLq k;
    k.ns = q.ns;
    k.db = q.db;
    k.tb = q.tb;
    k.lq = q.lq;
    Key bytes = TRY(key::table_lq_key_try_encode(k));
    // A table half that is missing does not make this fail, which matters for live queries whose
    // table entry could not be read.
    TRY(tx.del(bytes));
  }
  return {};
}

Result<void> bootstrap(const std::shared_ptr<rocksdb::Db>& store, const NodeId& own, const Clock& clock) {
  {
    Transaction tx = TRY(Transaction::begin(store, true));
    log::trace(kDsLogTarget, "Clearing unreachable state");
    if (auto cleared = clear_unreachable_state(tx); !cleared) {
      std::string text = "Error clearing unreachable cluster state at bootstrap: " + cleared.error().debug();
      log::error(kDsLogTarget, "{}", text);
      TRY(tx.cancel());
      return fail(err::Tx{text});
    }
    TRY(tx.commit());
  }

  std::vector<LqValue> to_sweep;
  {
    Transaction tx = TRY(Transaction::begin(store, true));
    log::trace(kDsLogTarget, "Bootstrapping {}", node_id_text(own));
    auto marked = bootstrap_mark_phase(tx, own, clock);
    if (!marked) {
      log::error(kDsLogTarget, "Error bootstrapping mark phase: {}", marked.error().debug());
      TRY(tx.cancel());
      return fail(std::move(marked).error());
    }
    TRY(tx.commit());
    // Swept whether or not reading the table entry failed: both halves go.
    to_sweep.reserve(marked->size());
    // Only the live query is kept; the error paired with it has been logged by then and is dropped
    // here.
    for (ArchivedLq& a : *marked) to_sweep.push_back(std::move(a.first));
  }

  Transaction tx = TRY(Transaction::begin(store, true));
  log::trace(kDsLogTarget, "Gone into removing archived: {}", to_sweep.size());
  if (auto swept = remove_archived(tx, to_sweep); !swept) {
    // A failing cancel is only logged here, so the caller gets the sweep's own error.
    if (auto cancelled = tx.cancel(); !cancelled) {
      log::error(kDsLogTarget, "Error bootstrapping sweep phase: {} and error cancelling transaction: {}",
                 swept.error().debug(), cancelled.error().debug());
    } else {
      log::error(kDsLogTarget, "Error bootstrapping sweep phase: {}", swept.error().debug());
    }
    return fail(std::move(swept).error());
  }
  return tx.commit();
}

}  // namespace tolvane::kvs
