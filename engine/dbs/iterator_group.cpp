// The GROUP stage of the iterator's output.
//
// Each projected value gets its key: the values at the GROUP paths, in clause order (GROUP ALL
// gives every value the empty key, one group). Values with equal keys form one group, members in
// delivery order; keys order element by element with the value order (unordered pairs count as
// equal), a shorter key before a longer one it begins. Then one object per group, in ascending key
// order, field by field of the projection:
//   *                        contributes nothing
//   an aggregate call        the values at the field's name across the members, handed to the
//                            call in place of its first argument, computed with no document
//   anything else            computed against the group's first member (the alias path when the
//                            field has one)
// and written at the field's alias, or at the path its expression names (a call: its name).
// A VALUE projection of one expression answers the bare value per group instead of an object
// (its members are bare values: reading a field name out of them would find nothing).
// Nothing over no values: GROUP ALL over nothing answers no object.
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/aggregate_names.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/function_aggregate.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::dbs {
namespace {

struct Keyed {
  std::vector<sql::Value> key;
  sql::Value value;
};

// The aggregate call a field's expression is, if it is one.
const sql::Function* aggregate_call(const sql::Value& expr) {
  const auto* boxed = std::get_if<Box<sql::Function>>(&expr.variant());
  if (boxed == nullptr || !sql::is_group_aggregate(**boxed)) return nullptr;
  return &**boxed;
}

// A VALUE projection of one expression: each member is already that expression's bare value, so
// an aggregate takes the members themselves and anything else is the first member; the group
// answers the bare result, as the projection would for one record.
Result<sql::Value> group_value(const sql::Field::Single& field, sql::Value members, const Frame& frame) {
  if (const sql::Function* call = aggregate_call(field.expr)) {
    return eval::compute(sql::Value(sql::function_aggregate(*call, std::move(members))), frame.with_doc(nullptr));
  }
  return sql::value_pick_first(members);
}

// The one expression of a VALUE projection, if it is one.
const sql::Field::Single* bare_field(const sql::Fields& fields) {
  if (!fields.single || fields.fields.size() != 1) return nullptr;
  return std::get_if<sql::Field::Single>(&fields.fields.front());
}

Result<sql::Value> group_object(const sql::Fields& fields, sql::Value members, const Frame& frame) {
  if (const sql::Field::Single* single = bare_field(fields)) return group_value(*single, std::move(members), frame);
  sql::Value out{sql::Object{}};
  const sql::Value first = sql::value_pick_first(members);
  const eval::CurrentDoc doc = eval::CurrentDoc::borrowed(first);
  const Frame no_doc = frame.with_doc(nullptr);
  const Frame on_first = frame.with_doc(&doc);
  for (const sql::Field& field : fields.fields) {
    const auto* single = std::get_if<sql::Field::Single>(&field);
    if (single == nullptr) continue;  // `*`
    const sql::Idiom path = single->alias ? *single->alias : single->expr.to_idiom();
    sql::Value y;
    if (const sql::Function* call = aggregate_call(single->expr)) {
      sql::Value x = TRY(eval::value_get(members, no_doc, path.parts));
      y = TRY(eval::compute(sql::Value(sql::function_aggregate(*call, std::move(x))), no_doc));
    } else if (single->alias) {
      y = TRY(eval::compute(*single->alias, on_first));
    } else {
      y = TRY(eval::compute(single->expr, on_first));
    }
    TRY(eval::value_set(out, frame, path.parts, std::move(y)));
  }
  return out;
}

}  // namespace

Result<void> Iterator::output_group(const Frame& frame, const sql::SelectStatement& select) {
  std::vector<sql::Value> taken = std::move(results);
  results.clear();
  const std::vector<sql::Group>& paths = select.group->groups;
  const bool bare = bare_field(select.expr) != nullptr;

  std::vector<Keyed> keyed;
  keyed.reserve(taken.size());
  for (sql::Value& r : taken) {
    Keyed k;
    k.key.reserve(paths.size());
    // A GROUP path names a projected field, and a VALUE projection has one: the value itself.
    for (const sql::Group& g : paths) k.key.push_back(bare ? r : sql::value_pick(r, g.value.parts));
    k.value = std::move(r);
    keyed.push_back(std::move(k));
  }
  taken.clear();
  // A stable sort keeps each group's members in delivery order; runs of equal keys are the groups.
  sql::stable_sort_cmp(keyed, [](const Keyed& a, const Keyed& b) { return sql::value_list_key_cmp(a.key, b.key); });

  for (std::size_t lo = 0; lo < keyed.size();) {
    std::size_t hi = lo + 1;
    while (hi < keyed.size() && sql::value_list_key_cmp(keyed[lo].key, keyed[hi].key) == 0) ++hi;
    sql::Array members;
    members.values.reserve(hi - lo);
    for (std::size_t i = lo; i < hi; ++i) members.values.push_back(std::move(keyed[i].value));
    results.push_back(TRY(group_object(select.expr, sql::Value(std::move(members)), frame)));
    lo = hi;
  }
  return {};
}

}  // namespace tolvane::dbs
