/*
 * Keeps the node, heartbeat and live-query entries as plain keys of the caller's transaction.
 * Operations encode a key, or the two ends of a range, hand it to the transaction and decode what
 * comes back; TRY passes the first failure up and ends the operation. The batched listings share
 * scan_all and give it a callback that decodes one pair into the result. A live query can have an
 * entry under its node and another under its table; del_ndlq and del_lv each remove just one of
 * them.
 */
#include "engine/kvs/cluster_entries.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <utility>

#include "engine/key/decode.h"
#include "engine/key/table.h"
#include "engine/kvs/cache.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/util/encoding.h"
#include "engine/util/log.h"

namespace tolvane::kvs {
namespace {

std::string_view as_text(ValRef bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Calls `each` for every pair of [begin, end), `batch` pairs per scan.
template <class F>
Result<void> scan_all(Transaction& tx, Key begin, Key end, std::uint32_t batch, F&& each) {
  // An engaged cursor means there is more to read; the loop ends when a scan hands back no next
  // range.
  std::optional<RangeCursor> cursor = RangeCursor{std::move(begin), std::move(end)};
  while (cursor) {
    ScanBatch got = TRY(tx.scan(*cursor, batch));
    // Only `next` is moved out, so got.pairs stays whole for the loop below. The pairs die with
    // `got`, so a callback must copy what it keeps.
    cursor = std::move(got.next);
    for (const KeyVal& kv : got.pairs) TRY(each(kv));
  }
  return {};
}

// The whole value is checked before it is copied, so a value cut off inside a character fails
// rather than giving a shortened table name.
Result<std::string> lq_table_name(ValRef value) {
  std::string_view text = as_text(value);
  if (auto bad = util::utf8_check(text)) {
    return fail(err::Internal{"Failed to decode a value while reading LQ: " + bad->to_string()});
  }
  return std::string(text);
}

// The node comes from the caller, whose range already limits the keys to `nd`. The table name
// comes from the value, because a node live-query key holds only node, id, namespace and database.
Result<LqValue> node_lq_from(const KeyVal& kv, const NodeId& nd) {
  key::Lq k = TRY(key::lq_key_read(kv.first));
  LqValue q;
  q.nd = nd;
  q.ns = std::string(k.ns);
  q.db = std::string(k.db);
  q.tb = TRY(lq_table_name(kv.second));
  q.lq = k.lq;
  return q;
}

Result<sql::LiveStatement> live_statement_read(ValRef bytes) {
  sql::stored::StoredReader in(bytes);
  auto s = sql::stored::stored_read<sql::LiveStatement>(in);
  if (!s) return fail(sql::stored::to_engine_error(std::move(s).error()));
  return std::move(*s);
}

// Encodes both the new and the expected statement for put_table_live_query_if, so its comparison
// is between encoded bytes, not statement fields.
Result<Val> live_statement_bytes(const sql::LiveStatement& s) {
  Val out;
  auto r = sql::stored::stored_write(s, out);
  if (!r) return fail(sql::stored::to_engine_error(std::move(r).error()));
  return out;
}

// Reading, writing and deleting a table entry all build their key here, so they meet on the same
// bytes.
Result<Key> table_lq_key(std::string_view ns, std::string_view db, std::string_view tb, const sql::Uuid& lq) {
  key::TableLq k;
  k.ns = ns;
  k.db = db;
  k.tb = tb;
  k.lq = lq;
  return key::table_lq_key_try_encode(k);
}

// The time leads the key in big-endian form, so byte order is time order: 255 ends in 00 FF and
// 256 in 01 00, which sorts after it.
Result<Key> hb_key(Timestamp ts, const NodeId& id) {
  key::Hb k;
  k.hb = ts.value;
  k.nd = id;
  return k.encode();
}

}  // namespace

Result<std::optional<ClusterMembership>> get_nd(Transaction& tx, const NodeId& id) {
  Key k = TRY(key::Node{id}.encode());
  std::optional<Val> v = TRY(tx.get(k));
  // Absence is a success with an empty optional; set_nd relies on this to tell a free id from a
  // failed read.
  if (!v) return std::optional<ClusterMembership>{};
  return TRY(cluster_membership_read(*v));
}

Result<void> set_nd(Transaction& tx, const Clock& clock, const NodeId& id) {
  std::string text = node_id_text(id);
  // TRY unwraps the Result and the `if` then tests the optional inside. Looking first gives an
  // error that names the node, and the clock is read only once the id is found free.
  if (TRY(get_nd(tx, id))) return fail(err::ClAlreadyExists{text});
  Key k = TRY(key::Node{id}.encode());
  Val v = cluster_membership_write(ClusterMembership{text, clock()});
  return tx.put_new(key::KeyCategory::Node, k, v);
}

Result<void> delete_node(Transaction& tx, const NodeId& id) {
  Key k = TRY(key::Node{id}.encode());
  return tx.del(k);
}

Result<std::vector<ClusterMembership>> scan_nd(Transaction& tx, std::uint32_t batch) {
  std::vector<ClusterMembership> out;
  TRY(scan_all(tx, key::key_nd_prefix(), key::key_nd_suffix(), batch, [&](const KeyVal& kv) -> Result<void> {
    out.push_back(TRY(cluster_membership_read(kv.second)));
    return {};
  }));
  return out;
}

Result<void> set_hb(Transaction& tx, Timestamp ts, const NodeId& id) {
  Key k = TRY(hb_key(ts, id));
  // The value repeats the time and id of the key; scan_heartbeats rebuilds each heartbeat from the
  // key alone.
  Val v = cluster_membership_write(ClusterMembership{node_id_text(id), ts});
  return tx.put_new(key::KeyCategory::Heartbeat, k, v);
}

Result<std::vector<key::Hb>> scan_heartbeats(Transaction& tx, Timestamp ts, std::uint32_t batch) {
  std::vector<key::Hb> out;
  TRY(scan_all(tx, key::key_hb_prefix(), key::key_hb_suffix(ts.value), batch, [&](const KeyVal& kv) -> Result<void> {
    out.push_back(TRY(key::hb_key_read(kv.first)));
    return {};
  }));
  return out;
}

Result<void> del_hb(Transaction& tx, const key::Hb& hb) {
  Key k = TRY(hb.encode());
  return tx.del(k);
}

Result<void> delr_hb(Transaction& tx, const std::vector<key::Hb>& hbs, std::uint32_t limit) {
  log::trace(kTxLogTarget, "delr_hb: ts={} limit={}", hb_list_debug(hbs), limit);
  // Stops at the first failure. Deletions already made stay pending in the transaction, for the
  // caller to commit or cancel.
  for (const key::Hb& hb : hbs) TRY(del_hb(tx, hb));
  return {};
}

Result<std::vector<LqValue>> scan_node_live_queries(Transaction& tx, const NodeId& nd, std::uint32_t batch) {
  std::vector<LqValue> out;
  TRY(scan_all(tx, key::key_node_lq_prefix(nd), key::key_node_lq_suffix(nd), batch,
               [&](const KeyVal& kv) -> Result<void> {
                 out.push_back(TRY(node_lq_from(kv, nd)));
                 return {};
               }));
  return out;
}

Result<std::vector<LqValue>> all_ndlq(Transaction& tx, const NodeId& nd) {
  std::vector<KeyVal> pairs = TRY(tx.get_range(key::key_node_lq_prefix(nd), key::key_node_lq_suffix(nd)));
  std::vector<LqValue> out;
  out.reserve(pairs.size());
  for (const KeyVal& kv : pairs) {
    key::Lq k = TRY(key::lq_key_read(kv.first));
    (void)k;
    // The bytes are traced as decimal numbers: "room" appears as [114, 111, 111, 109].
    log::trace(kTxLogTarget, "Value is [{}]", fmt::join(kv.second, ", "));
    out.push_back(TRY(node_lq_from(kv, nd)));
  }
  return out;
}

Result<std::vector<LqValue>> scan_tblq(Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                       std::uint32_t batch) {
  Key begin = TRY(key::table_lq_key_prefix(ns, db, tb));
  Key end = TRY(key::table_lq_key_suffix(ns, db, tb));
  std::vector<LqValue> out;
  TRY(scan_all(tx, std::move(begin), std::move(end), batch, [&](const KeyVal& kv) -> Result<void> {
    key::TableLq k = TRY(key::table_lq_key_read(kv.first));
    sql::LiveStatement s = TRY(live_statement_read(kv.second));
    LqValue q;
    // The table key has no node in it, so the node comes from the stored statement, as does the
    // id; the three names come from the key.
    q.nd = s.node;
    q.ns = std::string(k.ns);
    q.db = std::string(k.db);
    q.tb = std::string(k.tb);
    q.lq = s.id;
    out.push_back(std::move(q));
    return {};
  }));
  return out;
}

// q.tb plays no part: the table name is the entry's value, not part of its key. The other four
// fields must match those it was written with.
Result<void> del_ndlq(Transaction& tx, const LqValue& q) {
  key::Lq k;
  k.nd = q.nd;
  k.lq = q.lq;
  k.ns = q.ns;
  k.db = q.db;
  Key bytes = TRY(k.encode());
  return tx.del(bytes);
}

Result<void> del_lv(Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                    const sql::Uuid& lq) {
  log::trace(kTxLogTarget, "del_lv: ns={} db={} tb={} lv={}", ns, db, tb, node_id_text(lq));
  Key k = TRY(table_lq_key(ns, db, tb, lq));
  // A definition cached under the entry's key goes with the entry.
  tx_cache_remove(tx.cache(), k);
  // The cache entry is dropped first, so it is gone even when the transaction refuses this delete.
  return tx.del(k);
}

Result<sql::LiveStatement> get_lv(Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                  const sql::Uuid& lq) {
  Key k = TRY(table_lq_key(ns, db, tb, lq));
  log::trace(kTxLogTarget, "Getting lv ({}) {}", node_id_text(lq), key_printable(k));
  std::optional<Val> v = TRY(tx.get(k));
  if (!v) return fail(err::LvNotFound{node_id_text(lq)});
  return live_statement_read(*v);
}

Result<void> put_table_live_query_if(Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                     const sql::LiveStatement& statement,
                                     const std::optional<sql::LiveStatement>& expected) {
  // The key follows the new statement's id; `expected` contributes only the bytes to compare.
  Key k = TRY(table_lq_key(ns, db, tb, statement.id));
  Val v = TRY(live_statement_bytes(statement));
  // Owns the expected bytes while put_if looks at them through a ValRef, so it must outlive that
  // call.
  std::optional<Val> e;
  if (expected) e = TRY(live_statement_bytes(*expected));
  return tx.put_if(k, v, e ? std::optional<ValRef>(*e) : std::nullopt);
}

std::string hb_debug(const key::Hb& hb) { return fmt::format("Hb {{ hb: {}, nd: {} }}", hb.hb, node_id_text(hb.nd)); }

std::string hb_list_debug(const std::vector<key::Hb>& hbs) {
  std::string out = "[";
  for (std::size_t i = 0; i < hbs.size(); ++i) {
    if (i > 0) out += ", ";
    out += hb_debug(hbs[i]);
  }
  return out + "]";
}

std::string key_printable(KeyRef key) {
  std::string out;
  for (std::uint8_t b : key) {
    // The backslash is escaped too (as \x5c), so a literal backslash in a key can't be mistaken
    // for the start of an escape.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(static_cast<char>(b));
    } else {
      out += fmt::format("\\x{:02x}", b);
    }
  }
  return out;
}

}  // namespace tolvane::kvs
