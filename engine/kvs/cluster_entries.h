// The transaction's operations on the cluster bookkeeping entries:
//
//   node entry             "/!nd" nd                        ClusterMembership {nd text, registration time}
//   heartbeat entry (Hb)   "/!hb" ts(BE64) "/" nd           ClusterMembership {nd text, ts}
//   node live query (Lq)   "/$" nd "!lq" lq "*" ns "*" db   the watched table's name, raw UTF-8
//   table live query       "/*" ns "*" db "*" tb "!lq" lq   the stored LiveStatement
//
// Every operation runs inside the caller's transaction and fails as the transaction does
// (TxFinished, TxReadonly, Tx). Stored bytes that do not decode fail the operation: a key with
// Decode, a membership or statement with Revision, a node live-query value that is not UTF-8 with
// Internal "Failed to decode a value while reading LQ: ..."; nothing of a listing is returned then.
// Listings page through their range in batches of the size given (at least 1) and hold the
// whole result in memory.
//
// Log events: target kTxLogTarget, trace level. Threads: the transaction's caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/root.h"
#include "engine/kvs/lq_value.h"
#include "engine/kvs/node.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/fwd.h"

namespace tolvane::kvs {

inline constexpr std::string_view kTxLogTarget = "rererare_core::kvs::tx";

// --- node entries ---

Result<std::optional<ClusterMembership>> get_nd(Transaction& tx, const NodeId& id);
// Registers `id` at a fresh reading of `clock`; an entry already there is ClAlreadyExists
// ("The node '<id>' already exists") and nothing is written.
Result<void> set_nd(Transaction& tx, const Clock& clock, const NodeId& id);
// Deletes the node entry; an absent one is no failure.
Result<void> delete_node(Transaction& tx, const NodeId& id);
// Every node entry's value, in key order.
Result<std::vector<ClusterMembership>> scan_nd(Transaction& tx, std::uint32_t batch);

// --- heartbeats ---

// Writes the heartbeat (ts, id); one already there is TxKeyAlreadyExistsCategory Heartbeat.
Result<void> set_hb(Transaction& tx, Timestamp ts, const NodeId& id);
// The heartbeats stamped at or before `ts`, oldest first, then by node id.
Result<std::vector<key::Hb>> scan_heartbeats(Transaction& tx, Timestamp ts, std::uint32_t batch);
Result<void> del_hb(Transaction& tx, const key::Hb& hb);
// Deletes every listed heartbeat in order; `limit` only appears in the trace.
Result<void> delr_hb(Transaction& tx, const std::vector<key::Hb>& hbs, std::uint32_t limit);

// --- live queries ---

// The live queries registered under node `nd`, in key order.
Result<std::vector<LqValue>> scan_node_live_queries(Transaction& tx, const NodeId& nd, std::uint32_t batch);
// The same in one range read, tracing each value ("Value is [...]").
Result<std::vector<LqValue>> all_ndlq(Transaction& tx, const NodeId& nd);
// The live queries registered on table ns/db/tb; `nd` of each is its statement's node.
Result<std::vector<LqValue>> scan_tblq(Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                       std::uint32_t batch);
Result<void> del_ndlq(Transaction& tx, const LqValue& q);
// Deletes the table entry and drops its key from the transaction's definition cache.
Result<void> del_lv(Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                    const sql::Uuid& lq);
// The table entry's statement; absent is LvNotFound with the id's text.
Result<sql::LiveStatement> get_lv(Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                  const sql::Uuid& lq);
// Writes `statement` under its table entry when the stored bytes are exactly those of
// `expected`, or, with no expected statement, when there is no entry; else TxConditionNotMet.
Result<void> put_table_live_query_if(Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                     const sql::LiveStatement& statement,
                                     const std::optional<sql::LiveStatement>& expected);

// Debug texts used in the bookkeeping's traces.
std::string hb_debug(const key::Hb& hb);                        // Hb { hb: <ms>, nd: <id> }
std::string hb_list_debug(const std::vector<key::Hb>& hbs);     // [Hb { ... }, ...]
std::string key_printable(KeyRef key);                          // ASCII as is, other bytes \xNN

}  // namespace tolvane::kvs
