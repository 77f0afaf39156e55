// compute of a value and the evaluation of the variants that hold other values.
//
// Evaluation recurses through compute, and every level raises the computation depth by one
// (Options::dive), so the nesting of C++ calls is bounded by the depth limit whatever the input.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/eval/convert.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/paths/path.h"
#include "engine/iam/types/action.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/constant_value.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/value/range.h"

// GCC 12 at -O2 reports the record-id variants moved through the results below as possibly
// uninitialised; its variant analysis is wrong there (every path constructs them).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tolvane::eval {
namespace {

using sql::Array;
using sql::Bound;
using sql::Object;
using sql::Value;

constexpr std::string_view kModelDisabled = "Machine learning computation is not enabled.";

Result<Bound> bound_compute(const Bound& bound, const dbs::Frame& frame) {
  if (const auto* b = std::get_if<Bound::Included>(&bound)) {
    return Bound(Bound::Included{TRY(id_compute(b->id, frame))});
  }
  if (const auto* b = std::get_if<Bound::Excluded>(&bound)) {
    return Bound(Bound::Excluded{TRY(id_compute(b->id, frame))});
  }
  return Bound(Bound::Unbounded{});
}

Value constant_compute(sql::Constant c) {
  return std::visit([](const auto& v) -> Value {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, double>) {
      return Value(sql::Number(v));
    } else {
      return Value(v);
    }
  }, sql::constant_value(c));
}

// The stored definition of parameter `name`, read under the transaction's lock, which is given
// back before anything is evaluated.
Result<StoredParam> fetch_param(const dbs::Frame& frame, std::string_view ns, std::string_view db,
                                std::string_view name, StoredParamFetch fetch) {
  auto guard = TRY(frame.txn().lock(frame.ctx().cancellation()));
  return fetch(*guard, ns, db, name);
}

}  // namespace

// A list or object written in the query: its computed parts are charged to the statement's memory
// account as they are made (an object that holds itself twice doubles with every assignment).
Result<Array> array_compute(const Array& array, const dbs::Frame& frame) {
  Array out;
  out.values.reserve(array.values.size());
  for (const Value& v : array.values) out.values.push_back(TRY(compute(v, frame)));
  return out;
}

Result<Object> object_compute(const Object& object, const dbs::Frame& frame) {
  Object out;
  out.entries.reserve(object.entries.size());
  for (const auto& [key, v] : object.entries) out.entries.emplace_hint(out.entries.end(), key, TRY(compute(v, frame)));
  return out;
}

Result<sql::Id> id_compute(const sql::Id& id, const dbs::Frame& frame) {
  using sql::Id;
  if (const auto* a = std::get_if<Array>(&id)) return Id(TRY(array_compute(*a, frame)));
  if (const auto* o = std::get_if<Object>(&id)) return Id(TRY(object_compute(*o, frame)));
  if (const auto* g = std::get_if<sql::Gen>(&id)) {
    switch (*g) {
      case sql::Gen::Rand: return sql::id_rand();
      case sql::Gen::Ulid: return sql::id_ulid();
      case sql::Gen::Uuid: return sql::id_uuid();
    }
  }
  return id;  // a number or a text
}

Result<std::shared_ptr<const sql::DefineParamStatement>> stored_param_compute(std::string_view name,
                                                                               const dbs::Frame& frame,
                                                                               StoredParamFetch fetch) {
  const dbs::Options& opt = frame.opt();
  if (!opt.selected_ns()) return fail(err::NsEmpty{});
  if (!opt.selected_db()) return fail(err::DbEmpty{});
  // A definition that is not stored reads as NONE; a definition that cannot be read is an error,
  // not a silent NONE.
  const StoredParam stored = TRY(fetch_param(frame, *opt.selected_ns(), *opt.selected_db(), name, fetch));
  if (!stored.has_value() || *stored == nullptr) return std::shared_ptr<const sql::DefineParamStatement>();
  std::shared_ptr<const sql::DefineParamStatement> def = *stored;
  if (opt.check_perms(iam::Action::View)) {
    const sql::Permission& perm = def->permissions;
    if (std::holds_alternative<sql::Permission::None>(perm)) {
      return fail(err::ParamPermissions{std::string(name)});
    }
    if (const auto* s = std::get_if<sql::Permission::Specific>(&perm)) {
      const dbs::Options unchecked = opt.with_perms(false);
      const Value allowed = TRY(compute(s->value, frame.with(unchecked)));
      if (!allowed.is_truthy()) return fail(err::ParamPermissions{std::string(name)});
    }
  }
  return def;
}

Result<Value> param_compute(const sql::Param& param, const dbs::Frame& frame, StoredParamFetch fetch) {
  const std::string_view name = param.value.value;
  // The document names: the context is not asked for these.
  if (name == "this" || name == "self") {
    if (frame.doc() == nullptr) return Value();
    return compute(frame.doc()->value(), frame);
  }
  if (const Value* v = frame.ctx().value(name)) return compute(*v, frame);
  const std::shared_ptr<const sql::DefineParamStatement> def = TRY(stored_param_compute(name, frame, fetch));
  if (def == nullptr) return Value();
  return compute(def->value, frame);
}

Result<Value> subquery_compute(const sql::Subquery& subquery, const dbs::Frame& frame) {
  // A scope for `$parent` alone: it stops with the caller, so it reads the caller's flag.
  dbs::Context child = dbs::Context::new_child(frame.ctx(), dbs::Context::Stop::WithParent);
  if (frame.doc() != nullptr) child.add_value("parent", dbs::ContextValue::borrowed(frame.doc()->value()));
  const dbs::Frame inner = frame.with(child);
  return std::visit(
      [&](const auto& s) -> Result<Value> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Value>) {
          return compute(s, inner);
        } else {
          return statement_compute(s, inner);
        }
      },
      static_cast<const sql::SubqueryVariant&>(subquery));
}

namespace {

// The value a parameter at the start of a path names, where it lies, when computing it would only
// copy it (plain data, as a subquery's $parent record nearly always is): the path then reads
// the original, not a copy of the whole value made for the one part it reads. Null otherwise
// (the parameter is computed as ever).
const Value* borrowed_start(const Value& start, const dbs::Frame& frame) {
  const auto* param = std::get_if<sql::Param>(&start.variant());
  if (param == nullptr) return nullptr;
  const std::string_view name = param->value.value;
  const Value* held = nullptr;
  if (name == "this" || name == "self") {
    if (frame.doc() != nullptr) held = &frame.doc()->value();
  } else {
    held = frame.ctx().value(name);
  }
  return held != nullptr && computes_to_itself(*held, frame.opt()) ? held : nullptr;
}

}  // namespace

Result<Value> compute(const sql::Idiom& idiom, const dbs::Frame& frame) {
  using sql::Part;
  const auto& parts = idiom.parts;
  if (!parts.empty()) {
    if (const auto* start = std::get_if<Part::Start>(&parts.front())) {
      if (const Value* held = borrowed_start(start->value, frame)) {
        const Value read = TRY(value_get(*held, frame, std::span<const Part>(parts).subspan(1)));
        return compute(read, frame);
      }
      const Value from = TRY(compute(start->value, frame));
      const Value read = TRY(value_get(from, frame, std::span<const Part>(parts).subspan(1)));
      return compute(read, frame);
    }
  }
  if (frame.doc() == nullptr) return Value();
  const Value read = TRY(value_get(frame.doc()->value(), frame, std::span<const Part>(parts)));
  return compute(read, frame);
}

Result<std::vector<Value>> idiom_compute_all(std::span<const sql::Idiom> idioms, const dbs::Frame& frame) {
  // One after another in list order: the first failure is the result and no later idiom runs.
  std::vector<Value> out;
  out.reserve(idioms.size());
  for (const sql::Idiom& i : idioms) out.push_back(TRY(compute(i, frame)));
  return out;
}

Result<Value> compute(const Value& value, const dbs::Frame& outer) {
  // Plain data computes to an equal copy: make it at once, not node by node with a deeper copy of
  // the options for each.
  if (computes_to_itself(value, outer.opt())) return value;
  const dbs::Options opt = TRY(outer.opt().dive(1));
  const dbs::Frame frame = outer.with(opt);
  return std::visit(
      [&](const auto& v) -> Result<Value> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Array>) {
          return Value(TRY(array_compute(v, frame)));
        } else if constexpr (std::is_same_v<T, Object>) {
          return Value(TRY(object_compute(v, frame)));
        } else if constexpr (std::is_same_v<T, sql::Thing>) {
          return Value(sql::Thing{v.tb, TRY(id_compute(v.id, frame))});
        } else if constexpr (std::is_same_v<T, sql::Param>) {
          return param_compute(v, frame);
        } else if constexpr (std::is_same_v<T, sql::Idiom>) {
          return compute(v, frame);
        } else if constexpr (std::is_same_v<T, Box<sql::Cast>>) {
          Value inner = TRY(compute(v->value, frame));
          return convert_to(std::move(inner), v->kind);
        } else if constexpr (std::is_same_v<T, Box<sql::Block>>) {
          return block_compute(*v, frame);
        } else if constexpr (std::is_same_v<T, Box<sql::Range>>) {
          Bound beg = TRY(bound_compute(v->beg, frame));
          Bound end = TRY(bound_compute(v->end, frame));
          return Value(sql::Range{v->tb, std::move(beg), std::move(end)});
        } else if constexpr (std::is_same_v<T, Box<sql::Future>>) {
          if (!opt.futures()) return Value(*v);
          return block_compute(v->value, frame);
        } else if constexpr (std::is_same_v<T, sql::Constant>) {
          return constant_compute(v);
        } else if constexpr (std::is_same_v<T, Box<sql::Function>>) {
          return function_compute(*v, frame);
        } else if constexpr (std::is_same_v<T, Box<sql::Subquery>>) {
          return subquery_compute(*v, frame);
        } else if constexpr (std::is_same_v<T, Box<sql::Expression>>) {
          return expression_compute(*v, frame);
        } else if constexpr (std::is_same_v<T, Box<sql::Model>>) {
          return fail(err::InvalidModel{std::string(kModelDisabled)});
        } else {
          // None, Null, Bool, Number, Strand, Duration, Datetime, Uuid, Geometry, Bytes, Table,
          // Mock, Regex, Edges, Query: plain data, copied as it is.
          return value;
        }
      },
      value.variant());
}

}  // namespace tolvane::eval
