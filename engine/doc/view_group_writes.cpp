#include "engine/doc/view_group_writes.h"

#include <algorithm>
#include <utility>

#include "engine/cnf/value_budget.h"
#include "engine/cnf/write_out_share.h"
#include "engine/dbs/processor_reads.h"
#include "engine/doc/view_extremes.h"
#include "engine/fnc/builtins.h"
#include "engine/key/thing.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/built_size.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

bool largest(const std::string& function) { return function == "math::max" || function == "time::max"; }

// A node of a std::map besides its pair: three links and its colour, rounded up.
constexpr std::uint64_t kMapNodeBytes = 48;

// What a held group holds in memory: its own place in the map, its names, its values (the group
// key twice: as the key and in the record id), and its kept heads and marks. The values are
// counted as held_size_up_to counts them, up to `limit`.
std::uint64_t group_held_bytes(std::size_t key_bytes, const ViewGroupWrites::Group& g, std::uint64_t limit) {
  std::uint64_t n = kMapNodeBytes + sizeof(kvs::Key) + key_bytes + sizeof(ViewGroupWrites::Group);
  n += g.ns.size() + g.db.size() + g.rid.tb.size();
  n += sql::held_size_up_to(g.record, limit) + sql::held_size_up_to(g.stored, limit);
  for (const sql::Value& v : g.key.values) n += 2 * sql::held_size_up_to(v, limit);
  for (const auto& [field, head] : g.entries) n += kMapNodeBytes + sizeof(head) + 2 * field.size() + head.size();
  for (const auto& [field, kept] : g.marked) n += kMapNodeBytes + field.size();
  for (const ViewGroupWrites::LeftExtreme& e : g.left) {
    n += sizeof(e) + e.field.size() + e.function.size() + sql::held_size_up_to(e.from, limit);
  }
  return n;
}

}  // namespace

Result<sql::Value> view_extreme_fold(const std::string& function, sql::Array run) {
  fnc::Args args;
  args.emplace_back(std::move(run));
  if (function == "math::min") return fnc::math_min(function, std::move(args));
  if (function == "math::max") return fnc::math_max(function, std::move(args));
  if (function == "time::min") return fnc::time_min(function, std::move(args));
  if (function == "time::max") return fnc::time_max(function, std::move(args));
  return fail(err::Unreachable{"a view's extreme of another aggregate"});
}

ViewPlan* ViewGroupWrites::plan(const sql::DefineTableStatement* def) {
  for (const auto& p : plans_)
    if (p->def == def) return p.get();
  return nullptr;
}

ViewPlan& ViewGroupWrites::keep_plan(ViewPlan plan) {
  plans_.push_back(std::make_unique<ViewPlan>(std::move(plan)));
  return *plans_.back();
}

bool ViewGroupWrites::KeyLess::operator()(kvs::KeyRef a, kvs::KeyRef b) const {
  return std::ranges::lexicographical_compare(a, b);
}

ViewGroupWrites::~ViewGroupWrites() {
  if (txn_ != nullptr && !groups_.empty()) txn_->lock()->release_writes(*this);
}

Result<ViewGroupWrites::Group*> ViewGroupWrites::group(kvs::SharedTransaction& txn, kvs::Transaction& tx,
                                                       const kvs::Key& key, std::string_view ns, std::string_view db,
                                                       sql::Thing rid, sql::Array group_key) {
  if (auto it = groups_.find(key); it != groups_.end()) return &it->second;
  txn_ = &txn;
  // The groups held so far do not hold this one: its record is read past them.
  tx.release_writes(*this);
  Result<std::optional<kvs::Val>> bytes = tx.get(key);
  if (!groups_.empty()) TRY(tx.hold_writes(*this));
  std::optional<kvs::Val> found = TRY(std::move(bytes));
  Group g{std::string(ns), std::string(db), std::move(rid), std::move(group_key), {}, {}, {}, {}, {}, key.size(), 0};
  if (found) g.stored = TRY(dbs::decode_record(*found, g.rid));
  g.record = g.stored;
  // Every record of the view table.
  kvs::Key begin = TRY(key::key_thing_prefix(ns, db, g.rid.tb));
  bool covered = false;
  for (const Range& r : ranges_) covered = covered || r.begin == begin;
  if (!covered) ranges_.push_back(Range{std::move(begin), TRY(key::key_thing_suffix(ns, db, g.rid.tb))});
  Group& kept = groups_.emplace(key, std::move(g)).first->second;
  kept.counted = group_held_bytes(kept.key_bytes, kept, cnf::statement_value_budget());
  held_bytes_ += kept.counted;
  TRY(tx.hold_writes(*this));
  return &kept;
}

Result<void> ViewGroupWrites::changed(Group& g) {
  const std::uint64_t budget = cnf::statement_value_budget();
  const std::uint64_t was = g.counted;
  g.counted = group_held_bytes(g.key_bytes, g, budget);
  held_bytes_ = held_bytes_ - was + g.counted;
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  const bool statement_near = account != nullptr && account->held() > static_cast<std::int64_t>(account->limit() / 2);
  if (held_bytes_ <= cnf::write_out_share(budget / kShareOfBudget) && !statement_near) return {};
  cnf::count_write_out();
  return finish(true);
}

Result<void> ViewGroupWrites::write_group(kvs::Transaction& tx, const kvs::Key& key, Group& g) {
  for (const LeftExtreme& e : g.left) {
    const ViewExtremeField f{g.ns, g.db, g.rid.tb, e.field, largest(e.function), {}};
    auto at = g.entries.find(e.field);
    const kvs::Key group = at != g.entries.end() ? at->second : TRY(view_extreme_group(f, g.key));
    sql::Array run = TRY(view_extreme_run_in(tx, group, f, e.from));
    if (run.values.empty()) {
      sql::value_cut(g.record, e.path.parts);
    } else {
      sql::value_put(g.record, e.path.parts, TRY(view_extreme_fold(e.function, std::move(run))));
    }
  }
  // A group whose entries were written has its record written too, even unchanged: the record is
  // the key whose conflict check guards the entries (a whole-table delete removes them as ranges,
  // view_groups_emptied.h).
  if (sql::value_same(g.record, g.stored) && g.entries.empty()) return {};
  // As the store step measures a record against its share of the statement's budget.
  const std::uint64_t budget = cnf::statement_value_budget();
  const std::uint64_t limit = cnf::record_size_limit(budget);
  const auto val = TRY(sql::stored::document_to_stored_bytes(g.record));
  if (val.size() > limit || sql::held_size_up_to(g.record, limit) > limit) {
    return fail(err::RecordTooLarge{sql::display(g.rid), limit, budget, std::string(cnf::value_budget_setting(budget))});
  }
  return tx.set(key, val);
}

Result<void> ViewGroupWrites::write_out(kvs::Transaction& tx) {
  std::map<kvs::Key, Group, KeyLess> groups = std::exchange(groups_, {});
  ranges_.clear();
  held_bytes_ = 0;
  if (spoiled_) {
    spoiled_ = false;
    return fail(err::Unreachable{"a view's group step failed half way and its writes were kept"});
  }
  for (auto& [key, g] : groups) TRY(write_group(tx, key, g));
  return {};
}

Result<void> ViewGroupWrites::finish(bool write) {
  if (txn_ == nullptr) return {};
  auto tx = txn_->lock();
  tx->release_writes(*this);
  if (write) return write_out(*tx);
  groups_.clear();
  ranges_.clear();
  held_bytes_ = 0;
  spoiled_ = false;
  return {};
}

}  // namespace tolvane::doc
