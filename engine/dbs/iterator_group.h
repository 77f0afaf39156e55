// GroupFold: the GROUP stage of a SELECT, fed one projected value at a time.
//
// Each projected value gets its key: the values at the GROUP paths, in clause order (GROUP ALL
// gives every value the empty key, one group). Values with equal keys form one group, members in
// delivery order; keys order element by element with the value order (unordered pairs count as
// equal), a shorter key before a longer one it begins. Then one object per group, in ascending key
// order, field by field of the projection:
//   *                        contributes nothing
//   an aggregate call        the call over the values at the field's name across the members,
//                            in place of its first argument, computed with no document
//   anything else            computed against the group's first member (the alias path when the
//                            field has one)
// and written at the field's alias, or at the path its expression names (a call: its name).
// A VALUE projection of one expression answers the bare value per group instead of an object
// (its members are bare values: reading a field name out of them would find nothing).
// Nothing over no values: GROUP ALL over nothing answers no object.
//
// What is held is each group's running state, not its members: count, math::sum, math::mean,
// math::min, math::max, time::min and time::max (with no further argument) fold each value as it
// comes, in delivery order, to the answer and the failure the call over all of them gives; every
// other aggregate keeps the values at its field (not the members); the first member is kept only
// when a field is taken from it. A field whose path begins with no name keeps the members.
// Values are filed into a short list that is sorted and merged into the groups whenever it is as
// long as the list of groups (and at least a few hundred long), or holds a sixteenth of the
// statement's budget, so grouping stays O(n log n) and holds at most about twice the groups' state
// and a share of the budget. A field that is a GROUP path of one name is answered from the group's
// key: no member is kept for it.
//
// Statement-local: used by one task; any allocation may fail and then the fold is abandoned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {

class GroupFold {
 public:
  explicit GroupFold(const sql::SelectStatement& select);
  ~GroupFold();
  GroupFold(GroupFold&&) noexcept;
  GroupFold& operator=(GroupFold&&) noexcept;

  // Files one projected value. A failing read of a field's value is kept and answered by finish,
  // where the stage over all the values would have answered it.
  void add(const Frame& frame, sql::Value row);
  // Files `n` copies of `row`, as `n` calls of add would; in one step where every field is a
  // count over GROUP ALL and the row's counted values are plain (so a copy adds what the first
  // one added, and nothing of it is kept).
  void add_repeated(const Frame& frame, const sql::Value& row, std::uint64_t n);

  // One value per group, in ascending key order; the first failure in group and field order.
  Result<std::vector<sql::Value>> finish(const Frame& frame);
  // The same values handed to `take` one at a time, each as its group is finished and let go of,
  // so that what follows (a sort's top rows) need not hold them all.
  Result<void> finish_each(const Frame& frame, const std::function<void(sql::Value)>& take);

  struct Plan;
  struct Group;

 private:
  struct Keyed {
    std::vector<sql::Value> key;
    sql::Value row;
  };
  void merge_pending(const Frame& frame);

  std::unique_ptr<const Plan> plan_;
  std::vector<std::unique_ptr<Group>> groups_;  // each apart: a merge moves pointers, not states
  std::vector<Keyed> pending_;
  std::uint64_t pending_bytes_ = 0;  // what the pending values hold, about
};

}  // namespace tolvane::dbs
