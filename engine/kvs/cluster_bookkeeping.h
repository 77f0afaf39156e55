// The start-up bookkeeping of the cluster: this process registers as a node, and what other
// nodes left behind is tidied.
//
// bootstrap runs three steps, each in its own write transaction, committed on success and
// cancelled on failure; the first failure ends it:
//   1. clear_unreachable_state: drop heartbeats of unregistered nodes and all but the newest
//      heartbeat of each node, nodes without a heartbeat, and live queries recorded on only one
//      of their two sides (node, table);
//   2. bootstrap_mark_phase: register this node, expire the nodes whose heartbeat is at least
//      kHeartbeatExpiry old, and archive their live queries under this node;
//   3. the sweep: delete both entries of every live query step 2 handled.
// A step already committed stays committed when a later one fails; the transaction of the step
// under way is released uncommitted (its destructor discards its writes).
//
// Log events: target kDsLogTarget (and kTxLogTarget for the entry operations); texts the
// system's own. A failed step, and a live query that could not be archived, are logged at error.
// Threads: the caller's; the steps take no locks beyond the transaction's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/root.h"
#include "engine/kvs/lq_value.h"
#include "engine/kvs/node.h"
#include "engine/kvs/transaction.h"

namespace tolvane::kvs {

namespace rocksdb {
class Db;
}

inline constexpr std::string_view kDsLogTarget = "rererare_core::kvs::ds";
// A heartbeat this much older than the start (or more) marks its node dead.
inline constexpr std::uint64_t kHeartbeatExpiryMs = 5000;

// The three steps on a freshly opened store.
Result<void> bootstrap(const std::shared_ptr<rocksdb::Db>& store, const NodeId& own, const Clock& clock);

// Step 1.
Result<void> clear_unreachable_state(Transaction& tx);

// Step 2 and its parts. The result lists each live query handled, with the failure met reading
// its table entry (the query is then not archived, but is still swept).
Result<std::vector<ArchivedLq>> bootstrap_mark_phase(Transaction& tx, const NodeId& own, const Clock& clock);
// The node entry at a fresh clock reading, then the heartbeat at `ts`.
Result<void> register_node(Transaction& tx, const NodeId& own, const Clock& clock, Timestamp ts);
// The ids of the nodes of the expired heartbeats, one per heartbeat.
Result<std::vector<NodeId>> expire_dead_nodes(Transaction& tx, Timestamp threshold);
Result<std::vector<key::Hb>> delete_expired_heartbeats(Transaction& tx, Timestamp threshold);
Result<std::vector<ArchivedLq>> archive_dead_nodes(Transaction& tx, const std::vector<NodeId>& dead,
                                                   const NodeId& own);
Result<std::vector<ArchivedLq>> archive_node_lqs(Transaction& tx, const NodeId& nd, const NodeId& own);

// Step 3: both entries of each listed live query.
Result<void> remove_archived(Transaction& tx, const std::vector<LqValue>& archived);

}  // namespace tolvane::kvs
