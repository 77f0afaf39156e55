// Value::compute and the evaluation of the variants that hold other values.
//
// Evaluation recurses through Value::compute, and every level raises the computation depth by one
// (Options::dive), so the nesting of C++ calls is bounded by the depth limit whatever the input.
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/options.h"
#include "engine/iam/types/action.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/compute.h"
#include "engine/sql/compute_delegates.h"
#include "engine/sql/value/constant_value.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/value/range.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/sql/ast/subquery.h"

// GCC 12 at -O2 reports the record-id variants moved through the results below as possibly
// uninitialised; its variant analysis is wrong there (every path constructs them).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tolvane::sql {
namespace {

constexpr std::string_view kModelDisabled = "Machine learning computation is not enabled.";

// Keeps the form of the bound and evaluates just the id inside it; an unbounded end has none, so
// it cannot fail.
Result<Bound> bound_compute(const Bound& bound, const dbs::Context& ctx, const dbs::Options& opt,
                            kvs::SharedTransaction& txn, const CurrentDoc* doc) {
  if (const auto* b = std::get_if<Bound::Included>(&bound)) {
    return Bound(Bound::Included{TRY(id_compute(b->id, ctx, opt, txn, doc))});
  }
  if (const auto* b = std::get_if<Bound::Excluded>(&bound)) {
    return Bound(Bound::Excluded{TRY(id_compute(b->id, ctx, opt, txn, doc))});
  }
  return Bound(Bound::Unbounded{});
}

Value constant_compute(Constant c) {
  return std::visit([](const auto& v) -> Value {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, double>) {
      return Value(Number(v));
    } else {
      return Value(v);
    }
  }, constant_value(c));
}

// The stored definition of parameter `name`, read under the transaction's lock, which is given
// back before anything is evaluated.
Result<StoredParam> fetch_param(const dbs::Context& ctx, kvs::SharedTransaction& txn,
                                std::string_view ns, std::string_view db, std::string_view name,
                                StoredParamFetch fetch) {
  // The guard lives until this function returns, so the lock covers the fetch alone. A definition
  // whose value names another stored parameter comes back here during evaluation and needs the
  // lock again.
  auto guard = TRY(txn.lock(ctx.cancellation()));
  return fetch(*guard, ns, db, name);
}

}  // namespace

// Elements are evaluated from first to last and keep their positions. The first failure returns at
// once, and the elements done so far are dropped.
Result<Array> array_compute(const Array& array, const dbs::Context& ctx, const dbs::Options& opt,
                            kvs::SharedTransaction& txn, const CurrentDoc* doc) {
  Array out;
  out.values.reserve(array.values.size());
  for (const Value& v : array.values) out.values.push_back(TRY(v.compute(ctx, opt, txn, doc)));
  return out;
}

Result<Object> object_compute(const Object& object, const dbs::Context& ctx,
                              const dbs::Options& opt, kvs::SharedTransaction& txn,
                              const CurrentDoc* doc) {
  Object out;
  for (const auto& [key, v] : object.entries) {
    // The source is read in key order, so each new entry belongs at the end and the hint spares a
    // search. Evaluation follows that order too: { b: 1, a: 2 } computes a first.
    out.entries.emplace_hint(out.entries.end(), key, TRY(v.compute(ctx, opt, txn, doc)));
  }
  return out;
}

Result<Id> id_compute(const Id& id, const dbs::Context& ctx, const dbs::Options& opt,
                      kvs::SharedTransaction& txn, const CurrentDoc* doc) {
  // array_compute is called directly, so the container of an id adds no depth level of its own;
  // its elements do, through Value::compute.
  if (const auto* a = std::get_if<Array>(&id)) return Id(TRY(array_compute(*a, ctx, opt, txn, doc)));
  if (const auto* o = std::get_if<Object>(&id)) return Id(TRY(object_compute(*o, ctx, opt, txn, doc)));
  if (const auto* g = std::get_if<Gen>(&id)) {
    // The generator is called anew on each evaluation, so the result must be kept if the same id
    // is needed twice.
    switch (*g) {
      case Gen::Rand: return id_rand();
      case Gen::Ulid: return id_ulid();
      case Gen::Uuid: return id_uuid();
    }
  }
  return id;  // a number or a text
}

// Looks in three places and takes the first that answers: the document for this and self, then the
// context, then the stored definitions. A context variable therefore hides a stored parameter of
// the same name, and a namespace and database are needed only for the last step.
Result<Value> param_compute(const Param& param, const dbs::Context& ctx, const dbs::Options& opt,
                            kvs::SharedTransaction& txn, const CurrentDoc* doc,
                            StoredParamFetch fetch) {
  const std::string_view name = param.value.value;
  // The document names: the context is not asked for these.
  if (name == "this" || name == "self") {
    if (doc == nullptr) return Value();
    return doc->value().compute(ctx, opt, txn, doc);
  }
  if (const Value* v = ctx.value(name)) return v->compute(ctx, opt, txn, doc);
  // These checks also guard the dereferences of selected_ns and selected_db below. With both unset
  // the namespace error is the one reported.
  if (!opt.selected_ns()) return fail(err::NsEmpty{});
  if (!opt.selected_db()) return fail(err::DbEmpty{});
  // A definition that is not stored reads as NONE; a definition that cannot be read is an error,
  // not a silent NONE.
  const StoredParam stored =
      TRY(fetch_param(ctx, txn, *opt.selected_ns(), *opt.selected_db(), name, fetch));
  // Absence has two forms here, an empty optional and a null pointer; a failed read has already
  // returned through TRY.
  if (!stored.has_value() || *stored == nullptr) return Value();
  const std::shared_ptr<const DefineParamStatement> def = *stored;
  // None refuses outright and Specific depends on its clause; any other form passes straight
  // through. This precedes the evaluation of the value, so a refused caller sets off none of its
  // effects.
  if (opt.check_perms(iam::Action::View)) {
    const Permission& perm = def->permissions;
    if (std::holds_alternative<Permission::None>(perm)) {
      return fail(err::ParamPermissions{std::string(name)});
    }
    if (const auto* s = std::get_if<Permission::Specific>(&perm)) {
      // The clause runs under with_perms(false), or a parameter it names would be put through its
      // own permission clause, possibly this same one. A clause that fails to evaluate returns its
      // own error, not ParamPermissions.
      const Value allowed = TRY(s->value.compute(ctx, opt.with_perms(false), txn, doc));
      if (!allowed.is_truthy()) return fail(err::ParamPermissions{std::string(name)});
    }
  }
  // Back to the caller's opt: the relaxed options applied to the clause alone.
  return def->value.compute(ctx, opt, txn, doc);
}

Result<Value> subquery_compute(const Subquery& subquery, const dbs::Context& ctx,
                               const dbs::Options& opt, kvs::SharedTransaction& txn,
                               const CurrentDoc* doc) {
  // parent goes into a child context, so the caller's context is left as it was. The document is
  // borrowed, not copied, which holds because child ends with this call while doc belongs to the
  // caller.
  dbs::Context child = dbs::Context::new_child(ctx);
  if (doc != nullptr) child.add_value("parent", dbs::ContextValue::borrowed(doc->value()));
  return std::visit(
      [&](const auto& s) -> Result<Value> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Value>) {
          return s.compute(child, opt, txn, doc);
        } else {
          return statement_compute(s, child, opt, txn, doc);
        }
      },
      static_cast<const SubqueryVariant&>(subquery));
}

Result<Value> Idiom::compute(const dbs::Context& ctx, const dbs::Options& opt,
                             kvs::SharedTransaction& txn, const CurrentDoc* doc) const {
  if (!parts.empty()) {
    if (const auto* start = std::get_if<Part::Start>(&parts.front())) {
      const Value from = TRY(start->value.compute(ctx, opt, txn, doc));
      // The start part is already consumed as from, so reading goes on from the second part.
      const Value read = TRY(value_get(from, ctx, opt, txn, doc, std::span<const Part>(parts).subspan(1)));
      return read.compute(ctx, opt, txn, doc);
    }
  }
  if (doc == nullptr) return Value();
  const Value read = TRY(value_get(doc->value(), ctx, opt, txn, doc, std::span<const Part>(parts)));
  // What was read may itself need evaluation, such as a future or a parameter held in the
  // document, hence a second compute.
  return read.compute(ctx, opt, txn, doc);
}

Result<std::vector<Value>> idiom_compute_all(std::span<const Idiom> idioms, const dbs::Context& ctx,
                                             const dbs::Options& opt, kvs::SharedTransaction& txn,
                                             const CurrentDoc* doc) {
  // One after another in list order: the first failure is the result and no later idiom runs.
  std::vector<Value> out;
  out.reserve(idioms.size());
  for (const Idiom& i : idioms) out.push_back(TRY(i.compute(ctx, opt, txn, doc)));
  return out;
}

Result<Value> Value::compute(const dbs::Context& ctx, const dbs::Options& outer,
                             kvs::SharedTransaction& txn, const CurrentDoc* doc) const {
  // Fails at the depth limit before anything is evaluated. The branches below must pass on opt,
  // not outer, or the level would not count: [[1]] uses three levels, one for each array and one
  // for the number.
  const dbs::Options opt = TRY(outer.dive(1));
  return std::visit(
      [&](const auto& v) -> Result<Value> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Array>) {
          return Value(TRY(array_compute(v, ctx, opt, txn, doc)));
        } else if constexpr (std::is_same_v<T, Object>) {
          return Value(TRY(object_compute(v, ctx, opt, txn, doc)));
        } else if constexpr (std::is_same_v<T, Thing>) {
          return Value(Thing{v.tb, TRY(id_compute(v.id, ctx, opt, txn, doc))});
        } else if constexpr (std::is_same_v<T, Param>) {
          return param_compute(v, ctx, opt, txn, doc);
        } else if constexpr (std::is_same_v<T, Idiom>) {
          return v.compute(ctx, opt, txn, doc);
        } else if constexpr (std::is_same_v<T, Box<Cast>>) {
          Value inner = TRY(v->value.compute(ctx, opt, txn, doc));
          return value_convert_to(std::move(inner), v->kind);
        } else if constexpr (std::is_same_v<T, Box<Block>>) {
          return block_compute(*v, ctx, opt, txn, doc);
        } else if constexpr (std::is_same_v<T, Box<Range>>) {
          // The start is evaluated before the end, so when both would fail the start's error is
          // returned.
          Bound beg = TRY(bound_compute(v->beg, ctx, opt, txn, doc));
          Bound end = TRY(bound_compute(v->end, ctx, opt, txn, doc));
          return Value(Range{v->tb, std::move(beg), std::move(end)});
        } else if constexpr (std::is_same_v<T, Box<Future>>) {
          // With futures off the future itself is the result, unevaluated, so it can still be
          // computed later.
          if (!opt.futures()) return Value(*v);
          return block_compute(v->value, ctx, opt, txn, doc);
        } else if constexpr (std::is_same_v<T, Constant>) {
          return constant_compute(v);
        } else if constexpr (std::is_same_v<T, Box<Function>>) {
          return function_compute(*v, ctx, opt, txn, doc);
        } else if constexpr (std::is_same_v<T, Box<Subquery>>) {
          return subquery_compute(*v, ctx, opt, txn, doc);
        } else if constexpr (std::is_same_v<T, Box<Expression>>) {
          return expression_compute(*v, ctx, opt, txn, doc);
        } else if constexpr (std::is_same_v<T, Box<Model>>) {
          // Fails for any model value without evaluating what it holds.
          return fail(err::InvalidModel{std::string(kModelDisabled)});
        } else {
          // None, Null, Bool, Number, Strand, Duration, Datetime, Uuid, Geometry, Bytes, Table,
          // Mock, Regex, Edges, Query: plain data, copied as it is.
          return *this;
        }
      },
      variant());
}

}  // namespace tolvane::sql
