/*
 * Decides whether the documents of a statement can run at the same time, by looking for anything
 * that could make one document write outside its own record. The statement's own expressions are
 * judged first, from the syntax tree alone; then the tables its items reach are gathered, and
 * their definitions are read under one lock of the frame's transaction. The first writing
 * expression, event, view or edge found ends the search with false. A lookup that fails is
 * returned as an error, apart from either answer.
 */
#include "engine/dbs/parallel_fit.h"

#include <set>
#include <string>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/key/graph.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/data.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/define/event.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/ast/writeable.h"

namespace tolvane::dbs {
namespace {

bool maybe_writes(const std::optional<sql::Value>& v) { return v && sql::value_writeable(*v); }

bool assignments_write(const std::vector<sql::Assignment>& items) {
  for (const auto& [path, op, value] : items) {
    if (sql::value_writeable(value)) return true;
  }
  return false;
}

// The branch is picked by the members each alternative has: a list of assignments, rows of path
// and value pairs, or one value. So SET n = (CREATE log) is judged through items, and only the
// assigned value is examined, not the path or the operator.
bool data_writes(const sql::Data& data) {
  return std::visit(
      [](const auto& d) -> bool {
        using T = std::decay_t<decltype(d)>;
        if constexpr (requires { d.items; }) {
          return assignments_write(d.items);
        } else if constexpr (std::is_same_v<T, sql::Data::ValuesExpression>) {
          for (const auto& row : d.rows) {
            for (const auto& [path, value] : row) {
              if (sql::value_writeable(value)) return true;
            }
          }
          return false;
        } else if constexpr (requires { d.value; }) {
          return sql::value_writeable(d.value);
        } else {
          return false;  // EMPTY, UNSET
        }
      },
      static_cast<const sql::Data::variant&>(data));
}

// Only a RETURN that lists fields holds expressions to judge here; an absent output or another
// kind gives a null pointer and counts as not writing.
bool output_writes(const std::optional<sql::Output>& output) {
  const auto* fields = output ? std::get_if<sql::Fields>(&*output) : nullptr;
  if (fields == nullptr) return false;
  for (const sql::Field& f : fields->fields) {
    if (const auto* single = std::get_if<sql::Field::Single>(&f); single && sql::value_writeable(single->expr)) {
      return true;
    }
  }
  return false;
}

bool select_writes(const sql::SelectStatement& s) {
  if (s.cond && sql::value_writeable(s.cond->value)) return true;
  for (const sql::Field& f : s.expr.fields) {
    if (const auto* single = std::get_if<sql::Field::Single>(&f); single && sql::value_writeable(single->expr)) {
      return true;
    }
  }
  return false;
}

// The statement's own clauses: its data, ON DUPLICATE KEY UPDATE, WHERE and RETURN.
bool clauses_write(const IterationStatement& stm) {
  if (const sql::Data* data = stm.data(); data != nullptr && data_writes(*data)) return true;
  return stm.visit([](const auto& s) -> bool {
    // Statement types differ in which clauses they have, so each clause is tested for at compile
    // time and a type without it skips the check.
    if constexpr (requires { s.update; }) {
      if (s.update && data_writes(*s.update)) return true;
    }
    if constexpr (requires { s.cond; }) {
      if (s.cond && sql::value_writeable(s.cond->value)) return true;
    }
    if constexpr (requires { s.output; }) {
      if (output_writes(s.output)) return true;
    }
    return false;
  });
}

bool permission_writes(const sql::Permission& one) {
  const auto* s = std::get_if<sql::Permission::Specific>(&one);
  return s != nullptr && sql::value_writeable(s->value);
}

bool permissions_write(const sql::Permissions& p) {
  for (const sql::Permission* one : {&p.select, &p.create, &p.update, &p.delete_}) {
    if (permission_writes(*one)) return true;
  }
  return false;
}

// The permissions a statement of `kind` has judged for each document: a SELECT judges only the
// select permissions, a write may judge any of them.
bool judged_permissions_write(const sql::Permissions& p, IterationKind kind) {
  return kind == IterationKind::Select ? permission_writes(p.select) : permissions_write(p);
}

// The table whose records the item reaches, or none for a plain value.
const std::string* item_table(const Iterable& item) {
  // The returned pointer refers into the item itself, so it is valid only while the item lives.
  return std::visit(
      [](const auto& it) -> const std::string* {
        using T = std::decay_t<decltype(it)>;
        if constexpr (requires { it.table; }) {
          return &it.table;
        } else if constexpr (std::is_same_v<T, Iterable::Range>) {
          return &it.range.tb;
        } else if constexpr (requires { it.thing; }) {
          return &it.thing.tb;
        } else {
          return nullptr;
        }
      },
      static_cast<const Iterable::variant&>(item));
}

// Whether the documents of `tb` may write beyond their own records in a statement of `kind`. A
// SELECT stores nothing, so only the permissions it judges (which run with writes allowed) count.
Result<bool> table_shares(kvs::Transaction& tx, std::string_view ns, std::string_view db, const std::string& tb,
                          IterationKind kind) {
  const bool select = kind == IterationKind::Select;
  const auto lists = kvs::catalogue::table_lists(tx, ns, db, tb);
  if (!select) {
    // One event or view is enough, whatever it would do: its contents are not inspected.
    if (!TRY(kvs::catalogue::list_of_table<kvs::def::Event>(tx, lists, ns, db, tb))->empty()) return true;
    if (!TRY(kvs::catalogue::list_of_table<kvs::def::View>(tx, lists, ns, db, tb))->empty()) return true;
  }
  for (const sql::DefineFieldStatement& f :
       *TRY(kvs::catalogue::list_of_table<kvs::def::Field>(tx, lists, ns, db, tb))) {
    if (judged_permissions_write(f.permissions, kind)) return true;
    if (!select && (maybe_writes(f.value) || maybe_writes(f.assert_) || maybe_writes(f.default_))) return true;
  }
  // A table without a definition has no permissions to judge, so TbNotFound falls through to the
  // edge check; any other error is passed on.
  auto def = kvs::catalogue::get_cached<kvs::def::Table>(tx, ns, db, tb);
  if (def) {
    if (judged_permissions_write((*def)->permissions, kind)) return true;
  } else if (!def.error().is<err::TbNotFound>()) {
    return fail(std::move(def).error());
  }
  if (kind == IterationKind::Delete) {
    // The range spans the graph keys of the whole table, and one key is enough to answer. So
    // DELETE t:1 is refused even when only t:2 has an edge.
    const kvs::RangeCursor edges{TRY(key::key_graph_table_prefix(ns, db, tb)),
                                 TRY(key::key_graph_table_suffix(ns, db, tb))};
    if (!TRY(tx.scan(edges, 1)).pairs.empty()) return true;
  }
  return false;
}

}  // namespace

Result<bool> runs_side_by_side(const Frame& frame, const IterationStatement& stm, const std::vector<Iterable>& items) {
  const sql::SelectStatement* select = stm.select();
  if (select != nullptr ? select_writes(*select) : clauses_write(stm)) return false;
  // A set, so that many items of one table, such as t:1 and t:2, cost one check of t.
  std::set<std::string> tables;
  for (const Iterable& item : items) {
    if (const auto* edges = std::get_if<Iterable::Edges>(&item)) {
      // A SELECT over edges judges the permissions of the edge tables it names (any, when none).
      if (select == nullptr || edges->edges.what.tables.empty()) return false;
      // The tables added are the edge tables, not the one the edges start from: a SELECT over
      // t:1->likes checks likes.
      for (const sql::Table& t : edges->edges.what.tables) tables.insert(t.value);
      continue;
    }
    if (const std::string* tb = item_table(item)) tables.insert(*tb);
  }
  // With no table reached, as when the items are plain values, the namespace, database and lock
  // are not asked for, so none of them can cause an error.
  if (tables.empty()) return true;
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  // The guard is held until the function returns, so all the tables are judged under one lock.
  auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
  for (const std::string& tb : tables) {
    if (TRY(table_shares(*g, ns, db, tb, stm.kind()))) return false;
  }
  return true;
}

}  // namespace tolvane::dbs
