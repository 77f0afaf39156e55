// The scans of the processor: every record of a table, the records between two bounds, and the
// records over a record's graph edges.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/dbs/frame.h"
#include "engine/dbs/graph_read_sizes.h"
#include "engine/dbs/id_condition.h"
#include "engine/dbs/id_read.h"
#include "engine/dbs/options.h"
#include "engine/dbs/processor.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/processor_reads.h"
#include "engine/dbs/unread_records.h"
#include "engine/key/decode.h"
#include "engine/key/graph.h"
#include "engine/key/thing.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"

namespace tolvane::dbs {
namespace {

// The smallest key after `key`.
kvs::Key after(kvs::Key key) {
  key.push_back(0x00);
  return key;
}

Result<kvs::Key> begin_key(std::string_view ns, std::string_view db, const sql::Range& r) {
  if (const auto* in = std::get_if<sql::Bound::Included>(&r.beg)) return key::thing_key_new(ns, db, r.tb, in->id).encode();
  if (const auto* ex = std::get_if<sql::Bound::Excluded>(&r.beg))
    return after(TRY(key::thing_key_new(ns, db, r.tb, ex->id).encode()));
  return key::key_thing_prefix(ns, db, r.tb);
}

Result<kvs::Key> end_key(std::string_view ns, std::string_view db, const sql::Range& r) {
  if (const auto* ex = std::get_if<sql::Bound::Excluded>(&r.end)) return key::thing_key_new(ns, db, r.tb, ex->id).encode();
  if (const auto* in = std::get_if<sql::Bound::Included>(&r.end))
    return after(TRY(key::thing_key_new(ns, db, r.tb, in->id).encode()));
  return key::key_thing_suffix(ns, db, r.tb);
}

}  // namespace

Result<void> Processor::process_table(const Frame& frame, const IterationStatement& stm, const std::string& table) {
  TRY(check_table(frame.opt(), frame.txn(), table));
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  // An `id = X` condition that names a record of a defined table reads that one key, before the
  // scan's bounds are written: the table's definition was stored under the same names, so they
  // encode, and a condition leaves no record to pass over unread.
  const std::optional<sql::Thing> named = TRY(record_named_by_condition(frame, stm));
  if (named && TRY(reads_named_record(frame, table))) {
    note_scan_read_by_id();
    if (named->tb != table || frame.ctx().should_stop()) return {};
    const kvs::Key key = TRY(record_key(frame.opt(), table, named->id));
    std::optional<sql::Value> value = TRY(read_stored_record(frame.txn(), key, *named, &stm));
    if (!value) return {};
    return process_record(frame, stm, ProcessedRecord::of(std::move(*value), *named));
  }
  kvs::RangeCursor range{TRY(key::key_thing_prefix(ns, db, table)), TRY(key::key_thing_suffix(ns, db, table))};
  const kvs::Key head = TRY(key::key_thing_head(ns, db, table));
  // Records whose answer the statement drops or counts unseen are passed over where they lie.
  std::optional<UnreadPass> unread;
  if (filter_ == nullptr && TRY(may_pass_unread(frame, stm, table))) {
    unread.emplace(UnreadPass{[&] { return iterator_->unread_quota(stm); },
                              [&](std::uint64_t n) {
                                note_passed_unread(n);
                                iterator_->pass_unread(frame, n);
                              }, unread_record_bytes(), {}});
  }
  // Records any other `id = X` condition drops are dropped where they lie.
  if (named) {
    if (!unread) unread.emplace(UnreadPass{[] { return std::uint64_t{0}; }, [](std::uint64_t) {}, 0, {}});
    unread->drops = [&, named = *named](kvs::KeyRef key, kvs::ValRef val) {
      return condition_drops_record(named, key, val, head, table);
    };
  }
  return scan_records(
      frame.ctx(), frame.txn(), std::move(range), table, head, stm,
      [&](ProcessedRecord&& record) { return process_record(frame, stm, std::move(record)); },
      unread ? &*unread : nullptr);
}

Result<void> Processor::process_range(const Frame& frame, const IterationStatement& stm, const sql::Range& r) {
  TRY(check_table(frame.opt(), frame.txn(), r.tb));
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  kvs::RangeCursor range{TRY(begin_key(ns, db, r)), TRY(end_key(ns, db, r))};
  const kvs::Key head = TRY(key::key_thing_head(ns, db, r.tb));
  return scan_records(frame.ctx(), frame.txn(), std::move(range), r.tb, head, stm,
                      [&](ProcessedRecord&& record) { return process_record(frame, stm, std::move(record)); });
}

Result<std::vector<kvs::RangeCursor>> edge_scan_ranges(std::string_view ns, std::string_view db,
                                                       const sql::Edges& e) {
  const std::string& tb = e.from.tb;
  const sql::Id& id = e.from.id;
  std::vector<kvs::RangeCursor> ranges;
  if (e.what.tables.empty()) {
    if (e.dir == sql::Dir::Both) {
      ranges.push_back({TRY(key::key_graph_prefix(ns, db, tb, id)), TRY(key::key_graph_suffix(ns, db, tb, id))});
    } else {
      ranges.push_back({TRY(key::key_graph_dir_prefix(ns, db, tb, id, e.dir)),
                        TRY(key::key_graph_dir_suffix(ns, db, tb, id, e.dir))});
    }
    return ranges;
  }
  const auto add = [&](sql::Dir dir, std::string_view ft) -> Result<void> {
    ranges.push_back(TRY(key::key_graph_ft_range(ns, db, tb, id, dir, ft)));
    return {};
  };
  for (const sql::Table& t : e.what.tables) {
    // The raw name: the edge keys are written with the table name as stored.
    if (e.dir == sql::Dir::Both) {
      TRY(add(sql::Dir::In, t.value));
      TRY(add(sql::Dir::Out, t.value));
    } else {
      TRY(add(e.dir, t.value));
    }
  }
  return ranges;
}

namespace {

// One graph key of a page and what it names: the record reached, or the failure of its key.
struct EdgeTurn {
  Result<sql::Thing> thing;
  std::optional<Result<sql::Value>> value;  // none: read at its turn
};

}  // namespace

Result<void> Processor::process_edges_read_only(const Frame& frame, const IterationStatement& stm,
                                                kvs::RangeCursor range) {
  std::optional<kvs::RangeCursor> page = std::move(range);
  std::vector<EdgeTurn> turns;
  std::vector<kvs::Key> keys;
  std::vector<std::size_t> asked;  // the turn of each key asked for
  const GraphReadSizes& sizes = graph_read_sizes();
  while (page) {
    if (frame.ctx().should_stop()) return {};
    kvs::ScanBatch batch;
    {
      auto tx = frame.txn().lock();
      batch = TRY(tx->scan(*page, sizes.edges_per_page));
    }
    if (batch.pairs.empty()) return {};
    // A page of one edge (a chain's later steps) gains nothing from a shared read: its turn reads it.
    const bool shared_read = batch.pairs.size() > 1;
    turns.clear();
    keys.clear();
    asked.clear();
    for (const kvs::KeyVal& pair : batch.pairs) {
      EdgeTurn& turn = turns.emplace_back(EdgeTurn{sql::Thing{}, std::nullopt});
      auto k = key::graph_key_read(pair.first);
      if (!k) {
        turn.thing = fail(std::move(k).error());
        break;  // the turns after a key that does not read are never taken
      }
      turn.thing = sql::Thing{std::string(k->ft), k->fk};
      if (!shared_read) continue;
      auto record = record_key(frame.opt(), turn.thing->tb, turn.thing->id);
      if (!record) continue;  // its turn reads it and answers the failure
      keys.push_back(std::move(*record));
      asked.push_back(turns.size() - 1);
    }
    // The page's records in one read, decoded while they fit a page's bytes; one past that is read
    // at its turn.
    std::size_t page_bytes = 0;
    auto read = [&](std::size_t i, std::optional<kvs::ValRef> val) -> Result<void> {
      EdgeTurn& turn = turns[asked[i]];
      if (page_bytes >= sizes.edge_page_bytes) return {};
      if (!val) {
        turn.value.emplace(sql::Value());
        return {};
      }
      turn.value.emplace(decode_record_measured(*val, *turn.thing, &stm, page_bytes));
      return {};
    };
    if (!keys.empty()) {
      auto tx = frame.txn().lock();
      TRY(tx->get_many(keys, read));
    }
    for (EdgeTurn& turn : turns) {
      if (frame.ctx().should_stop()) return {};
      if (!turn.thing) return fail(std::move(turn.thing).error());
      sql::Value current = turn.value ? TRY(std::move(*turn.value))
                                      : TRY(read_record(frame.opt(), frame.txn(), turn.thing->tb, turn.thing->id, &stm));
      TRY(process_record(frame, stm, ProcessedRecord::of(std::move(current), std::move(*turn.thing))));
    }
    page = std::move(batch.next);
  }
  return {};
}

Result<void> Processor::process_edges(const Frame& frame, const IterationStatement& stm, const sql::Edges& e) {
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  std::vector<kvs::RangeCursor> ranges = TRY(edge_scan_ranges(ns, db, e));
  // A read-only transaction's records cannot change before their turn: a page of them is read in
  // one call. A writable one reads each record as it stands at its turn.
  const bool read_only = !frame.txn().lock()->is_writable();
  for (kvs::RangeCursor& range : ranges) {
    if (read_only) {
      TRY(process_edges_read_only(frame, stm, std::move(range)));
      continue;
    }
    TRY(scan_pages(frame.ctx(), frame.txn(), std::move(range), [&](kvs::KeyVal pair) -> Result<void> {
      const key::KeyGraph k = TRY(key::graph_key_read(pair.first));
      sql::Thing foreign{std::string(k.ft), k.fk};
      sql::Value current = TRY(read_record(frame.opt(), frame.txn(), foreign.tb, foreign.id, &stm));
      return process_record(frame, stm, ProcessedRecord::of(std::move(current), std::move(foreign)));
    }));
  }
  return {};
}

}  // namespace tolvane::dbs
