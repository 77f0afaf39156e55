// The output step: what the statement yields for the record. By the RETURN clause (or the
// statement's default: the record after the change, nothing for DELETE), or SELECT's projection;
// both evaluated over the record as the session may read it (readable.cpp), so a field the
// session may not read (each field definition's select permission, while permissions apply)
// reaches no expression and no output: each version is read with the rights it is judged by, the
// version before the change with those of its own values, once; then SELECT's OMIT paths, and
// always the edge marker
// "__" at the top level. Futures held by the record are evaluated in the output. A write over a
// record that was stored before answers nothing for it when the session may not select the
// record as it found it: the write stands, its output is left out.

#include "engine/cnf/value_budget.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/doc/reserved_fields.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/patch/apply.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

const sql::Output* return_clause(const dbs::IterationStatement& stm) {
  return stm.visit([](const auto& s) -> const sql::Output* {
    if constexpr (requires { s.output; }) return s.output ? &*s.output : nullptr;
    else return nullptr;
  });
}

// A SELECT of `*` alone, whose projection is the record itself.
bool selects_whole_record(const sql::SelectStatement& s) {
  return s.expr.fields.size() == 1 && std::holds_alternative<sql::Field::All>(s.expr.fields.front()) && !s.group;
}

}  // namespace

// The diff looks at the statement's deadline as its loops do; a timed-out statement answers that,
// not this. A diff past what the statement may hold is refused as it is made, and says so: what
// it built is released on the way out, and nothing else was changed by it.
Result<sql::Value> Document::diff_output(const Frame& frame, const sql::Value& before, const sql::Value& after) const {
  try {
    return sql::operations_to_value(
        sql::diff_operations(before, after, sql::Idiom(), [&] { return frame.ctx().should_stop(); }));
  } catch (const rt::MemoryLimitPassed&) {
    const std::uint64_t budget = cnf::statement_value_budget();
    return fail(err::DiffTooLarge{id ? sql::display(*id) : std::string("NONE"), budget,
                                  std::string(cnf::value_budget_setting(budget))});
  }
}

Result<sql::Value> Document::pluck(const Frame& frame, const Stm& stm) {
  const dbs::Options& opt = frame.opt();
  const sql::SelectStatement* whole = stm.select();
  if (whole != nullptr && selects_whole_record(*whole) &&
      eval::computes_to_itself(current.value(), opt)) {
    return pluck_record(frame, *whole);
  }
  if (whole == nullptr) {
    const sql::Output* output = return_clause(stm);
    const bool nothing = output == nullptr ? stm.kind() == dbs::IterationKind::Delete
                                           : std::holds_alternative<sql::Output::None>(*output);
    if (nothing) return fail(err::Ignore{});
    if (!is_new()) TRY(selectable(frame, initial));
  }
  const dbs::Options fopt = opt.with_futures(true);
  const Frame futures = frame.with(fopt);
  // The session's projection and RETURN clause see only what it may read of either version.
  const eval::CurrentDoc after = TRY(readable(futures, current));
  sql::Value out;
  // Every output is computed from the readable versions alone, so nothing in it is hidden: cut
  // again, it would be judged against positions and values it no longer has.
  if (const sql::SelectStatement* s = stm.select()) {
    out = TRY(eval::fields_compute(s->expr, futures.with_doc(&after), s->group.has_value(), stm.field_names()));
  } else {
    const sql::Output* output = return_clause(stm);
    if (output == nullptr) {
      if (stm.kind() == dbs::IterationKind::Delete) return fail(err::Ignore{});
      out = TRY(eval::compute(after.value(), futures.with_doc(&after)));
    } else if (std::holds_alternative<sql::Output::None>(*output)) {
      return fail(err::Ignore{});
    } else if (std::holds_alternative<sql::Output::Null>(*output)) {
      out = sql::Value(sql::Value::Null{});
    } else if (std::holds_alternative<sql::Output::Diff>(*output)) {
      const eval::CurrentDoc before = TRY(readable(futures, initial));
      out = TRY(diff_output(futures, before.value(), after.value()));
    } else if (std::holds_alternative<sql::Output::After>(*output)) {
      out = TRY(eval::compute(after.value(), futures.with_doc(&after)));
    } else if (std::holds_alternative<sql::Output::Before>(*output)) {
      const eval::CurrentDoc before = TRY(readable(futures, initial));
      out = TRY(eval::compute(before.value(), futures.with_doc(&before)));
    } else {
      const eval::CurrentDoc before = TRY(readable(futures, initial));
      dbs::Context child = dbs::Context::new_child(frame.ctx());
      child.add_value("after", dbs::ContextValue::borrowed(after.value()));
      child.add_value("before", dbs::ContextValue::borrowed(before.value()));
      out = TRY(eval::fields_compute(std::get<sql::Fields>(*output), futures.with(child).with_doc(&after), false,
                                     stm.field_names()));
    }
  }
  if (const sql::SelectStatement* s = stm.select(); s != nullptr && s->omit) {
    for (const sql::Idiom& path : s->omit->idioms) TRY(eval::value_del(out, futures, path.parts));
  }
  sql::value_cut(out, edge_marker_path().parts);
  return out;
}

Result<sql::Value> Document::pluck_record(const Frame& frame, const sql::SelectStatement& s) {
  // The record is its own projection: no evaluation, and no copy when nothing reads it later.
  // A field is judged against the record as stored, which must then stay beside the output; where
  // no field may be hidden the record moves out whole, for a session judged as for root.
  const bool judged = id && frame.opt().check_perms(iam::Action::View);
  kvs::SharedDefs<sql::DefineFieldStatement> defs;
  if (judged) defs = TRY(field_defs(frame.opt(), frame.txn()));
  const bool hides = judged && any_field_restricted(defs);
  const bool take = !hides && spare != nullptr && !current.is_owned() && &current.value() == spare;
  sql::Value out = take ? std::move(*spare) : sql::Value(current.value());
  if (take) spare = nullptr;
  if (hides || s.omit) {
    const dbs::Options fopt = frame.opt().with_futures(true);
    const Frame futures = frame.with(fopt);
    if (hides) TRY(hide_unreadable_fields(futures, defs, current, out));
    if (s.omit) {
      for (const sql::Idiom& path : s.omit->idioms) TRY(eval::value_del(out, futures, path.parts));
    }
  }
  sql::value_cut(out, edge_marker_path().parts);
  return out;
}

}  // namespace tolvane::doc
