#include "engine/doc/view_group_writes.h"

#include <algorithm>
#include <utility>

#include "engine/cnf/value_budget.h"
#include "engine/dbs/processor_reads.h"
#include "engine/doc/view_extremes.h"
#include "engine/fnc/builtins.h"
#include "engine/key/thing.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/built_size.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

bool largest(const std::string& function) { return function == "math::max" || function == "time::max"; }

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
  Group g{std::string(ns), std::string(db), std::move(rid), std::move(group_key), {}, {}, {}, {}, {}};
  if (found) g.stored = TRY(dbs::decode_record(*found, g.rid));
  g.record = g.stored;
  // Every record of the view table.
  kvs::Key begin = TRY(key::key_thing_prefix(ns, db, g.rid.tb));
  bool covered = false;
  for (const Range& r : ranges_) covered = covered || r.begin == begin;
  if (!covered) ranges_.push_back(Range{std::move(begin), TRY(key::key_thing_suffix(ns, db, g.rid.tb))});
  Group& kept = groups_.emplace(key, std::move(g)).first->second;
  TRY(tx.hold_writes(*this));
  return &kept;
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
  if (g.record == g.stored && g.entries.empty()) return {};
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
  spoiled_ = false;
  return {};
}

}  // namespace tolvane::doc
