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
#include "engine/dbs/options.h"
#include "engine/dbs/planner_calls.h"
#include "engine/dbs/processor.h"
#include "engine/dbs/processor_reads.h"
#include "engine/iam/types/action.h"
#include "engine/key/decode.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/stored/plain_form.h"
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
// What the nested road may hold of a record read, by its stored bytes: decoded, plain data takes a
// few dozen times its bytes at most, and each record its row and id besides.
constexpr std::uint64_t kHeldPerStoredByte = 32;
constexpr std::uint64_t kHeldPerRecord = 256;
// The records of a level read in one call of the store at a time.
constexpr std::size_t kReadBatch = 1024;

// Whether every part is a graph step that the walk answers as the nested SELECT does: one without
// a condition (the other clauses of a step play no part in a path's read).
bool walkable(std::span<const sql::Part> steps) {
  if (steps.empty()) return false;
  return std::ranges::all_of(steps, [](const sql::Part& p) {
    const auto* g = std::get_if<sql::Graph>(&p);
    return g != nullptr && !g->cond;
  });
}

bool same_id(const st::PlainHead& h, const sql::Id& id) {
  if (h.text_id) {
    const auto* s = std::get_if<std::string>(&id);
    return s != nullptr && *s == h.text;
  }
  const auto* n = std::get_if<std::int64_t>(&id);
  return n != nullptr && *n == h.integer;
}

// Whether `bytes` are one plain object nesting within the stored form's levels whose `id` entry is
// `thing`: SELECT * answers it as it is stored (the edge marker cut), and the next step goes on
// from `thing`.
bool plain_record_of(kvs::ValRef bytes, const sql::Thing& thing) {
  st::PlainCursor c(bytes);
  st::PlainHead h;
  if (!c.head(h) || h.kind != st::PlainKind::Object) return false;
  bool named = false;
  std::string_view k;
  for (std::uint64_t i = 0; i < h.count; ++i) {
    if (!c.key(k)) return false;
    if (k == "id") {
      st::PlainHead id;
      if (!c.head(id) || id.kind != st::PlainKind::Thing || id.table != thing.tb || !same_id(id, thing.id)) return false;
      named = true;
    } else if (!c.skip(st::kStoredFormLevels - 1)) {
      return false;
    }
  }
  c.close();
  return named && c.at_end();
}

// Whether the nested road has the room the walk assumes: depth, path frames and a selection.
bool nested_road_has_room(const Options& opt, std::size_t steps) {
  if (!opt.selected_ns() || !opt.selected_db() || opt.check_perms(iam::Action::View)) return false;
  if (opt.depth() + kDepthMargin + st::kStoredFormLevels > cnf::max_computation_depth()) return false;
  return sql::path_detail::FrameGuard::left() >= kFramesPerStep * static_cast<int>(steps) + kFramesMargin;
}

// The memory the walk lets the records it reads stand for: half of what the statement has left.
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
      : frame_(frame), ns_(ns), db_(db), room_(room_for_records()) {}

  // The records `step` reaches from each of `sources`, in their order; false where the walk does
  // not answer.
  Result<bool> step(const sql::Graph& step, const std::vector<sql::Thing>& sources, std::vector<sql::Thing>& reached) {
    reached.clear();
    if (!TRY(edges_of(step, sources, reached))) return false;
    return stored_of(reached);
  }

 private:
  // The foreign records of the edge keys of every source, in the nested road's order: source by
  // source, each one's ranges in turn, each range in key order. The ranges are read in key order,
  // so one walk of the store's iterator steps from one to the next.
  Result<bool> edges_of(const sql::Graph& step, const std::vector<sql::Thing>& sources, std::vector<sql::Thing>& out) {
    ranges_.clear();
    for (const sql::Thing& s : sources) {
      // A key that cannot be written is the nested road's failure to give, in its turn.
      auto own = edge_scan_ranges(ns_, db_, sql::Edges{step.dir, s, step.what});
      if (!own) return false;
      for (kvs::RangeCursor& r : *own) ranges_.push_back(std::move(r));
    }
    order_.resize(ranges_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::ranges::stable_sort(order_, [&](std::size_t a, std::size_t b) { return ranges_[a].begin < ranges_[b].begin; });
    // A range asked twice (a record reached twice) is read once.
    sorted_.clear();
    read_of_.assign(ranges_.size(), 0);
    for (std::size_t i : order_) {
      if (sorted_.empty() || !(sorted_.back() == ranges_[i])) sorted_.push_back(ranges_[i]);
      read_of_[i] = sorted_.size() - 1;
    }
    found_.clear();
    firsts_.assign(sorted_.size() + 1, 0);
    bool decoded = true;
    auto each = [&](std::size_t range, kvs::KeyRef key, kvs::ValRef) -> Result<void> {
      auto k = key::graph_key_read(key);
      if (!k) {
        decoded = false;
        return fail(err::Ignore{});
      }
      found_.push_back(sql::Thing{std::string(k->ft), std::move(k->fk)});
      ++firsts_[range + 1];
      return {};
    };
    Result<void> scanned;
    {
      auto tx = frame_.txn().lock();
      scanned = tx->scan_ranges(sorted_, each);
    }
    if (!decoded) return false;
    TRY(std::move(scanned));
    for (std::size_t u = 1; u < firsts_.size(); ++u) firsts_[u] += firsts_[u - 1];
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
      const std::size_t u = read_of_[i];
      for (std::size_t f = firsts_[u]; f < firsts_[u + 1]; ++f) out.push_back(found_[f]);
    }
    return !frame_.ctx().should_stop();
  }

  // Drops the records of `things` that are not stored; false where a stored one is not plain data
  // naming itself, or the records read pass the walk's room.
  Result<bool> stored_of(std::vector<sql::Thing>& things) {
    std::vector<bool> kept(things.size(), false);
    for (std::size_t from = 0; from < things.size(); from += kReadBatch) {
      const std::size_t to = std::min(things.size(), from + kReadBatch);
      keys_.clear();
      for (std::size_t i = from; i < to; ++i) {
        auto key = record_key(frame_.opt(), things[i].tb, things[i].id);
        if (!key) return false;
        keys_.push_back(std::move(*key));
      }
      bool plain = true;
      auto read = [&](std::size_t at, std::optional<kvs::ValRef> val) -> Result<void> {
        if (!val) return {};
        held_ += val->size() * kHeldPerStoredByte + kHeldPerRecord;
        if (held_ > room_ || !plain_record_of(*val, things[from + at])) {
          plain = false;
          return fail(err::Ignore{});
        }
        kept[from + at] = true;
        return {};
      };
      Result<void> done;
      {
        auto tx = frame_.txn().lock();
        done = tx->get_many(keys_, read);
      }
      if (!plain) return false;
      TRY(std::move(done));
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

  const Frame& frame_;
  std::string_view ns_;
  std::string_view db_;
  std::uint64_t room_;
  std::uint64_t held_ = 0;
  std::vector<kvs::RangeCursor> ranges_;
  std::vector<std::size_t> order_;
  std::vector<kvs::RangeCursor> sorted_;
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
