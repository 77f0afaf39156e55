// The projection of one record: what SELECT, RETURN and a table view output for it. The output
// starts as the evaluated document (when `*` is listed) or an empty object, and each item writes
// its value under its name; a VALUE projection of one expression answers that value alone.
//
// Besides plain items, three shapes are decided here: a path with aliased graph steps writes one
// field per named step, type::fields / type::field name their output fields from texts known only
// when the record is projected, and in group mode an aggregate call contributes its first argument,
// folded later by the GROUP stage. An item without an alias is named from its expression where the
// name is written, once for all the records of a statement when the caller keeps the names.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/field_names.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/aggregate_names.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value/value_into_array.h"
#include "engine/sql/value_ops/path.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::eval {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace projection {

using namespace sql;  // the syntax-tree types a projection walks

struct Projection {
  dbs::Frame frame;  // the caller's options with futures on, the projected record as document
  const CurrentDoc& doc;
  bool single;
  Value out;
  bool group;
  const Fields& fields;
  FieldNames* names;  // null: each derived name is derived for this record alone

  Result<Value> compute(const Value& v) { return eval::compute(v, frame); }
  Result<void> set(const Idiom& name, Value v) { return value_set(out, frame, name.parts, std::move(v)); }

  // A whole VALUE result replaces the output; otherwise the value goes under the item's name, its
  // alias or the name its expression gives it, derived only where it is written.
  Result<void> store(const Field::Single& field, std::size_t index, Value v) {
    if (single) {
      out = std::move(v);
      return {};
    }
    if (field.alias) return set(*field.alias, std::move(v));
    if (names != nullptr) return set(names->of(fields, index), std::move(v));
    return set(field.expr.to_idiom(), std::move(v));
  }

  Result<void> item(const Field::Single& field, std::size_t index);
  Result<void> multi_output(const Idiom& path, const std::optional<Idiom>& alias);
  Result<void> computed_names(const Function& call, const std::vector<Value>& args);
  Result<void> computed_name(const Function& call, const std::vector<Value>& args,
                             const std::optional<Idiom>& alias);
  // The first argument as written: a parameter's value, anything else unevaluated.
  Result<Value> name_argument(const std::vector<Value>& args);
};

// The name of a built-in or custom call, and its arguments; null for a script.
struct Call {
  const std::string* name = nullptr;
  const std::vector<Value>* args = nullptr;
};

Call call_of(const Function& f) {
  if (const auto* n = std::get_if<Function::Normal>(&f)) return {&n->name, &n->args};
  if (const auto* c = std::get_if<Function::Custom>(&f)) return {&c->name, &c->args};
  return {};
}

const Graph* named_graph(const Part& part) {
  const auto* g = std::get_if<Graph>(&part);
  return g != nullptr && g->alias ? g : nullptr;
}

bool has_named_graph(const Idiom& path) {
  for (const Part& p : path.parts) {
    if (named_graph(p) != nullptr) return true;
  }
  return false;
}

Result<Idiom> parse_name(const Value& text) { return syn::parse_idiom(text.as_raw_string()); }

Result<void> Projection::item(const Field::Single& field, std::size_t index) {
  const Value& expr = field.expr;

  if (const auto* path = std::get_if<Idiom>(&expr.variant()); path != nullptr && has_named_graph(*path)) {
    return multi_output(*path, field.alias);
  }
  if (const auto* boxed = std::get_if<Box<Function>>(&expr.variant())) {
    const Function& call = **boxed;
    if (group && is_group_aggregate(call)) {
      // Each record contributes the aggregate's first argument; the GROUP stage folds them.
      const auto& args = std::get<Function::Normal>(call).args;
      Value x = args.empty() ? TRY(function_compute(call, frame)) : TRY(compute(args.front()));
      return store(field, index, std::move(x));
    }
    const Call c = call_of(call);
    if (c.name != nullptr && *c.name == "type::fields") return computed_names(call, *c.args);
    if (c.name != nullptr && *c.name == "type::field") return computed_name(call, *c.args, field.alias);
  }
  return store(field, index, TRY(compute(expr)));
}

Result<void> Projection::multi_output(const Idiom& path, const std::optional<Idiom>& alias) {
  // Segments end after each aliased graph step; what follows the last one is the final segment.
  std::vector<std::pair<std::span<const Part>, Value>> results;
  const std::span<const Part> parts(path.parts);
  std::size_t begin = 0;
  results.reserve(parts.size() + 1);  // `base` points into it
  const Value* base = &doc.value();
  for (std::size_t i = 0; i <= parts.size(); ++i) {
    const bool end = i == parts.size();
    if (!end && named_graph(parts[i]) == nullptr) continue;
    const std::size_t stop = end ? i : i + 1;
    if (end && begin == stop) break;
    const auto segment = parts.subspan(begin, stop - begin);
    Value read = TRY(value_get(*base, frame, segment));
    Value result = value_flatten(TRY(compute(read)));
    results.emplace_back(segment, std::move(result));
    base = &results.back().second;
    begin = stop;
  }
  // Never replaces the output, even for VALUE: the named results always go into it.
  for (auto& [segment, result] : results) {
    if (const Graph* g = named_graph(segment.back())) {
      if (alias) TRY(set(*alias, result));
      TRY(set(*g->alias, std::move(result)));
    } else {
      TRY(set(alias ? *alias : path, std::move(result)));
    }
  }
  return {};
}

Result<Value> Projection::name_argument(const std::vector<Value>& args) {
  if (args.empty()) return Value();
  const Value& a = args.front();
  if (std::holds_alternative<Param>(a.variant())) return compute(a);
  return a;
}

Result<void> Projection::computed_names(const Function& call, const std::vector<Value>& args) {
  Value r = TRY(compute(Value(call)));
  if (single) {
    out = std::move(r);
    return {};
  }
  Value a = TRY(name_argument(args));
  Array values = TRY(value_into_array(std::move(r)));
  Array names = TRY(value_into_array(std::move(a)));
  const std::size_t n = std::min(values.values.size(), names.values.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Idiom name = TRY(parse_name(names.values[i]));
    TRY(set(name, std::move(values.values[i])));
  }
  return {};
}

Result<void> Projection::computed_name(const Function& call, const std::vector<Value>& args,
                                       const std::optional<Idiom>& alias) {
  Value r = TRY(compute(Value(call)));
  if (single) {
    out = std::move(r);
    return {};
  }
  // The argument is looked at (a parameter evaluated) even when an alias names the field.
  Value a = TRY(name_argument(args));
  if (alias) return set(*alias, std::move(r));
  const Idiom name = TRY(parse_name(a));
  return set(name, std::move(r));
}

}  // namespace projection
}  // namespace

Result<sql::Value> fields_compute(const sql::Fields& fields, const dbs::Frame& caller, bool group, FieldNames* names) {
  using namespace sql;
  using namespace projection;
  const CurrentDoc none = CurrentDoc::owned(Value());
  const CurrentDoc& current = caller.doc() != nullptr ? *caller.doc() : none;
  const dbs::Options futures = caller.opt().with_futures(true);
  const dbs::Frame frame = caller.with(futures).with_doc(&current);

  bool all = false;
  for (const Field& f : fields.fields) all = all || std::holds_alternative<Field::All>(f);
  const bool single = fields.single && fields.fields.size() == 1 && !all;

  Projection p{frame, current, single, Value(Object{}), group, fields, names};
  if (all) p.out = TRY(eval::compute(current.value(), frame));
  for (std::size_t i = 0; i < fields.fields.size(); ++i) {
    if (const auto* s = std::get_if<Field::Single>(&fields.fields[i])) TRY(p.item(*s, i));
  }
  return std::move(p.out);
}

}  // namespace tolvane::eval
