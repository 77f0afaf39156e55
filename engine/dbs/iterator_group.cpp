// The GROUP stage: GroupFold (iterator_group.h).
#include "engine/dbs/iterator_group.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/cnf/value_budget.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/aggregate_names.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/function_aggregate.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value_ops/built_size.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::dbs {
namespace {

// Files are merged once at least this many wait, or as many as there are groups.
constexpr std::size_t kPendingAtLeast = 256;
// The pending list is merged once its values hold this share of the statement's budget.
constexpr std::uint64_t kPendingShareOfBudget = 16;

// The aggregate call a field's expression is, if it is one.
const sql::Function* group_aggregate_call(const sql::Value& expr) {
  const auto* boxed = std::get_if<Box<sql::Function>>(&expr.variant());
  if (boxed == nullptr || !sql::is_group_aggregate(**boxed)) return nullptr;
  return &**boxed;
}

// How a field's share of a group is kept.
enum class FieldKeep {
  kNothing,  // `*`
  kFirst,    // not an aggregate: computed against the group's first member
  kKey,      // the field a GROUP path names: the group's key there, which no member need keep
  kCount,
  kSum,
  kMean,
  kMin,
  kMax,
  kTimeMin,
  kTimeMax,
  kValues,   // the values at the field, for the call at the end
  kMembers,  // the members themselves, read at the end as the stage over them all reads them
};

// The calls folded as they come: only with the one argument the stage puts in.
FieldKeep folded_kind(const sql::Function& call) {
  const auto* normal = std::get_if<sql::Function::Normal>(&call);
  if (normal == nullptr || normal->args.size() > 1) return FieldKeep::kValues;
  const std::string_view name = normal->name;
  if (name == "count") return FieldKeep::kCount;
  if (name == "math::sum") return FieldKeep::kSum;
  if (name == "math::mean") return FieldKeep::kMean;
  if (name == "math::min") return FieldKeep::kMin;
  if (name == "math::max") return FieldKeep::kMax;
  if (name == "time::min") return FieldKeep::kTimeMin;
  if (name == "time::max") return FieldKeep::kTimeMax;
  return FieldKeep::kValues;
}

// Whether a field's share of a group is a running state the group keeps.
bool folds(FieldKeep keep) {
  return keep != FieldKeep::kNothing && keep != FieldKeep::kFirst && keep != FieldKeep::kKey && keep != FieldKeep::kMembers;
}

bool datetime_earlier(const sql::Datetime& a, const sql::Datetime& b) {
  return std::tie(a.secs, a.nanos) < std::tie(b.secs, b.nanos);
}

// The running state of one aggregate field in one group. A read that failed, then the first
// element of a kind the call refuses, then a failed addition: the call over all the values fails
// with the first of these it meets, since it reads them all before it takes any, and checks every
// element's kind before it adds.
// A value whose compute is a copy of itself: what a record's field mostly holds.
bool plain_leaf(const sql::Value& v) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return std::is_same_v<T, sql::Value::None> || std::is_same_v<T, sql::Value::Null> || std::is_same_v<T, bool> ||
               std::is_same_v<T, sql::Number> || std::is_same_v<T, sql::Strand> || std::is_same_v<T, sql::Duration> ||
               std::is_same_v<T, sql::Datetime> || std::is_same_v<T, sql::Uuid> || std::is_same_v<T, sql::Bytes>;
      },
      v.variant());
}

struct RunningAggregate {
  // Rare, so held apart: a group's running state is what many groups hold at once.
  struct Failures {
    std::optional<EngineError> read;
    std::optional<EngineError> compute;
    std::optional<sql::Value> refused;
    std::optional<EngineError> add;
  };
  std::unique_ptr<Failures> failures;
  std::int64_t count = 0;
  std::uint64_t seen = 0;
  sql::Number sum{std::int64_t{0}};
  double float_sum = 0.0;
  std::optional<sql::Number> best;
  std::optional<sql::Datetime> best_time;
  sql::Array values;

  Failures& failed() {
    if (!failures) failures = std::make_unique<Failures>();
    return *failures;
  }

  // `v` as the kind the call takes; otherwise nothing, and the first value refused is kept.
  template <class Kind>
  const Kind* taken(sql::Value& v) {
    const auto* kind = std::get_if<Kind>(&v.variant());
    if (kind == nullptr && !(failures && failures->refused)) failed().refused = std::move(v);
    return kind;
  }

  // `call_frame`: the frame the call computes its argument's elements in (futures on).
  void fold(FieldKeep keep, sql::Value v, const Frame& call_frame) {
    if (keep != FieldKeep::kValues && keep != FieldKeep::kMembers && !plain_leaf(v)) {
      // The call computes each element of its argument before it looks at any: an unevaluated
      // one (a future, say) is folded as it computes, and the first that fails is the failure.
      if (failures && failures->compute) return;
      Result<sql::Value> computed = eval::compute(v, call_frame);
      if (!computed) {
        failed().compute = std::move(computed).error();
        return;
      }
      v = std::move(*computed);
    }
    switch (keep) {
      case FieldKeep::kCount:
        if (v.is_truthy()) ++count;
        return;
      case FieldKeep::kSum:
      case FieldKeep::kMean:
      case FieldKeep::kMin:
      case FieldKeep::kMax: {
        const auto* n = taken<sql::Number>(v);
        if (n != nullptr) fold_number(keep, *n);
        return;
      }
      case FieldKeep::kTimeMin:
      case FieldKeep::kTimeMax: {
        const auto* d = taken<sql::Datetime>(v);
        if (d == nullptr) return;
        const bool better = !best_time || (keep == FieldKeep::kTimeMin ? datetime_earlier(*d, *best_time)
                                                                      : datetime_earlier(*best_time, *d));
        if (better) best_time = *d;
        return;
      }
      case FieldKeep::kValues:
      case FieldKeep::kMembers:
        values.values.push_back(std::move(v));
        return;
      case FieldKeep::kNothing:
      case FieldKeep::kFirst:
        return;
    }
  }

  void fold_number(FieldKeep keep, const sql::Number& n) {
    ++seen;
    if (keep == FieldKeep::kSum) {
      if (failures && failures->add) return;
      auto added = sql::number_try_add(sum, n);
      if (added) {
        sum = std::move(*added);
      } else {
        failed().add = std::move(added).error();
      }
    } else if (keep == FieldKeep::kMean) {
      float_sum += sql::number_as_float(n);
    } else if (!best) {
      best = n;
    } else if (keep == FieldKeep::kMax ? !(sql::number_cmp(*best, n) > 0) : sql::number_cmp(*best, n) > 0) {
      // The largest: the last of equal ones; the smallest: the first of equal ones.
      best = n;
    }
  }

  // The folded answer; what the call over every value would have answered.
  Result<sql::Value> answer(FieldKeep keep, const sql::Function& call, const Frame& no_doc) {
    if (failures && failures->read) return fail(std::move(*failures->read));
    if (keep != FieldKeep::kValues) {
      // The call is not made for a folded answer, but it is refused where the call would be.
      const auto& normal = std::get<sql::Function::Normal>(call);
      TRY(capabilities_check_function(no_doc.ctx(), normal.name));
      if (failures && failures->compute) return fail(std::move(*failures->compute));
    }
    if (failures && failures->refused) {
      // The call over the refused element alone fails as the call over them all does: the
      // element is named in its failure, and nothing before it is.
      sql::Array alone;
      alone.values.push_back(std::move(*failures->refused));
      return eval::compute(sql::Value(sql::function_aggregate(call, sql::Value(std::move(alone)))), no_doc);
    }
    switch (keep) {
      case FieldKeep::kCount:
        return sql::Value(sql::Number(count));
      case FieldKeep::kSum:
        if (failures && failures->add) return fail(std::move(*failures->add));
        return sql::Value(std::move(sum));
      case FieldKeep::kMean:
        return sql::Value(sql::Number(float_sum / static_cast<double>(seen)));
      case FieldKeep::kMin:
      case FieldKeep::kMax:
        if (!best) return sql::Value();
        return sql::Value(std::move(*best));
      case FieldKeep::kTimeMin:
      case FieldKeep::kTimeMax:
        if (!best_time) return sql::Value();
        return sql::Value(*best_time);
      case FieldKeep::kValues:
        return eval::compute(sql::Value(sql::function_aggregate(call, sql::Value(std::move(values)))), no_doc);
      case FieldKeep::kMembers:
      case FieldKeep::kNothing:
      case FieldKeep::kFirst:
        break;
    }
    return sql::Value();
  }
};

}  // namespace

struct GroupFold::Plan {
  struct Item {
    const sql::Field::Single* field = nullptr;  // null for `*`
    const sql::Function* call = nullptr;         // the aggregate, if the field is one
    sql::Idiom path;                             // where the field is read and written
    FieldKeep keep = FieldKeep::kNothing;
    std::size_t key = 0;        // kKey: the GROUP path it is
    bool key_again = false;     // kKey: a later field is the same GROUP path
    std::size_t slot = 0;       // a folded aggregate's place among the group's running states
  };
  const std::vector<sql::Group>* paths = nullptr;
  bool bare = false;  // a VALUE projection of one expression
  bool keeps_first = false;
  bool keeps_members = false;
  std::vector<Item> items;
  std::size_t folded = 0;  // the items whose running state each group keeps
};

struct GroupFold::Group {
  std::vector<sql::Value> key;
  sql::Value first;
  sql::Array members;
  std::vector<RunningAggregate> running;  // one per folded item of the plan (its slot)
};

namespace {

// The GROUP path a field of the projection is, where its value is the group's key there: a path
// of one name, the field's alias or its expression itself. The key is that name's value in the
// projected member, as computing the field on the first member reads it.
std::optional<std::size_t> group_key_of(const sql::SelectStatement& select, const sql::Field::Single& field,
                                        const sql::Idiom& path) {
  if (!field.alias && !std::holds_alternative<sql::Idiom>(field.expr.variant())) return std::nullopt;
  if (path.parts.size() != 1 || !std::holds_alternative<sql::Part::Field>(path.parts.front())) return std::nullopt;
  const std::vector<sql::Group>& groups = select.group->groups;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].value == path) return i;
  }
  return std::nullopt;
}

std::unique_ptr<const GroupFold::Plan> group_plan(const sql::SelectStatement& select) {
  auto plan = std::make_unique<GroupFold::Plan>();
  plan->paths = &select.group->groups;
  const sql::Fields& fields = select.expr;
  plan->bare = fields.single && fields.fields.size() == 1 &&
               std::get_if<sql::Field::Single>(&fields.fields.front()) != nullptr;
  for (const sql::Field& field : fields.fields) {
    GroupFold::Plan::Item item;
    item.field = std::get_if<sql::Field::Single>(&field);
    if (item.field != nullptr) {
      item.path = item.field->alias ? *item.field->alias : item.field->expr.to_idiom();
      item.call = group_aggregate_call(item.field->expr);
      if (item.call == nullptr) {
        item.keep = FieldKeep::kFirst;
        // A VALUE projection's member is the value itself: its first member is its answer.
        const std::optional<std::size_t> key =
            plan->bare ? std::nullopt : group_key_of(select, *item.field, item.path);
        if (key) {
          item.keep = FieldKeep::kKey;
          item.key = *key;
        }
      } else {
        item.keep = folded_kind(*item.call);
        // Across the members a path that begins with a name reads each member's value in turn;
        // any other first step reads the list of members itself.
        const bool named =
            !item.path.parts.empty() && std::holds_alternative<sql::Part::Field>(item.path.parts.front());
        if (!plan->bare && !named) item.keep = FieldKeep::kMembers;
      }
    }
    if (folds(item.keep)) item.slot = plan->folded++;
    plan->keeps_first = plan->keeps_first || item.keep == FieldKeep::kFirst;
    plan->keeps_members = plan->keeps_members || item.keep == FieldKeep::kMembers;
    plan->items.push_back(std::move(item));
  }
  for (std::size_t i = 0; i < plan->items.size(); ++i) {
    for (std::size_t j = i + 1; j < plan->items.size(); ++j) {
      GroupFold::Plan::Item& a = plan->items[i];
      const GroupFold::Plan::Item& b = plan->items[j];
      if (a.keep == FieldKeep::kKey && b.keep == FieldKeep::kKey && a.key == b.key) a.key_again = true;
    }
  }
  return plan;
}

// Files one member into its group: each field's share, then the member itself where a field
// needs it.
// `no_doc` reads the fields, `call_frame` computes what the calls compute.
void file_group_member(const GroupFold::Plan& plan, GroupFold::Group& group, sql::Value row, const Frame& no_doc,
                       const Frame& call_frame) {
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const GroupFold::Plan::Item& item = plan.items[i];
    if (!folds(item.keep)) continue;
    RunningAggregate& running = group.running[item.slot];
    if (plan.bare) {
      running.fold(item.keep, row, call_frame);
      continue;
    }
    if (running.failures && running.failures->read) continue;
    Result<sql::Value> v = eval::value_get(row, no_doc, item.path.parts);
    if (!v) {
      running.failed().read = std::move(v).error();
      continue;
    }
    running.fold(item.keep, std::move(*v), call_frame);
  }
  if (plan.keeps_members) group.members.values.push_back(std::move(row));
}

}  // namespace

GroupFold::GroupFold(const sql::SelectStatement& select) : plan_(group_plan(select)) {}
GroupFold::~GroupFold() = default;
GroupFold::GroupFold(GroupFold&&) noexcept = default;
GroupFold& GroupFold::operator=(GroupFold&&) noexcept = default;

void GroupFold::add(const Frame& frame, sql::Value row) {
  Keyed k;
  k.key.reserve(plan_->paths->size());
  // A GROUP path names a projected field, and a VALUE projection has one: the value itself.
  for (const sql::Group& g : *plan_->paths) k.key.push_back(plan_->bare ? row : sql::value_pick(row, g.value.parts));
  k.row = std::move(row);
  // Large values are merged a few at a time: the pending list is held beside the groups.
  const std::uint64_t share = cnf::statement_value_budget() / kPendingShareOfBudget;
  const auto count = [&](const sql::Value& v) {
    if (pending_bytes_ < share) pending_bytes_ += sql::held_size_up_to(v, share - pending_bytes_);
  };
  count(k.row);
  for (const sql::Value& part : k.key) count(part);
  pending_.push_back(std::move(k));
  if (pending_.size() >= std::max(kPendingAtLeast, groups_.size()) || pending_bytes_ >= share) merge_pending(frame);
}

void GroupFold::add_repeated(const Frame& frame, const sql::Value& row, std::uint64_t n) {
  if (n == 0) return;
  bool counts = plan_->paths->empty() && !plan_->keeps_first && !plan_->keeps_members && !plan_->items.empty();
  for (const Plan::Item& item : plan_->items) {
    if (!counts) break;
    counts = item.keep == FieldKeep::kCount &&
             plain_leaf(plan_->bare ? row : sql::value_pick(row, item.path.parts));
  }
  if (!counts) {
    for (std::uint64_t i = 0; i < n; ++i) add(frame, sql::Value(row));
    return;
  }
  // GROUP ALL has one group, made by the first copy if it is not there yet.
  merge_pending(frame);
  std::vector<std::int64_t> before;
  if (!groups_.empty()) {
    for (const RunningAggregate& r : groups_.front()->running) before.push_back(r.count);
  }
  add(frame, sql::Value(row));
  merge_pending(frame);
  std::vector<RunningAggregate>& running = groups_.front()->running;
  if (before.empty()) before.assign(running.size(), 0);
  const auto more = static_cast<std::int64_t>(n - 1);
  for (std::size_t i = 0; i < running.size(); ++i) running[i].count += (running[i].count - before[i]) * more;
}

void GroupFold::merge_pending(const Frame& frame) {
  if (pending_.empty()) return;
  const Frame no_doc = frame.with_doc(nullptr);
  const Options call_opt = no_doc.opt().with_futures(true);
  const Frame call_frame = no_doc.with(call_opt);
  // A stable sort keeps each group's members in delivery order; runs of equal keys are the groups.
  sql::stable_sort_cmp(pending_, [](const Keyed& a, const Keyed& b) { return sql::value_list_key_cmp(a.key, b.key); });
  std::vector<std::unique_ptr<Group>> merged;
  merged.reserve(groups_.size() + pending_.size());
  std::size_t g = 0;
  for (std::size_t lo = 0; lo < pending_.size();) {
    std::size_t hi = lo + 1;
    while (hi < pending_.size() && sql::value_list_key_cmp(pending_[lo].key, pending_[hi].key) == 0) ++hi;
    // The groups before this run's key stay as they are; members filed earlier come first.
    while (g < groups_.size() && sql::value_list_key_cmp(groups_[g]->key, pending_[lo].key) < 0) {
      merged.push_back(std::move(groups_[g++]));
    }
    if (g < groups_.size() && sql::value_list_key_cmp(groups_[g]->key, pending_[lo].key) == 0) {
      merged.push_back(std::move(groups_[g++]));
    } else {
      auto fresh = std::make_unique<Group>();
      fresh->key = std::move(pending_[lo].key);
      fresh->running.resize(plan_->folded);
      if (plan_->keeps_first) fresh->first = pending_[lo].row;
      merged.push_back(std::move(fresh));
    }
    Group& group = *merged.back();
    for (std::size_t i = lo; i < hi; ++i) {
      file_group_member(*plan_, group, std::move(pending_[i].row), no_doc, call_frame);
    }
    lo = hi;
  }
  while (g < groups_.size()) merged.push_back(std::move(groups_[g++]));
  pending_.clear();
  pending_bytes_ = 0;
  groups_ = std::move(merged);
}

Result<std::vector<sql::Value>> GroupFold::finish(const Frame& frame) {
  merge_pending(frame);
  std::vector<sql::Value> out;
  out.reserve(groups_.size());
  TRY(finish_each(frame, [&out](sql::Value v) { out.push_back(std::move(v)); }));
  return out;
}

Result<void> GroupFold::finish_each(const Frame& frame, const std::function<void(sql::Value)>& take) {
  merge_pending(frame);
  const Frame no_doc = frame.with_doc(nullptr);
  for (std::unique_ptr<Group>& kept : groups_) {
    // Each group goes once its answer is made: the answers and the groups left are held, not both.
    const std::unique_ptr<Group> owned = std::move(kept);
    Group& group = *owned;
    if (plan_->bare) {
      const Plan::Item& item = plan_->items.front();
      if (item.call != nullptr) {
        take(TRY(group.running[item.slot].answer(item.keep, *item.call, no_doc)));
      } else {
        take(std::move(group.first));
      }
      continue;
    }
    sql::Value object{sql::Object{}};
    const eval::CurrentDoc doc = eval::CurrentDoc::borrowed(group.first);
    const Frame on_first = frame.with_doc(&doc);
    const sql::Value members(std::move(group.members));
    for (std::size_t i = 0; i < plan_->items.size(); ++i) {
      const Plan::Item& item = plan_->items[i];
      if (item.keep == FieldKeep::kNothing) continue;
      sql::Value y;
      if (item.keep == FieldKeep::kMembers) {
        sql::Value x = TRY(eval::value_get(members, no_doc, item.path.parts));
        y = TRY(eval::compute(sql::Value(sql::function_aggregate(*item.call, std::move(x))), no_doc));
      } else if (item.call != nullptr) {
        y = TRY(group.running[item.slot].answer(item.keep, *item.call, no_doc));
      } else if (item.keep == FieldKeep::kKey) {
        // Plain data (a projected value nearly always is) answers as it is; anything else is
        // computed, as reading the field computes what it reads.
        sql::Value& key = group.key[item.key];
        if (!eval::computes_to_itself(key, no_doc.opt())) {
          y = TRY(eval::compute(key, no_doc));
        } else {
          y = item.key_again ? key : std::move(key);
        }
      } else if (item.field->alias) {
        y = TRY(eval::compute(*item.field->alias, on_first));
      } else {
        y = TRY(eval::compute(item.field->expr, on_first));
      }
      TRY(eval::value_set(object, frame, item.path.parts, std::move(y)));
    }
    take(std::move(object));
  }
  groups_.clear();
  return {};
}

}  // namespace tolvane::dbs
