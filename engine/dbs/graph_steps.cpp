#include "engine/dbs/graph_steps.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/cnf/max_computation_depth.h"
#include "engine/cnf/value_budget.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/graph_read_sizes.h"
#include "engine/dbs/options.h"
#include "engine/dbs/planner_calls.h"
#include "engine/dbs/processor.h"
#include "engine/dbs/processor_reads.h"
#include "engine/iam/types/action.h"
#include "engine/key/decode.h"
#include "engine/key/ordered/reader.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/plain_record_id.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/path_walk.h"

namespace tolvane::dbs {
namespace {

namespace st = sql::stored;

thread_local std::uint64_t walks_taken = 0;
thread_local bool every_step_nested = false;

// Levels the nested road enters before a record's plainness is asked (its iteration's own four,
// and the expression around it).
constexpr unsigned kDepthMargin = 8;
// Path frames the nested road opens for each step: the record id, the records reached, each one
// and its id.
constexpr int kFramesPerStep = 4;
constexpr int kFramesMargin = 8;
// Whether every part is a graph step that the walk answers as the nested SELECT does: one without
// a condition (the other clauses of a step play no part in a path's read).
bool walkable(std::span<const sql::Part> steps) {
  if (steps.empty()) return false;
  return std::ranges::all_of(steps, [](const sql::Part& p) {
    const auto* g = std::get_if<sql::Graph>(&p);
    return g != nullptr && !g->cond;
  });
}

// Whether the nested road has the room the walk assumes: depth, path frames and a selection.
bool nested_road_has_room(const Options& opt, std::size_t steps) {
  if (!opt.selected_ns() || !opt.selected_db() || opt.check_perms(iam::Action::View)) return false;
  if (opt.depth() + kDepthMargin + st::kStoredFormLevels > cnf::max_computation_depth()) return false;
  return sql::path_detail::FrameGuard::left() >= kFramesPerStep * static_cast<int>(steps) + kFramesMargin;
}

// The memory a part of a level may take for its edges' ranges, and the largest record the walk
// vouches for: half of what the statement has left.
std::uint64_t room_for_records() {
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  const std::uint64_t budget = cnf::statement_value_budget();
  if (account == nullptr) return budget / 2;
  const std::int64_t left = static_cast<std::int64_t>(std::min<std::uint64_t>(account->limit(), budget)) - account->held();
  return left > 0 ? static_cast<std::uint64_t>(left) / 2 : 0;
}

class Walk {
 public:
  Walk(const Frame& frame, std::string_view ns, std::string_view db)
      : frame_(frame), ns_(ns), db_(db), sizes_(graph_read_sizes()) {}

  // The records `step` reaches from each of `sources`, in their order; false where the walk does
  // not answer. The sources are taken in parts, each part's edges read in one walk of the store
  // and its records in calls of records_per_call, so a wide level costs an edge what a narrow one
  // does and holds no more than a part besides the ids it reached.
  Result<bool> step(const sql::Graph& step, const std::vector<sql::Thing>& sources, std::vector<sql::Thing>& reached) {
    reached.clear();
    for (std::size_t from = 0; from < sources.size();) {
      room_ = room_for_records();
      part_.clear();
      const std::optional<std::size_t> to = TRY(edges_of(step, sources, from, part_));
      if (!to || !TRY(stored_of(part_))) return false;
      reached.insert(reached.end(), std::make_move_iterator(part_.begin()), std::make_move_iterator(part_.end()));
      from = *to;
    }
    return true;
  }

 private:
  // The foreign records of the edge keys of a part of the sources from `from` on, in the nested
  // road's order: source by source, each one's ranges in turn, each range in key order; and where
  // the part ends. A part ends at sources_per_part sources, or once its ranges' keys (held twice,
  // as asked and in key order) pass the room. The ranges are read in key order, so one walk of the
  // store's iterator steps from one to the next. Nothing where the walk does not answer.
  Result<std::optional<std::size_t>> edges_of(const sql::Graph& step, const std::vector<sql::Thing>& sources,
                                              std::size_t from, std::vector<sql::Thing>& out) {
    ranges_.clear();
    tables_.clear();
    // A step naming its tables reads one range per table (two for both directions), in list order.
    const std::size_t per_table = step.dir == sql::Dir::Both ? 2 : 1;
    std::uint64_t range_bytes = 0;
    std::size_t to = from;
    for (; to < sources.size(); ++to) {
      if (to > from && (to - from >= sizes_.sources_per_part || range_bytes > room_)) break;
      // A key that cannot be written is the nested road's failure to give, in its turn.
      auto own = edge_scan_ranges(ns_, db_, sql::Edges{step.dir, sources[to], step.what});
      if (!own) return std::nullopt;
      for (std::size_t j = 0; j < own->size(); ++j) {
        range_bytes += 2 * ((*own)[j].begin.size() + (*own)[j].end.size()) + 2 * sizeof(kvs::RangeCursor);
        ranges_.push_back(std::move((*own)[j]));
        tables_.push_back(step.what.tables.empty() ? std::string_view() : std::string_view(step.what.tables[j / per_table].value));
      }
    }
    order_.resize(ranges_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::ranges::stable_sort(order_, [&](std::size_t a, std::size_t b) { return ranges_[a].begin < ranges_[b].begin; });
    // A range asked twice (a record reached twice) is read once.
    sorted_.clear();
    sorted_tables_.clear();
    read_of_.assign(ranges_.size(), 0);
    for (std::size_t i : order_) {
      if (sorted_.empty() || !(sorted_.back() == ranges_[i])) {
        sorted_.push_back(ranges_[i]);
        sorted_tables_.push_back(tables_[i]);
      }
      read_of_[i] = sorted_.size() - 1;
    }
    found_.clear();
    firsts_.assign(sorted_.size() + 1, 0);
    bool decoded = true;
    auto each = [&](std::size_t range, kvs::KeyRef key, kvs::ValRef) -> Result<void> {
      std::optional<sql::Thing> foreign = foreign_of(range, key);
      if (!foreign) {
        decoded = false;
        return fail(err::Ignore{});
      }
      found_.push_back(std::move(*foreign));
      ++firsts_[range + 1];
      return {};
    };
    Result<void> scanned;
    {
      auto tx = frame_.txn().lock();
      scanned = tx->scan_ranges(sorted_, each);
    }
    if (!decoded) return std::nullopt;
    TRY(std::move(scanned));
    for (std::size_t u = 1; u < firsts_.size(); ++u) firsts_[u] += firsts_[u - 1];
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
      const std::size_t u = read_of_[i];
      for (std::size_t f = firsts_[u]; f < firsts_[u + 1]; ++f) out.push_back(found_[f]);
    }
    if (frame_.ctx().should_stop()) return std::nullopt;
    return to;
  }

  // The record the edge key `key` of the sorted range `range` names. A range of one table,
  // [P 0x00, P 0xFF) with P ending in the table's name, holds only keys that begin with P, so
  // what follows P is the foreign id alone; a range of every table decodes the whole key.
  std::optional<sql::Thing> foreign_of(std::size_t range, kvs::KeyRef key) const {
    const std::string_view table = sorted_tables_[range];
    if (table.empty()) {
      auto k = key::graph_key_read(key);
      if (!k) return std::nullopt;
      return sql::Thing{std::string(k->ft), std::move(k->fk)};
    }
    const std::size_t head = sorted_[range].begin.size() - 1;
    key::ordered::Reader in(key.subspan(head));
    auto id = key::ordered::id_ordered_read(in);
    if (!id || !in.empty()) return std::nullopt;
    return sql::Thing{std::string(table), std::move(*id)};
  }

  // Drops the records of `things` that are not stored; false where a stored one is not plain data
  // naming itself, or alone passes the walk's room. A batch's records are read in key
  // order in one call of the store, after one look for the first record at or past the first key:
  // the keys before it name no stored record, so a stretch of records never stored (a step's
  // targets that were only related) costs that one look, not a read a key.
  Result<bool> stored_of(std::vector<sql::Thing>& things) {
    std::vector<bool> kept(things.size(), false);
    const std::size_t per_call = std::max<std::size_t>(1, sizes_.records_per_call);
    for (std::size_t from = 0; from < things.size(); from += per_call) {
      const std::size_t to = std::min(things.size(), from + per_call);
      keys_.clear();
      for (std::size_t i = from; i < to; ++i) {
        auto key = record_key(frame_.opt(), things[i].tb, things[i].id);
        if (!key) return false;
        keys_.push_back(std::move(*key));
      }
      order_.resize(keys_.size());
      std::iota(order_.begin(), order_.end(), std::size_t{0});
      std::ranges::sort(order_, [&](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
      // A record reached twice is read once.
      sorted_keys_.clear();
      read_of_.assign(keys_.size(), 0);
      named_.clear();
      for (std::size_t i : order_) {
        if (sorted_keys_.empty() || sorted_keys_.back() != keys_[i]) {
          sorted_keys_.push_back(keys_[i]);
          named_.push_back(from + i);
        }
        read_of_[i] = sorted_keys_.size() - 1;
      }
      stored_.assign(sorted_keys_.size(), false);
      const std::size_t first = TRY(first_stored(sorted_keys_));
      bool plain = true;
      auto read = [&](std::size_t at, std::optional<kvs::ValRef> val) -> Result<void> {
        if (!val) return {};
        const std::size_t u = first + at;
        if (val->size() > room_ || !st::plain_record_naming(*val, things[named_[u]])) {
          plain = false;
          return fail(err::Ignore{});
        }
        stored_[u] = true;
        return {};
      };
      Result<void> done;
      if (first < sorted_keys_.size()) {
        auto tx = frame_.txn().lock();
        done = tx->get_many(std::span<const kvs::Key>(sorted_keys_).subspan(first), read);
      }
      if (!plain) return false;
      TRY(std::move(done));
      for (std::size_t i = 0; i < keys_.size(); ++i) kept[from + i] = stored_[read_of_[i]];
      if (frame_.ctx().should_stop()) return false;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < things.size(); ++i) {
      if (!kept[i]) continue;
      if (n != i) things[n] = std::move(things[i]);
      ++n;
    }
    things.resize(n);
    return true;
  }

  // The place in `sorted` (keys in order) of the first key not below the first stored key at or
  // past sorted.front(): every key before it names no stored record.
  Result<std::size_t> first_stored(const std::vector<kvs::Key>& sorted) {
    kvs::Key end = sorted.back();
    end.push_back(0x00);  // the smallest key after the last
    kvs::ScanBatch look;
    {
      auto tx = frame_.txn().lock();
      look = TRY(tx->scan(kvs::RangeCursor{sorted.front(), std::move(end)}, 1));
    }
    if (look.pairs.empty()) return sorted.size();
    const kvs::Key& stored = look.pairs.front().first;
    return static_cast<std::size_t>(std::ranges::lower_bound(sorted, stored) - sorted.begin());
  }

  const Frame& frame_;
  std::string_view ns_;
  std::string_view db_;
  const GraphReadSizes& sizes_;
  std::uint64_t room_ = 0;
  std::vector<sql::Thing> part_;  // the records a part of a level reached
  std::vector<kvs::RangeCursor> ranges_;
  std::vector<std::string_view> tables_;  // of each range: its foreign table, or empty for every table
  std::vector<std::size_t> order_;
  std::vector<kvs::RangeCursor> sorted_;
  std::vector<std::string_view> sorted_tables_;
  std::vector<kvs::Key> sorted_keys_;  // a batch's record keys in order, each once
  std::vector<std::size_t> named_;  // of each sorted record key: a place in the level naming it
  std::vector<bool> stored_;  // of each sorted record key: whether its record is stored
  std::vector<std::size_t> read_of_;
  std::vector<sql::Thing> found_;
  std::vector<std::size_t> firsts_;
  std::vector<kvs::Key> keys_;
};

}  // namespace

Result<std::optional<sql::Value>> walk_graph_steps(const Frame& frame, const sql::Thing& from,
                                                   std::span<const sql::Part> steps) {
  if (every_step_nested || !walkable(steps) || !nested_road_has_room(frame.opt(), steps.size())) return std::nullopt;
  if (frame.txn().lock()->is_writable() || frame.ctx().should_stop()) return std::nullopt;
  // A planner asking for distinct records would have each nested SELECT pass a record over twice.
  if (const auto* planner = frame.ctx().query_planner(); planner != nullptr && TRY(planner_requires_distinct(*planner))) {
    return std::nullopt;
  }
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  Walk walk(frame, ns, db);
  std::vector<sql::Thing> level{from};
  std::vector<sql::Thing> next;
  for (const sql::Part& part : steps) {
    if (!TRY(walk.step(std::get<sql::Graph>(part), level, next))) return std::nullopt;
    std::swap(level, next);
  }
  sql::Array ids;
  ids.values.reserve(level.size());
  for (sql::Thing& t : level) ids.values.emplace_back(std::move(t));
  ++walks_taken;
  return sql::Value(std::move(ids));
}

std::uint64_t graph_walks_taken() { return walks_taken; }

NestedSelectForEveryStep::NestedSelectForEveryStep() : outer_(every_step_nested) { every_step_nested = true; }
NestedSelectForEveryStep::~NestedSelectForEveryStep() { every_step_nested = outer_; }

}  // namespace tolvane::dbs
