// The data-clause step: SET, UNSET, PATCH, MERGE, REPLACE and CONTENT of CREATE, UPDATE and
// RELATE, and INSERT's ON DUPLICATE KEY UPDATE, applied to the current version in memory. The
// record id is written into "id" before the clause and again after it, so no clause changes the
// id of the record it produces. Each expression is computed just before its own change, so it
// sees the changes made before it. The expressions, a PATCH and the compound assignments (+=, -=,
// +?=) see the record as the session may read it; the changes go to the whole record, so a field
// the session may not read stays stored unless the clause writes it.
#include <algorithm>
#include <ranges>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/eval/compute.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/data.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/patch/apply.h"
#include "engine/sql/patch/operation.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

// The clause this step applies: INSERT's data goes through the merge step instead.
const sql::Data* clause(const dbs::IterationStatement& stm) {
  return stm.visit([](const auto& s) -> const sql::Data* {
    using S = std::remove_cvref_t<decltype(s)>;
    if constexpr (std::is_same_v<S, sql::InsertStatement>) return s.update ? &*s.update : nullptr;
    else if constexpr (requires { s.data; }) return s.data ? &*s.data : nullptr;
    else return nullptr;
  });
}

// A stored record the session may not select: its update permission lets the clause write it, not
// read it.
Result<bool> unselectable(const Document& d, const dbs::Frame& frame) {
  if (d.is_new()) return false;
  Result<void> judged = d.selectable(frame, d.initial);
  if (judged) return false;
  if (judged.error().is<err::Ignore>()) return true;
  return std::unexpected(std::move(judged).error());
}

// The record as the clause's expressions see it: what the session may read of it, and of a record
// it may not select (`unseen`) nothing but its id.
Result<eval::CurrentDoc> clause_view(const Document& d, const dbs::Frame& frame, bool unseen) {
  if (!unseen) return d.readable(frame, d.current);
  eval::CurrentDoc whole = d.current.cursor();
  sql::Object id_alone;
  if (whole.rid) id_alone.entries.insert_or_assign("id", sql::Value(*whole.rid));
  eval::CurrentDoc seen = eval::CurrentDoc::owned(sql::Value(std::move(id_alone)), std::move(whole.rid));
  seen.ir = whole.ir;
  seen.doc_id = whole.doc_id;
  return seen;
}

Result<sql::Value> compute_on(const sql::Value& expr, const dbs::Frame& frame, const Document& d, bool unseen) {
  const eval::CurrentDoc doc = TRY(clause_view(d, frame, unseen));
  return eval::compute(expr, frame.with_doc(&doc));
}

// Every place of the record but its id: what a patch of a record the session may not select
// must leave as stored unless it writes it.
std::vector<sql::Idiom> every_field_but_the_id(const sql::Value& record) {
  std::vector<sql::Idiom> places;
  if (const auto* o = std::get_if<sql::Object>(&record.variant())) {
    for (const auto& [key, value] : o->entries) {
      if (key != "id") places.push_back(sql::Idiom(std::vector<sql::Part>{sql::Part(sql::Part::Field{sql::Ident{key}})}));
    }
  }
  return places;
}

// Whether path `outer` leads to `inner` or is it: `inner` lies in what `outer` names.
bool covers(const sql::Idiom& outer, const sql::Idiom& inner) {
  return outer.parts.size() <= inner.parts.size() && std::equal(outer.parts.begin(), outer.parts.end(), inner.parts.begin());
}

// A change that reads the record it changes (a patch: copy, move and test name any place; += and
// -=: the value they add to) is made on what the session may read; its outcome, error or success,
// so depends on nothing hidden. It then goes to the stored record through the places it `named`
// alone: a hidden place that is or lies under a named place holds what the change made of it;
// any other keeps every stored part but the named places below it, which hold what the change
// made of them. Nothing hidden is removed by a change that could not see it (SET to NONE and
// UNSET still remove what they name). What it answers is what is stored.
template <class Change>
Result<void> change_readable(Document& d, const dbs::Frame& frame, bool unseen, const std::vector<sql::Idiom>& named,
                             Change change) {
  const auto defs = TRY(d.field_defs(frame.opt(), frame.txn()));
  const std::vector<sql::Idiom> hidden = unseen ? every_field_but_the_id(d.current.value())
                                                : TRY(d.unreadable_paths(frame, defs, d.current, d.current.value()));
  if (hidden.empty()) return change(d.current.value_mut());
  sql::Value changed = d.current.value();
  // Last first: removing an element never moves a place still to be removed.
  for (const sql::Idiom& path : std::views::reverse(hidden)) TRY(eval::value_del(changed, frame, path.parts));
  TRY(change(changed));
  sql::Value out = changed;
  for (const sql::Idiom& path : hidden) {
    if (std::ranges::any_of(named, [&](const sql::Idiom& n) { return covers(n, path); }) &&
        !std::holds_alternative<sql::Value::None>(sql::value_pick(changed, path.parts).variant())) {
      continue;
    }
    TRY(eval::value_set(out, frame, path.parts, sql::value_pick(d.current.value(), path.parts)));
    for (const sql::Idiom& n : named) {
      if (!covers(path, n)) continue;
      sql::Value made = sql::value_pick(changed, n.parts);
      if (!std::holds_alternative<sql::Value::None>(made.variant())) TRY(eval::value_set(out, frame, n.parts, std::move(made)));
    }
  }
  d.current.set_value(std::move(out));
  return {};
}

// The places a patch writes: the path of every operation but a test.
Result<std::vector<sql::Idiom>> patch_places(const sql::Value& operations) {
  std::vector<sql::Idiom> out;
  for (const sql::Operation& op : TRY(sql::operations_collect(operations))) {
    std::visit(
        [&]<class T>(const T& o) {
          if constexpr (!std::is_same_v<T, sql::Operation::Test>) out.push_back(o.path);
        },
        static_cast<const sql::Operation::variant&>(op));
  }
  return out;
}

Result<void> assign(Document& d, const std::vector<sql::Assignment>& items, const dbs::Frame& frame,
                    bool unseen) {
  for (const auto& [path, op, expr] : items) {
    sql::Value v = TRY(compute_on(expr, frame, d, unseen));
    if (std::holds_alternative<sql::Operator::Equal>(op)) {
      sql::Value& target = d.current.value_mut();
      if (std::holds_alternative<sql::Value::None>(v.variant())) TRY(eval::value_del(target, frame, path.parts));
      else TRY(eval::value_set(target, frame, path.parts, std::move(v)));
      continue;
    }
    using Compound = Result<void> (*)(sql::Value&, const dbs::Frame&, std::span<const sql::Part>, sql::Value);
    Compound compound = nullptr;
    if (std::holds_alternative<sql::Operator::Inc>(op)) compound = eval::value_increment;
    else if (std::holds_alternative<sql::Operator::Dec>(op)) compound = eval::value_decrement;
    else if (std::holds_alternative<sql::Operator::Ext>(op)) compound = eval::value_extend;
    else return fail(err::Unreachable{"an assignment with an operator other than =, +=, -= or +?="});
    TRY(change_readable(d, frame, unseen, {path}, [&](sql::Value& record) {
      return compound(record, frame, path.parts, std::move(v));
    }));
  }
  return {};
}

Result<void> apply(Document& d, const sql::Data& data, const dbs::Frame& frame) {
  using D = sql::Data;
  // Judged once for the record: it holds for every expression of the clause.
  const bool unseen = TRY(unselectable(d, frame));
  if (const auto* set = std::get_if<D::SetExpression>(&data)) return assign(d, set->items, frame, unseen);
  if (const auto* unset = std::get_if<D::UnsetExpression>(&data)) {
    for (const auto& path : unset->idioms) TRY(eval::value_del(d.current.value_mut(), frame, path.parts));
    return {};
  }
  if (const auto* patch = std::get_if<D::PatchExpression>(&data)) {
    sql::Value v = TRY(compute_on(patch->value, frame, d, unseen));
    const std::vector<sql::Idiom> places = TRY(patch_places(v));
    return change_readable(d, frame, unseen, places,
                           [&](sql::Value& record) { return sql::apply_patch(record, std::move(v)); });
  }
  if (const auto* merge = std::get_if<D::MergeExpression>(&data)) {
    sql::Value v = TRY(compute_on(merge->value, frame, d, unseen));
    return sql::merge_object(d.current.value_mut(), std::move(v));
  }
  const sql::Value* content = nullptr;
  if (const auto* r = std::get_if<D::ReplaceExpression>(&data)) content = &r->value;
  if (const auto* c = std::get_if<D::ContentExpression>(&data)) content = &c->value;
  if (content != nullptr) {
    // Plain content would be copied whole; a statement that is run once lends it to be moved.
    sql::Value* lent = eval::computes_to_itself(*content, frame.opt()) ? eval::TakeableContent::take(*content) : nullptr;
    sql::Value v = lent != nullptr ? std::move(*lent) : TRY(compute_on(*content, frame, d, unseen));
    if (!std::holds_alternative<sql::Object>(v.variant())) return fail(err::InvalidContent{std::move(v)});
    d.current.set_value(std::move(v));
    return {};
  }
  if (const auto* update = std::get_if<D::UpdateExpression>(&data)) {
    // "input" is the INSERT row that met this record; the child goes on every path.
    dbs::Context child = dbs::Context::new_child(frame.ctx());
    if (const auto* ins = std::get_if<DocumentWork::Insert>(&d.work)) {
      child.add_value("input", dbs::ContextValue::borrowed(ins->row));
    }
    return assign(d, update->items, frame.with(child), unseen);
  }
  return fail(err::Unreachable{"an INSERT row clause reached the data-clause step"});
}

}  // namespace

Result<void> Document::alter(const Frame& frame, const Stm& stm) {
  if (!id) return fail(err::Unreachable{"the data-clause step met a value without a record id"});
  sql::value_put_record_id(current.value_mut(), *id);
  if (const sql::Data* data = clause(stm)) TRY(apply(*this, *data, frame));
  sql::value_put_record_id(current.value_mut(), *id);
  return {};
}

}  // namespace tolvane::doc
