// ViewGroupWrites: the group records of grouped views that one statement changes, kept in memory
// from the first change of a group to the statement's end (or until they pass their share of its
// budget, below), and written once then, each in its last version: a statement whose records
// fall into few groups reads and writes each group record once, not once for every record. Kept on the statement's context (dbs::Context's
// view_group_writes) for the statement's transaction, and held on that transaction
// (kvs/held_writes.h): whatever else reads or writes a record of a view table it covers, in the
// statement or in anything the statement runs, has them written out first.
//
// A group whose extreme (math::min, math::max, time::min, time::max) left it, or was joined by an
// equal number of another kind (1 and 1f: the query keeps the one whose record comes first for a
// minimum, last for a maximum), is written out with the extreme found again from its entries
// (view_extremes.h) once, not after every record that took one away; that extreme is then the
// fold of the group's first run of entries, in their records' key order, as a fresh query over
// its records folds it.
//
// What the groups hold in memory is counted as they are made and changed; once it passes their
// share of the statement's budget (or the statement holds over half its budget, as the index
// writers judge it), every group held is written out and the statement goes on with none: a group
// touched again is read back from the transaction, as written.
//
// A step that changes a group and fails leaves the writes spoiled: they then write nothing and
// fail. Used by the one thread that runs the transaction.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/kvs/definition_handles.h"
#include "engine/kvs/held_writes.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/value.h"

namespace tolvane::doc {

// One field of a grouped view as its group records hold it.
struct ViewFieldPlan {
  const sql::Field::Single* single = nullptr;
  const sql::Function::Normal* call = nullptr;  // its aggregate, if any
  sql::Idiom name;                              // the field in the group record
  std::string text;                             // the name's text: an extreme's entries are named by it
  sql::Idiom counter, total;                    // the hidden counter of an extreme or a mean, a mean's total
  std::string index;                            // the reserved index of an extreme's entries
  bool extreme = false;                         // math::min, math::max, time::min, time::max
};

// What the view step learnt of one grouped view: its fields, and whether its group records are
// written directly (every field is one the direct road computes, and the view table's own write of
// a record would only store it, judged at a state of the transaction's definition cache).
struct ViewPlan {
  kvs::SharedDefs<sql::DefineTableStatement> owner;  // holds `def` alive while the plan is kept
  const sql::DefineTableStatement* def = nullptr;
  bool direct_fields = false;
  std::vector<ViewFieldPlan> fields;
  const kvs::Transaction* judged_in = nullptr;
  std::uint64_t judged_at = 0;
  std::string ns, db;
  bool plain_table = false;
};

// The fold of an extreme's aggregate over the values of a run of its entries (numbers, or
// datetimes for time::), as the built-in folds them.
Result<sql::Value> view_extreme_fold(const std::string& function, sql::Array run);

class ViewGroupWrites final : public kvs::HeldWrites {
 public:
  // A min or max field whose extreme left the group: found again from `from` on (nothing of the
  // group's entries lies before it) when the group is written out.
  struct LeftExtreme {
    std::string field;     // the field's path text, which names its entries
    std::string function;  // math::min, math::max, time::min or time::max
    sql::Idiom path;       // where the record holds it
    sql::Value from;
  };
  struct Group {
    std::string ns, db;
    sql::Thing rid;
    sql::Array key;      // the group's values
    sql::Value stored;   // as the transaction holds it: NONE when absent
    sql::Value record;   // as it is to be written
    std::map<std::string, bool> marked;  // by field text: whether the group keeps its entries
    std::map<std::string, kvs::Key> entries;  // by field text: the head of the group's entries
    std::vector<LeftExtreme> left;
    std::size_t key_bytes = 0;  // its record key's
    std::uint64_t counted = 0;  // what the group holds in memory, as last counted
  };

  // The most the groups hold at once: this share of the statement's budget.
  static constexpr std::uint64_t kShareOfBudget = 8;

  ViewGroupWrites() = default;
  ~ViewGroupWrites() override;

  // Whether the writes are kept for `txn`: the transaction of the first group kept, or any before.
  bool carries(const kvs::SharedTransaction& txn) const { return txn_ == nullptr || txn_ == &txn; }

  // The group of view `view` under record key `key`, read through `tx` (which carries() accepts)
  // the first time it is asked for, and held on it from then on.
  Result<Group*> group(kvs::SharedTransaction& txn, kvs::Transaction& tx, const kvs::Key& key, std::string_view ns,
                       std::string_view db, sql::Thing rid, sql::Array group_key);

  // The plan kept for the view `def`, or null.
  ViewPlan* plan(const sql::DefineTableStatement* def);
  ViewPlan& keep_plan(ViewPlan plan);

  // The group `g` was changed: counts it again, and writes every group out when they hold past
  // their share. `g` may be gone after it.
  Result<void> changed(Group& g);

  // A group step failed half way: nothing is written any more.
  void spoil() { spoiled_ = true; }

  // Writes every group changed and lets them all go. Also what the transaction calls.
  Result<void> write_out(kvs::Transaction& tx) override;
  // Writes out through the transaction it is held on, if any (under its lock), or lets the groups
  // go unwritten (`write` false).
  Result<void> finish(bool write);

 private:
  Result<void> write_group(kvs::Transaction& tx, const kvs::Key& key, Group& g);

  // The store's order of keys.
  struct KeyLess {
    using is_transparent = void;
    bool operator()(kvs::KeyRef a, kvs::KeyRef b) const;
  };

  kvs::SharedTransaction* txn_ = nullptr;
  std::map<kvs::Key, Group, KeyLess> groups_;
  std::vector<std::unique_ptr<ViewPlan>> plans_;
  bool spoiled_ = false;
  std::uint64_t held_bytes_ = 0;  // what the groups hold in memory, as counted
};

}  // namespace tolvane::doc
