#include "engine/doc/view_groups_emptied.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>

#include "engine/cnf/value_budget.h"
#include "engine/dbs/context.h"
#include "engine/dbs/force.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/processor_reads.h"
#include "engine/doc/view_extremes.h"
#include "engine/eval/compute.h"
#include "engine/eval/current_doc.h"
#include "engine/key/decode.h"
#include "engine/key/thing.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/aggregate_names.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/ast/view.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/built_size.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

constexpr std::uint32_t kRecordBatch = 1000;

// The most the groups learnt may hold: this share of the statement's budget. Past it the delete
// leaves them for the record-by-record road, which holds a group only while it changes it.
constexpr std::uint64_t kGroupsShareOfBudget = 8;
// A node of a std::map besides its pair: three links and its colour, rounded up.
constexpr std::uint64_t kTallyNodeBytes = 48;

// What the groups learnt hold in memory, counted as they grow, against their share.
struct GroupsHeld {
  std::uint64_t bytes = 0;
  std::uint64_t limit = 0;
  // Counts `n` more; false once past the share.
  bool add(std::uint64_t n) {
    bytes += n;
    return bytes <= limit;
  }
};

// A field of the record itself, by its name: read from the record alone (a longer path may
// follow a record link into another table).
bool own_field(const sql::Value& v) {
  const auto* idiom = std::get_if<sql::Idiom>(&v.variant());
  return idiom != nullptr && idiom->parts.size() == 1 && std::holds_alternative<sql::Part::Field>(idiom->parts.front());
}

bool plain_operator(const sql::Operator& o) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return std::is_same_v<T, sql::Operator::Neg> || std::is_same_v<T, sql::Operator::Not> ||
               std::is_same_v<T, sql::Operator::Or> || std::is_same_v<T, sql::Operator::And> ||
               std::is_same_v<T, sql::Operator::Tco> || std::is_same_v<T, sql::Operator::Nco> ||
               std::is_same_v<T, sql::Operator::Add> || std::is_same_v<T, sql::Operator::Sub> ||
               std::is_same_v<T, sql::Operator::Mul> || std::is_same_v<T, sql::Operator::Div> ||
               std::is_same_v<T, sql::Operator::Equal> || std::is_same_v<T, sql::Operator::Exact> ||
               std::is_same_v<T, sql::Operator::NotEqual> || std::is_same_v<T, sql::Operator::LessThan> ||
               std::is_same_v<T, sql::Operator::LessThanOrEqual> || std::is_same_v<T, sql::Operator::MoreThan> ||
               std::is_same_v<T, sql::Operator::MoreThanOrEqual>;
      },
      static_cast<const sql::OperatorVariant&>(o));
}

// An expression of the record's own fields, literals and plain operators: it reads nothing but
// the record and writes nothing, so when it is computed does not change what it gives.
bool record_local(const sql::Value& v) {
  if (own_field(v)) return true;
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Box<sql::Expression>>) {
          if (const auto* u = std::get_if<sql::Expression::Unary>(&*x)) return plain_operator(u->o) && record_local(u->v);
          const auto& b = std::get<sql::Expression::Binary>(*x);
          return plain_operator(b.o) && record_local(b.l) && record_local(b.r);
        } else {
          return std::is_same_v<T, sql::Value::None> || std::is_same_v<T, sql::Value::Null> || std::is_same_v<T, bool> ||
                 std::is_same_v<T, sql::Number> || std::is_same_v<T, sql::Strand> || std::is_same_v<T, sql::Duration> ||
                 std::is_same_v<T, sql::Datetime>;
        }
      },
      v.variant());
}

bool extreme_name(const std::string& name) {
  return name == "math::min" || name == "math::max" || name == "time::min" || name == "time::max";
}

// A field of the projection the view step reads without failing: an own field, or one of the
// direct road's aggregates over own fields.
bool plain_view_field(const sql::Field::Single& single) {
  if (own_field(single.expr)) return true;
  const auto* boxed = std::get_if<Box<sql::Function>>(&single.expr.variant());
  if (boxed == nullptr || !sql::is_view_aggregate(**boxed)) return false;
  const auto* call = std::get_if<sql::Function::Normal>(&**boxed);
  if (call == nullptr) return false;
  const bool known = call->name == "count" || call->name == "math::sum" || call->name == "math::mean" ||
                     extreme_name(call->name);
  if (!known || (call->name != "count" && call->args.size() != 1)) return false;
  return std::ranges::all_of(call->args, own_field);
}

// The min and max fields of the view, by the text that names their entries.
struct ExtremeField {
  std::string text;
  bool largest = false;
};

// What is learnt of one view while the records are read.
struct ViewTally {
  const sql::DefineTableStatement* def = nullptr;
  std::vector<sql::Value> group;  // the GROUP BY fields, as values to compute
  std::vector<ExtremeField> extremes;
  // By the stored bytes of the group's values (what its entries are under): the values and how
  // many records leave them. Values of another kind may still name one group record (1 and 1.0).
  struct Leaving {
    sql::Array key;
    std::int64_t count = 0;
  };
  std::map<std::vector<std::uint8_t>, Leaving> groups;
};

// The view's plan when it is one this proves emptied, else nullopt.
std::optional<ViewTally> view_tally(const sql::DefineTableStatement& def, std::string_view tb) {
  if (!def.view || !def.view->group) return std::nullopt;
  const sql::View& view = *def.view;
  if (view.what.tables.size() != 1 || view.what.tables.front().value != tb) return std::nullopt;
  if (view.cond && !record_local(view.cond->value)) return std::nullopt;
  for (const sql::Group& g : view.group->groups)
    if (!own_field(sql::Value(g.value))) return std::nullopt;
  ViewTally tally;
  tally.def = &def;
  for (const sql::Group& g : view.group->groups) tally.group.emplace_back(g.value);
  for (const sql::Field& f : view.expr.fields) {
    const auto* single = std::get_if<sql::Field::Single>(&f);
    if (single == nullptr || !plain_view_field(*single)) return std::nullopt;
    const auto* boxed = std::get_if<Box<sql::Function>>(&single->expr.variant());
    if (boxed == nullptr) continue;
    const auto& call = std::get<sql::Function::Normal>(**boxed);
    if (!extreme_name(call.name)) continue;
    const sql::Idiom name = single->alias ? *single->alias : single->expr.to_idiom();
    tally.extremes.push_back(ExtremeField{sql::display(name), call.name == "math::max" || call.name == "time::max"});
  }
  return tally;
}

// Counts the record in its group of each view it matches; false where a WHERE or a group value
// fails on it (the ordinary road then gives that failure).
// False too once the groups learnt pass their share (`held`).
Result<bool> tally_record(const dbs::Frame& frame, const sql::Value& record, std::optional<sql::Thing> rid,
                          std::vector<ViewTally>& tallies, GroupsHeld& held) {
  const eval::CurrentDoc doc = eval::CurrentDoc::borrowed(record, std::move(rid));
  const dbs::Frame on = frame.with_doc(&doc);
  for (ViewTally& tally : tallies) {
    const sql::View& view = *tally.def->view;
    if (view.cond) {
      auto matched = eval::compute(view.cond->value, on);
      if (!matched) return false;
      if (!matched->is_truthy()) continue;
    }
    sql::Array key;
    key.values.reserve(tally.group.size());
    for (const sql::Value& g : tally.group) {
      auto value = eval::compute(g, on);
      if (!value) return false;
      key.values.push_back(std::move(*value));
    }
    std::vector<std::uint8_t> bytes = TRY(sql::stored::document_to_stored_bytes(sql::Value(key)));
    auto at = tally.groups.find(bytes);
    if (at == tally.groups.end()) {
      const std::uint64_t size = kTallyNodeBytes + sizeof(*at) + bytes.size() + sql::held_size_up_to(sql::Value(key), held.limit);
      if (!held.add(size)) return false;
      at = tally.groups.emplace(std::move(bytes), ViewTally::Leaving{std::move(key), 0}).first;
    }
    ++at->second.count;
  }
  return true;
}

const sql::Idiom& group_count_path() {
  static const sql::Idiom path({sql::Part(sql::Part::Field{sql::Ident{"__"}}), sql::Part(sql::Part::Field{sql::Ident{"c"}})});
  return path;
}

// Whether `leaving` records leaving the group whose record holds `count` delete it: the record
// holding the last of its counter does (table.cpp), once the counter is at most 1.
bool group_emptied(const sql::Value& count, std::int64_t leaving) {
  const auto* n = std::get_if<sql::Number>(&count.variant());
  if (n == nullptr || !(sql::value_partial_cmp(count, sql::Value(sql::Number(std::int64_t{1}))) > 0)) return true;
  const auto* whole = std::get_if<std::int64_t>(n);
  return whole != nullptr && *whole <= leaving;
}

}  // namespace

Result<std::optional<ViewGroupsEmptied>> view_groups_emptied(const dbs::Frame& frame, std::string_view ns,
                                                             std::string_view db, std::string_view tb,
                                                             const kvs::SharedDefs<sql::DefineTableStatement>& views) {
  std::vector<ViewTally> tallies;
  for (const sql::DefineTableStatement& def : *views) {
    std::optional<ViewTally> tally = view_tally(def, tb);
    if (!tally) return std::nullopt;
    tallies.push_back(std::move(*tally));
  }
  // As the table-view step computes the view's clauses: without permissions, one level deeper.
  const dbs::Options free = TRY(frame.opt()
                                    .with_futures(false)
                                    .with_projections(false)
                                    .with_perms(false)
                                    .new_with_force(dbs::Force::None{})
                                    .dive(1));
  const dbs::Frame inner = frame.with(free);
  const kvs::Key head = TRY(key::key_thing_head(ns, db, tb));
  std::optional<kvs::RangeCursor> cursor =
      kvs::RangeCursor{TRY(key::key_thing_prefix(ns, db, tb)), TRY(key::key_thing_suffix(ns, db, tb))};
  struct Read {
    std::optional<sql::Thing> rid;
    sql::Value record;
  };
  std::vector<Read> batch;
  batch.reserve(kRecordBatch);
  bool unread = false;
  GroupsHeld held{0, cnf::statement_value_budget() / kGroupsShareOfBudget};
  // Each batch is decoded under the transaction's lock and computed on outside it.
  auto take = [&](kvs::KeyRef key, kvs::ValRef val) -> Result<void> {
    auto thing = key::thing_of_scanned_key(key, head, tb);
    auto record = thing ? dbs::decode_record(val, *thing) : Result<sql::Value>(sql::Value());
    // A record that does not read is left for the ordinary road to answer.
    if (!thing || !record) {
      unread = true;
      return fail(err::Ignore{});
    }
    batch.push_back(Read{std::move(*thing), std::move(*record)});
    return {};
  };
  while (cursor) {
    batch.clear();
    {
      auto tx = TRY(frame.txn().lock(frame.ctx().cancellation()));
      auto next = tx->scan_in_place(*cursor, kRecordBatch, take);
      if (unread) return std::nullopt;
      cursor = TRY(std::move(next));
    }
    if (batch.empty()) break;
    for (Read& read : batch)
      if (!TRY(tally_record(inner, read.record, std::move(read.rid), tallies, held))) return std::nullopt;
  }
  ViewGroupsEmptied emptied;
  auto tx = TRY(frame.txn().lock(frame.ctx().cancellation()));
  for (ViewTally& tally : tallies) {
    const std::string& view = tally.def->name.value;
    // By the group record each group's values name: how many records leave it, and its groups.
    struct Named {
      std::int64_t leaving = 0;
      std::vector<const sql::Array*> groups;
    };
    std::map<kvs::Key, Named> leaving_records;
    for (const auto& [bytes, leaving] : tally.groups) {
      kvs::Key record = TRY(key::thing_key_new(ns, db, view, sql::Id(leaving.key)).encode());
      // Its place by the record, and the group it makes below with its entries' heads.
      const std::uint64_t heads = tally.extremes.size() * (sizeof(kvs::Key) + 2 * record.size());
      if (!held.add(2 * (kTallyNodeBytes + sizeof(kvs::Key) + sizeof(Named) + record.size() + sizeof(void*)) +
                    sizeof(ViewGroupsEmptied::Group) + heads))
        return std::nullopt;
      Named& named = leaving_records[std::move(record)];
      named.leaving += leaving.count;
      named.groups.push_back(&leaving.key);
    }
    // Reading a group record first writes out what a statement of this transaction holds of it.
    for (const auto& [key, named] : leaving_records) {
      ViewGroupsEmptied::Group& out = emptied.groups.emplace_back();
      out.record = key;
      const std::optional<kvs::Val> bytes = TRY(tx->get(key));
      if (bytes) {
        const key::KeyThing rid = TRY(key::thing_key_read(key));
        const Result<sql::Value> group = dbs::decode_record(*bytes, sql::Thing{view, rid.id});
        if (!group || !group_emptied(sql::value_pick(*group, group_count_path().parts), named.leaving))
          return std::nullopt;
        out.stands = true;
      }
      for (const ExtremeField& field : tally.extremes) {
        const ViewExtremeField f{ns, db, view, field.text, field.largest, {}};
        for (const sql::Array* group : named.groups) out.extremes.push_back(TRY(view_extreme_group(f, *group)));
      }
    }
  }
  return emptied;
}

Result<void> delete_view_groups(kvs::Transaction& tx, const ViewGroupsEmptied& emptied) {
  for (const ViewGroupsEmptied::Group& group : emptied.groups) {
    if (group.extremes.empty()) {
      if (group.stands) TRY(tx.del(group.record));
      continue;
    }
    // A group's mark, then its entries: each begins with the mark's bytes. The record guards
    // them (and is deleted with them; an absent one stays absent).
    for (const kvs::Key& head : group.extremes) TRY(tx.delete_prefix_guarded_by(group.record, head));
  }
  return {};
}

}  // namespace tolvane::doc
