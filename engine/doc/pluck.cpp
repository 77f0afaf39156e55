// The output step: what the statement yields for the record. By the RETURN clause (or the
// statement's default: the record after the change, nothing for DELETE), or SELECT's projection;
// then the fields the session may not read are removed (each field definition's select
// permission, while permissions apply), then SELECT's OMIT paths, and always the edge marker
// "__" at the top level. Futures held by the record are evaluated in the output.
#include <type_traits>

#include "engine/cnf/max_computation_depth.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/doc/reserved_fields.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/patch/apply.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

const sql::Output* return_clause(const dbs::IterationStatement& stm) {
  return stm.visit([](const auto& s) -> const sql::Output* {
    if constexpr (requires { s.output; }) return s.output ? &*s.output : nullptr;
    else return nullptr;
  });
}

bool pluck_inert(const sql::Value& v, unsigned level, unsigned limit);

// Whether a record id evaluates to itself (an id to generate does not), at `level` of nesting.
bool pluck_inert_id(const sql::Id& id, unsigned level, unsigned limit) {
  if (const auto* a = std::get_if<sql::Array>(&id)) {
    for (const sql::Value& v : a->values)
      if (!pluck_inert(v, level + 1, limit)) return false;
    return true;
  }
  if (const auto* o = std::get_if<sql::Object>(&id)) {
    for (const auto& [key, v] : o->entries)
      if (!pluck_inert(v, level + 1, limit)) return false;
    return true;
  }
  return !std::holds_alternative<sql::Gen>(id);
}

// Whether evaluating `v` at nesting `level` (the root at 1) gives `v` back unchanged and within
// the computation depth `limit`: plain data all the way down, as stored records usually are.
bool pluck_inert(const sql::Value& v, unsigned level, unsigned limit) {
  if (level > limit) return false;  // the evaluation reports the depth; leave it to it
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, sql::Array>) {
          for (const sql::Value& e : x.values)
            if (!pluck_inert(e, level + 1, limit)) return false;
          return true;
        } else if constexpr (std::is_same_v<T, sql::Object>) {
          for (const auto& [key, e] : x.entries)
            if (!pluck_inert(e, level + 1, limit)) return false;
          return true;
        } else if constexpr (std::is_same_v<T, sql::Thing>) {
          return pluck_inert_id(x.id, level, limit);
        } else {
          return std::is_same_v<T, sql::Value::None> || std::is_same_v<T, sql::Value::Null> ||
                 std::is_same_v<T, bool> || std::is_same_v<T, sql::Number> || std::is_same_v<T, sql::Strand> ||
                 std::is_same_v<T, sql::Duration> || std::is_same_v<T, sql::Datetime> ||
                 std::is_same_v<T, sql::Uuid> || std::is_same_v<T, sql::Geometry> || std::is_same_v<T, sql::Bytes> ||
                 std::is_same_v<T, sql::Table> || std::is_same_v<T, sql::Mock> || std::is_same_v<T, sql::Regex> ||
                 std::is_same_v<T, sql::Query>;
        }
      },
      v.variant());
}

// A SELECT of `*` alone, whose projection is the record itself.
bool selects_whole_record(const sql::SelectStatement& s) {
  return s.expr.fields.size() == 1 && std::holds_alternative<sql::Field::All>(s.expr.fields.front()) && !s.group;
}

}  // namespace

Result<sql::Value> Document::pluck(const Frame& frame, const Stm& stm) {
  const dbs::Options& opt = frame.opt();
  const sql::SelectStatement* whole = stm.select();
  if (whole != nullptr && selects_whole_record(*whole) &&
      pluck_inert(current.value(), opt.depth() + 1u, cnf::max_computation_depth())) {
    return pluck_record(frame, *whole);
  }
  const dbs::Options fopt = opt.with_futures(true);
  const Frame futures = frame.with(fopt);
  const eval::CurrentDoc after = current.cursor();
  sql::Value out;
  if (const sql::SelectStatement* s = stm.select()) {
    out = TRY(eval::fields_compute(s->expr, futures.with_doc(&after), s->group.has_value()));
  } else {
    const sql::Output* output = return_clause(stm);
    if (output == nullptr) {
      if (stm.kind() == dbs::IterationKind::Delete) return fail(err::Ignore{});
      out = TRY(eval::compute(current.value(), futures.with_doc(&after)));
    } else if (std::holds_alternative<sql::Output::None>(*output)) {
      return fail(err::Ignore{});
    } else if (std::holds_alternative<sql::Output::Null>(*output)) {
      out = sql::Value(sql::Value::Null{});
    } else if (std::holds_alternative<sql::Output::Diff>(*output)) {
      out = sql::operations_to_value(sql::diff_operations(initial.value(), current.value(), sql::Idiom()));
    } else if (std::holds_alternative<sql::Output::After>(*output)) {
      out = TRY(eval::compute(current.value(), futures.with_doc(&after)));
    } else if (std::holds_alternative<sql::Output::Before>(*output)) {
      const eval::CurrentDoc before = initial.cursor();
      out = TRY(eval::compute(initial.value(), futures.with_doc(&before)));
    } else {
      dbs::Context child = dbs::Context::new_child(frame.ctx());
      child.add_value("after", dbs::ContextValue::borrowed(current.value()));
      child.add_value("before", dbs::ContextValue::borrowed(initial.value()));
      out = TRY(eval::fields_compute(std::get<sql::Fields>(*output), futures.with(child).with_doc(&after), false));
    }
  }
  TRY(hide_unreadable_fields(futures, current, out));
  if (const sql::SelectStatement* s = stm.select(); s != nullptr && s->omit) {
    for (const sql::Idiom& path : s->omit->idioms) TRY(eval::value_del(out, futures, path.parts));
  }
  sql::value_cut(out, edge_marker_path().parts);
  return out;
}

Result<sql::Value> Document::pluck_record(const Frame& frame, const sql::SelectStatement& s) {
  // The record is its own projection: no evaluation, and no copy when nothing reads it later.
  const bool judged = id && frame.opt().check_perms(iam::Action::View);
  sql::Value out;
  if (!judged && spare != nullptr && !current.is_owned() && &current.value() == spare) {
    out = std::move(*spare);
    spare = nullptr;
  } else {
    out = current.value();
  }
  if (judged || s.omit) {
    const dbs::Options fopt = frame.opt().with_futures(true);
    const Frame futures = frame.with(fopt);
    TRY(hide_unreadable_fields(futures, current, out));
    if (s.omit) {
      for (const sql::Idiom& path : s.omit->idioms) TRY(eval::value_del(out, futures, path.parts));
    }
  }
  sql::value_cut(out, edge_marker_path().parts);
  return out;
}

Result<void> Document::hide_unreadable_fields(const Frame& frame, const DocumentVersion& judged,
                                              sql::Value& out) const {
  if (!id || !frame.opt().check_perms(iam::Action::View)) return {};
  const eval::CurrentDoc doc = judged.cursor();
  const auto defs = TRY(field_defs(frame.opt(), frame.txn()));
  const dbs::Options unchecked = frame.opt().with_perms(false);
  for (const sql::DefineFieldStatement& def : *defs) {
    const sql::Permission& perm = def.permissions.select;
    if (std::holds_alternative<sql::Permission::Full>(perm)) continue;
    for (const sql::Idiom& path : sql::value_matching_paths(out, def.name.parts)) {
      if (const auto* specific = std::get_if<sql::Permission::Specific>(&perm)) {
        dbs::Context child = dbs::Context::new_child(frame.ctx());
        child.add_value("value", dbs::ContextValue::owned(sql::value_pick(judged.value(), path.parts)));
        const Frame guarded = frame.with(child).with(unchecked).with_doc(&doc);
        const sql::Value allowed = TRY(eval::compute(specific->value, guarded));
        if (!allowed.is_truthy()) TRY(eval::value_del(out, guarded, path.parts));
      } else {
        TRY(eval::value_del(out, frame, path.parts));
      }
    }
  }
  return {};
}

}  // namespace tolvane::doc
