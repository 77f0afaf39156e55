// The table-view step: the views fed by the record's table follow its change, through ordinary
// UPDATE and DELETE statements on the view table run without permission checks (so the view's
// own fields, indexes, events, feeds and views run as for any write). A grouped view whose table
// has none of those, and is neither schemafull nor DROP, has its group records changed in memory
// with the same assignments and written directly instead: kept for the statement that changes
// them and written once when it ends or once they pass their share of its budget
// (view_group_writes.h), or at once outside one.
//
// A plain view holds the projection of each matching source record under the source record's id.
// A grouped view holds one record per group, under the array of the GROUP BY values: the version
// found leaves its group, then the version left joins its group. Every group record keeps at
// `__.c` how many source records it holds and is deleted when that reaches 0. count and math::sum
// add and subtract; math::mean divides the running total `__.<md5 of name>.s` by the counter
// `__.<md5 of name>.c`; math::min/max and time::min/max keep their extreme and count their
// contributors in the same counter form. Each contribution to a min or max is also an ordered
// entry of the group (view_extremes.h), so when the leaving version held the extreme, the next one
// is read from the group's entries. A group made before the entries were kept bears no mark of
// them, and its extreme is taken again from the source records the group holds, read through the
// view's own query. An absent (NONE or NULL) value contributes to no min, max or mean, and 0 to
// a sum.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/force.h"
#include "engine/dbs/forced_definition.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/processor_reads.h"
#include "engine/dbs/statement_view.h"
#include "engine/doc/document.h"
#include "engine/doc/view_extremes.h"
#include "engine/doc/view_feed.h"
#include "engine/doc/view_group_writes.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/paths/path.h"
#include "engine/idx/readable_index.h"
#include "engine/key/thing.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/aggregate_names.h"
#include "engine/sql/ast/data.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/function_aggregate.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/delete.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/ast/statements/update.h"
#include "engine/sql/ast/view.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/arithmetic.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/path.h"
#include "engine/util/md5.h"

namespace tolvane::doc {
namespace {

enum class ViewChange { Create, Update, Delete };

bool view_absent(const sql::Value& v) {
  return std::holds_alternative<sql::Value::None>(v.variant()) || std::holds_alternative<sql::Value::Null>(v.variant());
}

bool view_identical(const sql::Value& a, const sql::Value& b);

// Whether a joining value `v` equals the extreme `stored` as numbers compare (1 = 1f = 1dec) but
// is not the same value: the fold of the two would keep the one of them that comes later, where
// the query keeps the one whose record comes first (math::min) or last (math::max) in key order.
bool view_extreme_tie(const sql::Value& stored, const sql::Value& v) {
  return !view_absent(stored) && !view_absent(v) && sql::value_eq(stored, v) && !view_identical(stored, v);
}

sql::Part view_part(std::string name) { return sql::Part(sql::Part::Field{sql::Ident{std::move(name)}}); }

// `__.c`: the number of source records a group record holds.
const sql::Idiom& view_group_count_path() {
  static const sql::Idiom path({view_part("__"), view_part("c")});
  return path;
}

// `__.<md5 of the field's path text>.c`: the contributors to a min, max or mean field.
sql::Idiom view_counter_key(const sql::Idiom& name) {
  return sql::Idiom({view_part("__"), view_part(util::md5_hex(sql::display(name))), view_part("c")});
}

// `__.<md5 of the field's path text>.s`: the sum the mean of a field divides.
sql::Idiom view_total_path(const sql::Idiom& name) {
  return sql::Idiom({view_part("__"), view_part(util::md5_hex(sql::display(name))), view_part("s")});
}

sql::Value view_int(std::int64_t n) { return sql::Value(sql::Number(n)); }

// What a record adds to a count or a sum: an absent value adds 0, so that a sum stays a number
// (0 while no record of the group holds one) rather than becoming a list of the values.
sql::Value view_summand(const sql::Function::Normal& call, sql::Value v) {
  if (call.name == "math::sum" && view_absent(v)) return view_int(0);
  return v;
}

sql::Value view_binary(sql::Value l, sql::Operator o, sql::Value r) {
  return sql::Value(sql::Expression(sql::Expression::Binary{std::move(l), std::move(o), std::move(r)}));
}

Result<void> view_update(const dbs::Frame& frame, sql::Thing rid, sql::Data data) {
  const ViewFeed feed(rid.tb);
  sql::UpdateStatement s;
  s.what.values.emplace_back(std::move(rid));
  s.data = std::move(data);
  TRY(eval::statement_compute(s, frame));
  return {};
}

Result<void> view_delete(const dbs::Frame& frame, sql::Thing rid) {
  const ViewFeed feed(rid.tb);
  sql::DeleteStatement s;
  s.what.values.emplace_back(std::move(rid));
  TRY(eval::statement_compute(s, frame));
  return {};
}

Result<sql::Value> view_eval(const dbs::Frame& frame, const sql::Value& expr, const DocumentVersion& version) {
  const eval::CurrentDoc doc = version.cursor();
  return eval::compute(expr, frame.with_doc(&doc));
}

Result<bool> view_matches(const dbs::Frame& frame, const sql::View& view, const DocumentVersion& version) {
  if (!view.cond) return true;
  const sql::Value v = TRY(view_eval(frame, view.cond->value, version));
  return v.is_truthy();
}

// The projection of the record without its `id`: the view table gives the record its own.
Result<sql::Value> view_content(const dbs::Frame& frame, const sql::View& view, const DocumentVersion& version) {
  const eval::CurrentDoc cur = version.cursor();
  sql::Value content = TRY(eval::fields_compute(view.expr, frame.with_doc(&cur), false));
  static const sql::Idiom id_path({view_part("id")});
  sql::value_cut(content, id_path.parts);
  return content;
}

Result<void> view_plain(const dbs::Frame& frame, const sql::DefineTableStatement& def, ViewChange change,
                        const Document& doc) {
  const sql::View& view = *def.view;
  sql::Thing rid{def.name.value, doc.id->id};
  bool keep = change != ViewChange::Delete;
  if (view.cond) keep = keep && TRY(view_matches(frame, view, doc.current));
  if (!keep) return view_delete(frame, std::move(rid));
  sql::Value content = TRY(view_content(frame, view, doc.current));
  return view_update(frame, std::move(rid), sql::Data(sql::Data::ReplaceExpression{std::move(content)}));
}

Result<sql::Array> view_group_key(const dbs::Frame& frame, const sql::View& view, const DocumentVersion& version) {
  const eval::CurrentDoc doc = version.cursor();
  const dbs::Frame inner = frame.with_doc(&doc);
  sql::Array key;
  for (const sql::Group& g : view.group->groups) key.values.push_back(TRY(eval::compute(g.value, inner)));
  return key;
}

// The call's first argument (count: the whole call), read on the record.
Result<sql::Value> view_aggregate_input(const dbs::Frame& frame, const sql::Value& expr, const sql::Function::Normal& call,
                                        const DocumentVersion& version) {
  if (call.name == "count") return view_eval(frame, expr, version);
  if (call.args.empty()) return fail(err::InvalidArguments{call.name, "Expected 1 argument."});
  return view_eval(frame, call.args.front(), version);
}

// The aggregate of `call` over the group's source records as they stand now.
Result<sql::Value> view_group_recompute(const dbs::Frame& frame, const sql::View& view, const sql::Array& key,
                                  const sql::Function::Normal& call) {
  sql::SelectStatement q;
  q.expr.fields.push_back(sql::Field(sql::Field::Single{call.args.front(), std::nullopt}));
  q.expr.single = true;
  for (const sql::Table& t : view.what.tables) q.what.values.emplace_back(t);
  std::optional<sql::Value> cond;
  for (std::size_t i = 0; i < view.group->groups.size(); ++i) {
    sql::Value eq = view_binary(sql::Value(view.group->groups[i].value), sql::Operator(sql::Operator::Equal{}), key.values[i]);
    cond = cond ? view_binary(std::move(*cond), sql::Operator(sql::Operator::And{}), std::move(eq)) : std::move(eq);
  }
  if (view.cond) {
    cond = cond ? view_binary(std::move(*cond), sql::Operator(sql::Operator::And{}), view.cond->value) : view.cond->value;
  }
  if (cond) q.cond = sql::Cond{std::move(*cond)};
  sql::Value found = TRY(eval::statement_compute(q, frame));
  sql::Array present;
  if (auto* rows = std::get_if<sql::Array>(&found.variant())) {
    for (sql::Value& v : rows->values)
      if (!view_absent(v)) present.values.push_back(std::move(v));
  }
  if (present.values.empty()) return sql::Value();
  const sql::Function folded = sql::function_aggregate(sql::Function(call), sql::Value(std::move(present)));
  return eval::compute(sql::Value(folded), frame);
}

// The view aggregate a field of the projection calls, if any.
const sql::Function::Normal* view_field_aggregate(const sql::Field::Single& single) {
  const sql::Function* fn = nullptr;
  if (const auto* boxed = std::get_if<Box<sql::Function>>(&single.expr.variant())) fn = &**boxed;
  return fn != nullptr && sql::is_view_aggregate(*fn) ? std::get_if<sql::Function::Normal>(fn) : nullptr;
}

bool view_extreme_aggregate(const sql::Function::Normal& call) {
  return call.name == "math::min" || call.name == "math::max" || call.name == "time::min" || call.name == "time::max";
}

// The field's name in the view record.
sql::Idiom view_field_name(const sql::Field::Single& single) {
  return single.alias ? *single.alias : single.expr.to_idiom();
}

struct ViewExtremeNames {
  std::string_view ns, db;
};

ViewExtremeField view_extreme_field(const ViewExtremeNames& names, const sql::DefineTableStatement& def,
                                    const std::string& field, const sql::Function::Normal& call) {
  return ViewExtremeField{names.ns, names.db, def.name.value, field,
                          call.name == "math::max" || call.name == "time::max", {}};
}

// The extreme the group's entries hold, folded by the aggregate as a fresh query folds it.
Result<sql::Value> view_extreme_from_entries(const dbs::Frame& frame, const ViewExtremeField& f, const sql::Array& key,
                                             const sql::Function::Normal& call, const sql::Value& left) {
  sql::Array run;
  {
    auto tx = frame.txn().lock();
    run = TRY(view_extreme_run(*tx, f, key, left));
  }
  if (run.values.empty()) return sql::Value();
  const sql::Function folded = sql::function_aggregate(sql::Function(call), sql::Value(std::move(run)));
  return eval::compute(sql::Value(folded), frame);
}

Result<bool> view_extremes_marked(const dbs::Frame& frame, const ViewExtremeField& f, const sql::Array& key) {
  auto tx = frame.txn().lock();
  return view_extremes_kept(*tx, f, key);
}

// The last record of a group leaves: its entries and marks go with the group record.
Result<void> view_extremes_leave_all(const dbs::Frame& frame, const ViewExtremeNames& names,
                                     const sql::DefineTableStatement& def, const sql::Array& key,
                                     const sql::Thing& source, const DocumentVersion& version) {
  for (const sql::Field& f : def.view->expr.fields) {
    const auto* single = std::get_if<sql::Field::Single>(&f);
    if (single == nullptr) continue;
    const sql::Function::Normal* call = view_field_aggregate(*single);
    if (call == nullptr || !view_extreme_aggregate(*call)) continue;
    const sql::Value v = TRY(view_aggregate_input(frame, single->expr, *call, version));
    const std::string field = sql::display(view_field_name(*single));
    const ViewExtremeField ef = view_extreme_field(names, def, field, *call);
    auto tx = frame.txn().lock();
    TRY(view_extremes_unmark(*tx, ef, key));
    if (!view_absent(v)) TRY(view_extreme_remove(*tx, ef, key, source, v));
  }
  return {};
}

// One version leaving (`leave`) or joining its group through an UPDATE of the group record: its
// new fields, or its deletion when the last source record leaves.
Result<void> update_grouped_view_by_statement(const dbs::Frame& frame, const sql::DefineTableStatement& def, bool leave,
                                             const sql::Thing& source, const DocumentVersion& version) {
  const sql::View& view = *def.view;
  const ViewExtremeNames names{TRY(frame.opt().ns()), TRY(frame.opt().db())};
  sql::Array key = TRY(view_group_key(frame, view, version));
  sql::Thing rid{def.name.value, sql::Id(key)};
  const sql::Value held = TRY(dbs::read_record(frame.opt(), frame.txn(), def.name.value, rid.id));
  const sql::Value count = sql::value_pick(held, view_group_count_path().parts);
  if (leave) {
    // Nothing of the group is left: the record goes whole, and its entries with it.
    const auto* n = std::get_if<sql::Number>(&count.variant());
    if (n == nullptr || !(sql::value_partial_cmp(count, view_int(1)) > 0)) {
      TRY(view_extremes_leave_all(frame, names, def, key, source, version));
      return view_delete(frame, std::move(rid));
    }
  }
  // A group made now keeps its entries from its first record on, and is marked so; one made
  // before they were kept never holds them all.
  const bool fresh = view_absent(count);
  const sql::Operator step = leave ? sql::Operator(sql::Operator::Dec{}) : sql::Operator(sql::Operator::Inc{});
  std::vector<sql::Assignment> items;
  for (const sql::Field& f : view.expr.fields) {
    const auto* single = std::get_if<sql::Field::Single>(&f);
    if (single == nullptr) continue;
    const sql::Idiom name = view_field_name(*single);
    if (name.parts.size() == 1 && name.parts.front() == view_part("id")) continue;
    const sql::Function::Normal* call = view_field_aggregate(*single);
    if (call == nullptr) {
      items.emplace_back(name, sql::Operator(sql::Operator::Equal{}), TRY(view_eval(frame, single->expr, version)));
      continue;
    }
    sql::Value v = TRY(view_aggregate_input(frame, single->expr, *call, version));
    if (call->name == "count" || call->name == "math::sum") {
      items.emplace_back(name, step, view_summand(*call, std::move(v)));
      continue;
    }
    // The field's entries are named by its text (the field refers to it).
    const std::string field_text = view_extreme_aggregate(*call) ? sql::display(name) : std::string();
    const ViewExtremeField ef = view_extreme_field(names, def, field_text, *call);
    if (fresh && view_extreme_aggregate(*call)) {
      auto tx = frame.txn().lock();
      TRY(view_extremes_mark(*tx, ef, key));
    }
    if (view_absent(v)) continue;
    const sql::Idiom counter = view_counter_key(name);
    const sql::Value stored = sql::value_pick(held, name.parts);
    sql::Value held_count = sql::value_pick(held, counter.parts);
    if (view_absent(held_count)) held_count = view_int(0);
    sql::Value next;
    if (call->name == "math::mean") {
      // The running total beside the counter keeps the mean exact however often records leave.
      const sql::Idiom total_path = view_total_path(name);
      sql::Value total = sql::value_pick(held, total_path.parts);
      if (view_absent(total)) total = view_int(0);
      const sql::Value c_next = TRY(leave ? sql::value_try_sub(held_count, view_int(1)) : sql::value_try_add(held_count, view_int(1)));
      const sql::Value t_next = TRY(leave ? sql::value_try_sub(total, v) : sql::value_try_add(total, v));
      if (!(sql::value_partial_cmp(c_next, view_int(0)) > 0)) {
        next = sql::Value();
      } else {
        next = TRY(sql::value_try_div(TRY(sql::value_try_mul(t_next, sql::Value(sql::Number(1.0)))), c_next));
      }
      items.emplace_back(total_path, step, std::move(v));
    } else if (leave) {
      {
        auto tx = frame.txn().lock();
        TRY(view_extreme_remove(*tx, ef, key, source, v));
      }
      // Only the version holding the extreme takes it away; then the rest of the group decides.
      if (!sql::value_eq(stored, v)) {
        next = stored;
      } else if (TRY(view_extremes_marked(frame, ef, key))) {
        next = TRY(view_extreme_from_entries(frame, ef, key, *call, v));
      } else {
        next = TRY(view_group_recompute(frame, view, key, *call));
      }
    } else {
      {
        auto tx = frame.txn().lock();
        TRY(view_extreme_put(*tx, ef, key, source, v));
      }
      if (view_extreme_tie(stored, v)) {
        // An equal number of another kind: which one the query keeps depends on which record
        // comes first in key order, and only the group's entries or its records know that.
        if (TRY(view_extremes_marked(frame, ef, key))) {
          next = TRY(view_extreme_from_entries(frame, ef, key, *call, v));
        } else {
          next = TRY(view_group_recompute(frame, view, key, *call));
        }
      } else {
        sql::Array both;
        if (!view_absent(stored)) both.values.push_back(stored);
        both.values.push_back(v);
        const sql::Function folded = sql::function_aggregate(sql::Function(*call), sql::Value(std::move(both)));
        next = TRY(eval::compute(sql::Value(folded), frame));
      }
    }
    items.emplace_back(name, sql::Operator(sql::Operator::Equal{}), std::move(next));
    items.emplace_back(counter, step, view_int(1));
  }
  items.emplace_back(view_group_count_path(), step, view_int(1));
  return view_update(frame, std::move(rid), sql::Data(sql::Data::SetExpression{std::move(items)}));
}

// ---- the direct road ----

// The view's fields as its group records hold them; `direct_fields` when every one is one the
// direct road computes: a plain name other than the id's, and no aggregate but count, math::sum,
// math::mean and the extremes of one argument.
ViewPlan view_plan(kvs::SharedDefs<sql::DefineTableStatement> owner, const sql::DefineTableStatement& def) {
  ViewPlan plan;
  plan.owner = std::move(owner);
  plan.def = &def;
  plan.direct_fields = true;
  for (const sql::Field& f : def.view->expr.fields) {
    const auto* single = std::get_if<sql::Field::Single>(&f);
    if (single == nullptr) continue;
    ViewFieldPlan field;
    field.single = single;
    field.name = view_field_name(*single);
    if (field.name.parts.size() == 1 && field.name.parts.front() == view_part("id")) continue;
    const bool plain_name = !field.name.parts.empty() && std::ranges::all_of(field.name.parts, [](const sql::Part& p) {
      return std::holds_alternative<sql::Part::Field>(p);
    });
    if (!plain_name || field.name.parts.front() == view_part("id")) plan.direct_fields = false;
    field.call = view_field_aggregate(*single);
    if (field.call != nullptr) {
      const sql::Function::Normal& call = *field.call;
      field.extreme = view_extreme_aggregate(call);
      if (field.extreme && call.args.size() != 1) plan.direct_fields = false;
      if (!field.extreme && call.name != "count" && call.name != "math::sum" && call.name != "math::mean")
        plan.direct_fields = false;
      if (field.extreme || call.name == "math::mean") {
        // The counter, the total and the entries are all named by the md5 of the field's text.
        field.text = sql::display(field.name);
        const std::string md5 = util::md5_hex(field.text);
        field.counter = sql::Idiom({view_part("__"), view_part(md5), view_part("c")});
        if (!field.extreme) field.total = sql::Idiom({view_part("__"), view_part(md5), view_part("s")});
        if (field.extreme) field.index = view_extremes_index(md5);
      }
    }
    plan.fields.push_back(std::move(field));
  }
  return plan;
}

template <class K>
Result<bool> view_table_lists_none(kvs::Transaction& tx, const std::optional<kvs::SharedDef<kvs::TableLists>>& all,
                                   std::string_view ns, std::string_view db, std::string_view tb) {
  const auto listed = TRY(kvs::catalogue::list_of_table<K>(tx, all, ns, db, tb));
  return !listed || listed->empty();
}

// Whether the view table's own write of a group record would do nothing but store it: no field,
// index, event, live query or view of its own, no change feed (its table's or its database's), not
// schemafull and not DROP. Judged again whenever the transaction's definitions may have changed.
Result<bool> view_table_plain(const dbs::Frame& frame, ViewPlan& plan, std::string_view ns, std::string_view db) {
  const std::string_view tb = plan.def->name.value;
  auto tx = TRY(frame.txn().lock(frame.ctx().cancellation()));
  const std::uint64_t changes = tx->cache().changes();
  if (plan.judged_in == &*tx && plan.judged_at == changes && plan.ns == ns && plan.db == db) return plan.plain_table;
  const auto judge = [&]() -> Result<bool> {
    auto table = kvs::catalogue::get_cached<kvs::def::Table>(*tx, ns, db, tb);
    if (!table) return false;
    if ((*table)->drop || (*table)->full || (*table)->changefeed) return false;
    auto database = kvs::catalogue::get_cached<kvs::def::Database>(*tx, ns, db);
    if (!database || (*database)->changefeed) return false;
    const auto all = kvs::catalogue::table_lists(*tx, ns, db, tb);
    return TRY(view_table_lists_none<kvs::def::Field>(*tx, all, ns, db, tb)) &&
           TRY(view_table_lists_none<kvs::def::Index>(*tx, all, ns, db, tb)) &&
           TRY(view_table_lists_none<kvs::def::Event>(*tx, all, ns, db, tb)) &&
           TRY(view_table_lists_none<kvs::def::View>(*tx, all, ns, db, tb)) &&
           TRY(view_table_lists_none<kvs::def::LiveQuery>(*tx, all, ns, db, tb));
  };
  const bool plain = TRY(judge());
  // The lookups may have replaced entries: judged at the state they left.
  plan.judged_in = &*tx;
  plan.judged_at = tx->cache().changes();
  plan.ns = ns;
  plan.db = db;
  plan.plain_table = plain;
  return plain;
}

// A value the UPDATE road's assignment computes to itself.
bool view_plain_value(const sql::Value& v) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return std::is_same_v<T, sql::Value::None> || std::is_same_v<T, sql::Value::Null> || std::is_same_v<T, bool> ||
               std::is_same_v<T, sql::Number> || std::is_same_v<T, sql::Strand> || std::is_same_v<T, sql::Datetime>;
      },
      v.variant());
}

// Whether `a` and `b` are the same value of the same kind, bit for bit (equality of numbers
// crosses their kinds): a value set over an identical one changes nothing. Only the kinds this
// asks of; any other answers false.
bool view_identical(const sql::Value& a, const sql::Value& b) {
  if (a.variant().index() != b.variant().index()) return false;
  if (const auto* x = std::get_if<sql::Number>(&a.variant())) {
    const sql::Number& y = std::get<sql::Number>(b.variant());
    if (const auto* i = std::get_if<std::int64_t>(x)) {
      const auto* j = std::get_if<std::int64_t>(&y);
      return j != nullptr && *i == *j;
    }
    if (const auto* d = std::get_if<sql::Decimal>(x)) {
      // Equal decimals may differ in scale (1.5 and 1.50) or sign (a negative zero).
      const auto* e = std::get_if<sql::Decimal>(&y);
      return e != nullptr && d->to_bytes() == e->to_bytes();
    }
    const auto* f = std::get_if<double>(x);
    const auto* g = std::get_if<double>(&y);
    return f != nullptr && g != nullptr && std::bit_cast<std::uint64_t>(*f) == std::bit_cast<std::uint64_t>(*g);
  }
  if (std::holds_alternative<sql::Strand>(a.variant()) || std::holds_alternative<bool>(a.variant()) ||
      std::holds_alternative<sql::Datetime>(a.variant()))
    return a == b;
  return false;
}

// One assignment of the UPDATE road's SET, made on the group record in memory as that road makes
// it on a record without hidden places: `=` (NONE removes), `+=` and `-=`.
Result<void> view_assign(sql::Value& record, const dbs::Frame& frame, const sql::Idiom& path, const sql::Operator& op,
                         sql::Value v) {
  if (!view_plain_value(v)) v = TRY(eval::compute(v, frame));
  if (std::holds_alternative<sql::Operator::Inc>(op)) return eval::value_increment(record, frame, path.parts, std::move(v));
  if (std::holds_alternative<sql::Operator::Dec>(op)) return eval::value_decrement(record, frame, path.parts, std::move(v));
  if (std::holds_alternative<sql::Value::None>(v.variant())) return eval::value_del(record, frame, path.parts);
  return eval::value_set(record, frame, path.parts, std::move(v));
}

// Spoils the kept group writes unless the step that changes them reaches its end.
class ViewGroupStep {
 public:
  explicit ViewGroupStep(ViewGroupWrites& writes) : writes_(writes) {}
  ~ViewGroupStep() {
    if (!done_) writes_.spoil();
  }
  ViewGroupStep(const ViewGroupStep&) = delete;
  ViewGroupStep& operator=(const ViewGroupStep&) = delete;
  void done() { done_ = true; }

 private:
  ViewGroupWrites& writes_;
  bool done_ = false;
};

ViewGroupWrites::LeftExtreme* view_left(ViewGroupWrites::Group& g, const std::string& field) {
  for (ViewGroupWrites::LeftExtreme& e : g.left)
    if (e.field == field) return &e;
  return nullptr;
}

// The head of the group's entries of an extreme field, learnt once for the group.
Result<const kvs::Key*> view_entries(ViewGroupWrites::Group& g, const ViewExtremeField& f) {
  auto at = g.entries.find(std::string(f.field));
  if (at == g.entries.end()) at = g.entries.emplace(std::string(f.field), TRY(view_extreme_group(f, g.key))).first;
  return &at->second;
}

// The changes of one version leaving or joining the group `g`, made on its record in memory. The
// same assignments as the UPDATE road's, in its order, except that an extreme that leaves is found
// again only when the group is written out.
Result<void> view_group_change(const dbs::Frame& frame, const ViewExtremeNames& names, const ViewPlan& plan,
                               bool leave, const sql::Thing& source, std::vector<sql::Value>& inputs,
                               ViewGroupWrites::Group& g, bool fresh) {
  const sql::DefineTableStatement& def = *plan.def;
  const sql::Operator step = leave ? sql::Operator(sql::Operator::Dec{}) : sql::Operator(sql::Operator::Inc{});
  sql::Value& record = g.record;
  if (!std::holds_alternative<sql::Object>(record.variant())) {
    record = sql::Value(sql::Object{});
    sql::value_put_record_id(record, g.rid);
  }
  for (std::size_t i = 0; i < plan.fields.size(); ++i) {
    const ViewFieldPlan& field = plan.fields[i];
    const sql::Idiom& name = field.name;
    sql::Value& v = inputs[i];
    if (field.call == nullptr) {
      // A group's own values mostly stand as the record holds them already.
      if (view_identical(sql::value_pick(record, name.parts), v)) continue;
      TRY(view_assign(record, frame, name, sql::Operator(sql::Operator::Equal{}), std::move(v)));
      continue;
    }
    const sql::Function::Normal& call = *field.call;
    if (call.name == "count" || call.name == "math::sum") {
      TRY(view_assign(record, frame, name, step, view_summand(call, std::move(v))));
      continue;
    }
    ViewExtremeField ef = view_extreme_field(names, def, field.text, call);
    ef.index = field.index;
    if (fresh && field.extreme) {
      auto tx = frame.txn().lock();
      TRY(view_extremes_mark(*tx, ef, g.key));
      g.marked.insert_or_assign(field.text, true);
    }
    if (view_absent(v)) continue;
    if (call.name == "math::mean") {
      sql::Value held_count = sql::value_pick(record, field.counter.parts);
      if (view_absent(held_count)) held_count = view_int(0);
      sql::Value total = sql::value_pick(record, field.total.parts);
      if (view_absent(total)) total = view_int(0);
      const sql::Value c_next = TRY(leave ? sql::value_try_sub(held_count, view_int(1)) : sql::value_try_add(held_count, view_int(1)));
      const sql::Value t_next = TRY(leave ? sql::value_try_sub(total, v) : sql::value_try_add(total, v));
      sql::Value next;
      if (sql::value_partial_cmp(c_next, view_int(0)) > 0) {
        next = TRY(sql::value_try_div(TRY(sql::value_try_mul(t_next, sql::Value(sql::Number(1.0)))), c_next));
      }
      TRY(view_assign(record, frame, field.total, step, std::move(v)));
      TRY(view_assign(record, frame, name, sql::Operator(sql::Operator::Equal{}), std::move(next)));
      TRY(view_assign(record, frame, field.counter, step, view_int(1)));
      continue;
    }
    const kvs::Key& entries = *TRY(view_entries(g, ef));
    ViewGroupWrites::LeftExtreme* left = view_left(g, field.text);
    if (leave) {
      {
        auto tx = frame.txn().lock();
        TRY(view_extreme_remove_in(*tx, entries, ef, source, v));
      }
      // Only the version holding the extreme takes it away; the group's entries decide the next
      // one when the group is written out.
      if (left == nullptr && sql::value_eq(sql::value_pick(record, name.parts), v)) {
        g.left.push_back(ViewGroupWrites::LeftExtreme{field.text, call.name, name, v});
      }
    } else {
      if (left != nullptr) {
        if (TRY(view_extreme_before(ef, v, left->from))) left->from = v;
      } else if (view_extreme_tie(sql::value_pick(record, name.parts), v)) {
        // Which of two equal numbers of different kinds the query keeps is its records' key order,
        // which the group's entries keep: the extreme is found again from them when written out.
        g.left.push_back(ViewGroupWrites::LeftExtreme{field.text, call.name, name, v});
      } else {
        sql::Array both;
        sql::Value stored = sql::value_pick(record, name.parts);
        if (!view_absent(stored)) both.values.push_back(std::move(stored));
        both.values.push_back(v);
        TRY(view_assign(record, frame, name, sql::Operator(sql::Operator::Equal{}),
                        TRY(view_extreme_fold(call.name, std::move(both)))));
      }
      auto tx = frame.txn().lock();
      TRY(view_extreme_put_in(*tx, entries, ef, source, v));
    }
    TRY(view_assign(record, frame, field.counter, step, view_int(1)));
  }
  return view_assign(record, frame, view_group_count_path(), step, view_int(1));
}

// Whether the direct road takes the version's inputs: an extreme's input is a number (a
// datetime for time::) or absent, which its fold always takes.
bool view_inputs_direct(const ViewPlan& plan, const std::vector<sql::Value>& inputs) {
  for (std::size_t i = 0; i < plan.fields.size(); ++i) {
    const ViewFieldPlan& field = plan.fields[i];
    if (!field.extreme || view_absent(inputs[i])) continue;
    const bool times = field.call->name.starts_with("time::");
    if (times ? !std::holds_alternative<sql::Datetime>(inputs[i].variant())
              : !std::holds_alternative<sql::Number>(inputs[i].variant()))
      return false;
  }
  return true;
}

// One version leaving (`leave`) or joining its group. The group record is changed in memory and
// written directly where the view table's own write would only store it: kept for the statement
// when it keeps group writes, or written at once. Otherwise, and for a group made before its
// extremes kept entries, through the UPDATE road; a group's last record leaving deletes it through
// a DELETE. `owner` holds `def`.
Result<void> update_grouped_view(const dbs::Frame& frame, const kvs::SharedDefs<sql::DefineTableStatement>& owner,
                                 const sql::DefineTableStatement& def, bool leave, const sql::Thing& source,
                                 const DocumentVersion& version) {
  const sql::View& view = *def.view;
  const ViewExtremeNames names{TRY(frame.opt().ns()), TRY(frame.opt().db())};
  ViewGroupWrites* kept = frame.ctx().view_group_writes();
  if (kept != nullptr && !kept->carries(frame.txn())) kept = nullptr;
  ViewGroupWrites local;
  ViewGroupWrites& writes = kept != nullptr ? *kept : local;
  ViewPlan* plan = writes.plan(&def);
  if (plan == nullptr) plan = &writes.keep_plan(view_plan(owner, def));
  if (!plan->direct_fields || !TRY(view_table_plain(frame, *plan, names.ns, names.db)))
    return update_grouped_view_by_statement(frame, def, leave, source, version);
  sql::Array key = TRY(view_group_key(frame, view, version));
  std::vector<sql::Value> inputs;
  inputs.reserve(plan->fields.size());
  for (const ViewFieldPlan& field : plan->fields) {
    inputs.push_back(field.call == nullptr ? TRY(view_eval(frame, field.single->expr, version))
                                           : TRY(view_aggregate_input(frame, field.single->expr, *field.call, version)));
  }
  if (!view_inputs_direct(*plan, inputs)) return update_grouped_view_by_statement(frame, def, leave, source, version);
  sql::Thing rid{def.name.value, sql::Id(key)};
  const kvs::Key record_key = TRY(key::thing_key_new(names.ns, names.db, rid.tb, rid.id).encode());
  ViewGroupWrites::Group* g = nullptr;
  {
    auto tx = TRY(frame.txn().lock(frame.ctx().cancellation()));
    g = TRY(writes.group(frame.txn(), *tx, record_key, names.ns, names.db, rid, key));
  }
  const sql::Value count = sql::value_pick(g->record, view_group_count_path().parts);
  const auto* n = std::get_if<sql::Number>(&count.variant());
  const bool last = leave && (n == nullptr || !(sql::value_partial_cmp(count, view_int(1)) > 0));
  // A group made before its extremes kept entries finds an extreme that leaves it, or that an
  // equal number of another kind joins, again from its records, on the UPDATE road; asked only of
  // such an extreme.
  bool legacy = false;
  if (!last) {
    for (std::size_t i = 0; i < plan->fields.size(); ++i) {
      const ViewFieldPlan& field = plan->fields[i];
      if (!field.extreme || view_absent(inputs[i]) || view_left(*g, field.text) != nullptr) continue;
      const sql::Value& held = sql::value_pick(g->record, field.name.parts);
      if (leave ? !sql::value_eq(held, inputs[i]) : !view_extreme_tie(held, inputs[i])) continue;
      auto at = g->marked.find(field.text);
      if (at == g->marked.end()) {
        ViewExtremeField ef = view_extreme_field(names, def, field.text, *field.call);
        ef.index = field.index;
        const bool marked = TRY(view_extremes_marked(frame, ef, key));
        at = g->marked.emplace(field.text, marked).first;
      }
      legacy = legacy || !at->second;
    }
  }
  if (last || legacy) {
    // What the statement kept is written first, where the DELETE or UPDATE reads it.
    TRY(writes.finish(true));
    if (legacy) return update_grouped_view_by_statement(frame, def, leave, source, version);
    TRY(view_extremes_leave_all(frame, names, def, key, source, version));
    return view_delete(frame, std::move(rid));
  }
  {
    ViewGroupStep step(writes);
    TRY(view_group_change(frame, names, *plan, leave, source, inputs, *g, view_absent(count)));
    step.done();
  }
  if (&writes == &local) return local.finish(true);
  return writes.changed(*g);
}

Result<void> view_grouped(const dbs::Frame& frame, const kvs::SharedDefs<sql::DefineTableStatement>& owner,
                          const sql::DefineTableStatement& def, ViewChange change, bool rebuilding, const Document& doc) {
  const sql::View& view = *def.view;
  // A rebuild feeds a view emptied just before: no version of the record is in it yet.
  if (change != ViewChange::Create && !rebuilding && TRY(view_matches(frame, view, doc.initial)))
    TRY(update_grouped_view(frame, owner, def, true, *doc.id, doc.initial));
  if (change != ViewChange::Delete && TRY(view_matches(frame, view, doc.current)))
    TRY(update_grouped_view(frame, owner, def, false, *doc.id, doc.current));
  return {};
}

}  // namespace

Result<void> Document::table(const Frame& frame, const Stm& stm) {
  const dbs::Options& opt = frame.opt();
  if (opt.import() || !id) return {};
  const auto* forced = std::get_if<dbs::Force::Table>(&opt.force());
  kvs::SharedDefs<sql::DefineTableStatement> views;
  const sql::DefineTableStatement* first =
      forced != nullptr && forced->tables && !forced->tables->empty() ? &forced->tables->front() : nullptr;
  if (dbs::forced_table_applies(first, &*id)) {
    views = forced->tables;
  } else {
    if (!opt.force().is_all() && !changed()) return {};
    views = TRY(foreign_table_defs(opt, frame.txn()));
  }
  if (!views || views->empty()) return {};
  // The writes into the views: no permissions, and no forced definitions, which concern this
  // record's table only (a view fed by a view follows its changes in the ordinary way).
  // One level deeper each time, so views that feed each other in a ring end with an error.
  const dbs::Options free = TRY(opt.with_perms(false).new_with_force(dbs::Force::None{}).dive(1));
  const dbs::Frame inner = frame.with(free);
  ViewChange change = ViewChange::Update;
  if (stm.kind() == dbs::IterationKind::Delete) {
    change = ViewChange::Delete;
  } else if (std::holds_alternative<sql::Value::None>(initial.value().variant())) {
    change = ViewChange::Create;
  }
  for (const sql::DefineTableStatement& def : *views) {
    if (!def.view) continue;
    // The view's writes run without permission checks; what their error tells is judged for the session.
    auto done = def.view->group ? view_grouped(inner, views, def, change, forced != nullptr, *this)
                                : view_plain(inner, def, change, *this);
    if (!done) return fail(TRY(idx::unique_conflict_for_session(frame, std::move(done).error())));
  }
  return {};
}

}  // namespace tolvane::doc
