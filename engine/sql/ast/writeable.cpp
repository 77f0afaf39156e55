#include "engine/sql/ast/writeable.h"

#include <type_traits>
#include <variant>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace {

template <class>
[[maybe_unused]] inline constexpr bool kUnclassified = false;

// The parts still to look at. The answer is "any part writes", so the order of the walk does not
// change it; parts are pushed last to first so that they are looked at in tree order.
//
// Every kind of value, entry, subquery and statement is named below as reading (with the parts it
// computes, which are walked) or as writing; a kind added later does not compile until it is
// placed, so nothing new is taken for a read by default.
class Walk {
 public:
  using Item = std::variant<const Value*, const Block*>;

  void push(const Value& v) { pending_.emplace_back(&v); }
  void push(const Block& b) { pending_.emplace_back(&b); }

  bool run() {
    while (!pending_.empty()) {
      const Item item = pending_.back();
      pending_.pop_back();
      const bool writes = std::holds_alternative<const Value*>(item)
                              ? value(*std::get<const Value*>(item))
                              : block(*std::get<const Block*>(item));
      if (writes) return true;
    }
    return false;
  }

  // Each adds the parts of its subject that are computed and answers true when the subject writes
  // whatever its parts are.
  bool ifelse(const IfelseStatement& s) {
    if (s.close) push(*s.close);
    for (auto it = s.exprs.rbegin(); it != s.exprs.rend(); ++it) {
      push(it->second);
      push(it->first);
    }
    return false;
  }
  // Every clause that holds a value or a path: the fields and their aliases, OMIT, the targets,
  // WHERE, SPLIT, GROUP, ORDER, LIMIT, START and FETCH. WITH, VERSION, TIMEOUT and EXPLAIN hold
  // none.
  bool select(const SelectStatement& s) {
    if (s.fetch) {
      for (const Fetch& f : s.fetch->fetchs) idiom(f.value);
    }
    if (s.start) push(s.start->value);
    if (s.limit) push(s.limit->value);
    if (s.order) orders(*s.order);
    if (s.group) groups(*s.group);
    if (s.split) splits(*s.split);
    if (s.cond) push(s.cond->value);
    push_all(s.what.values);
    if (s.omit) {
      for (const Idiom& i : s.omit->idioms) idiom(i);
    }
    fields(s.expr);
    return false;
  }
  bool foreach(const ForeachStatement& s) {
    push(s.block);
    push(s.range);
    return false;
  }
  bool output(const OutputStatement& s) {
    if (s.fetch) {
      for (const Fetch& f : s.fetch->fetchs) idiom(f.value);
    }
    push(s.what);
    return false;
  }

 private:
  void push_all(const std::vector<Value>& values) {
    for (auto it = values.rbegin(); it != values.rend(); ++it) push(*it);
  }

  void fields(const Fields& f) {
    for (auto it = f.fields.rbegin(); it != f.fields.rend(); ++it) {
      if (const auto* single = std::get_if<Field::Single>(&*it)) {
        if (single->alias) idiom(*single->alias);
        push(single->expr);
      }
    }
  }
  void orders(const Orders& o) {
    for (const Order& x : o.orders) idiom(x.order);
  }
  void groups(const Groups& g) {
    for (const Group& x : g.groups) idiom(x.value);
  }
  void splits(const Splits& s) {
    for (const Split& x : s.splits) idiom(x.value);
  }

  // A record id's key parts: an array or an object key is computed like any array or object.
  void id(const Id& i) {
    if (const auto* a = std::get_if<Array>(&i)) push_all(a->values);
    if (const auto* o = std::get_if<Object>(&i)) {
      for (auto it = o->entries.rbegin(); it != o->entries.rend(); ++it) push(it->second);
    }
  }
  void bound(const Bound& b) {
    if (const auto* in = std::get_if<Bound::Included>(&b)) id(in->id);
    if (const auto* ex = std::get_if<Bound::Excluded>(&b)) id(ex->id);
  }

  bool block(const Block& b) {
    const auto& entries = b.entries;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (entry(*it)) return true;
    }
    return false;
  }

  bool entry(const Entry& e) {
    return std::visit(
        [&](const auto& s) -> bool {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, Value>) {
            push(s);
            return false;
          } else if constexpr (std::is_same_v<T, SetStatement>) {
            push(s.what);
            return false;
          } else if constexpr (std::is_same_v<T, OutputStatement>) {
            return output(s);
          } else if constexpr (std::is_same_v<T, ThrowStatement>) {
            push(s.error);
            return false;
          } else if constexpr (std::is_same_v<T, IfelseStatement>) {
            return ifelse(s);
          } else if constexpr (std::is_same_v<T, SelectStatement>) {
            return select(s);
          } else if constexpr (std::is_same_v<T, ForeachStatement>) {
            return foreach(s);
          } else if constexpr (std::is_same_v<T, BreakStatement> || std::is_same_v<T, ContinueStatement>) {
            return false;
          } else if constexpr (std::is_same_v<T, CreateStatement> || std::is_same_v<T, UpdateStatement> ||
                               std::is_same_v<T, DeleteStatement> || std::is_same_v<T, RelateStatement> ||
                               std::is_same_v<T, InsertStatement> || std::is_same_v<T, DefineStatement> ||
                               std::is_same_v<T, RemoveStatement>) {
            return true;
          } else {
            static_assert(kUnclassified<T>, "place this entry kind as reading or writing");
          }
        },
        static_cast<const EntryVariant&>(e));
  }

  bool subquery(const Subquery& q) {
    return std::visit(
        [&](const auto& s) -> bool {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, Value>) {
            push(s);
            return false;
          } else if constexpr (std::is_same_v<T, IfelseStatement>) {
            return ifelse(s);
          } else if constexpr (std::is_same_v<T, OutputStatement>) {
            return output(s);
          } else if constexpr (std::is_same_v<T, SelectStatement>) {
            return select(s);
          } else if constexpr (std::is_same_v<T, CreateStatement> || std::is_same_v<T, UpdateStatement> ||
                               std::is_same_v<T, DeleteStatement> || std::is_same_v<T, RelateStatement> ||
                               std::is_same_v<T, InsertStatement> || std::is_same_v<T, DefineStatement> ||
                               std::is_same_v<T, RemoveStatement>) {
            return true;
          } else {
            static_assert(kUnclassified<T>, "place this subquery kind as reading or writing");
          }
        },
        static_cast<const SubqueryVariant&>(q));
  }

  void graph(const Graph& g) {
    if (g.alias) idiom(*g.alias);
    if (g.start) push(g.start->value);
    if (g.limit) push(g.limit->value);
    if (g.order) orders(*g.order);
    if (g.group) groups(*g.group);
    if (g.split) splits(*g.split);
    if (g.cond) push(g.cond->value);
    fields(g.expr);
  }

  // Adds the computed parts of a path; a path writes only through them.
  bool idiom(const Idiom& i) {
    for (auto it = i.parts.rbegin(); it != i.parts.rend(); ++it) {
      std::visit(
          [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, Part::Where> || std::is_same_v<T, Part::Start>) {
              push(p.value);
            } else if constexpr (std::is_same_v<T, Value>) {
              push(p);
            } else if constexpr (std::is_same_v<T, Part::Method>) {
              push_all(p.args);  // a built-in method, like a built-in call
            } else if constexpr (std::is_same_v<T, Graph>) {
              graph(p);
            } else if constexpr (std::is_same_v<T, Part::All> || std::is_same_v<T, Part::Flatten> ||
                                 std::is_same_v<T, Part::Last> || std::is_same_v<T, Part::First> ||
                                 std::is_same_v<T, Part::Field> || std::is_same_v<T, Part::Index>) {
              // a step by name or position
            } else {
              static_assert(kUnclassified<T>, "place this path step as reading or writing");
            }
          },
          static_cast<const Part::variant&>(*it));
    }
    return false;
  }

  bool value(const Value& v) {
    return std::visit(
        [&](const auto& x) -> bool {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Array>) {
            push_all(x.values);
            return false;
          } else if constexpr (std::is_same_v<T, Object>) {
            for (auto it = x.entries.rbegin(); it != x.entries.rend(); ++it) push(it->second);
            return false;
          } else if constexpr (std::is_same_v<T, Thing>) {
            id(x.id);
            return false;
          } else if constexpr (std::is_same_v<T, Idiom>) {
            return idiom(x);
          } else if constexpr (std::is_same_v<T, Box<Cast>>) {
            push(x->value);  // the value is computed before it is converted
            return false;
          } else if constexpr (std::is_same_v<T, Box<Block>>) {
            push(*x);
            return false;
          } else if constexpr (std::is_same_v<T, Box<Future>>) {
            push(x->value);  // run wherever the answer is made
            return false;
          } else if constexpr (std::is_same_v<T, Box<Range>>) {
            bound(x->end);
            bound(x->beg);
            return false;
          } else if constexpr (std::is_same_v<T, Box<Edges>>) {
            id(x->from.id);
            return false;
          } else if constexpr (std::is_same_v<T, Box<Function>>) {
            if (const auto* n = std::get_if<Function::Normal>(&*x)) {
              push_all(n->args);  // built-ins read
              return false;
            }
            return true;  // a custom or script function may do anything
          } else if constexpr (std::is_same_v<T, Box<Subquery>>) {
            return subquery(*x);
          } else if constexpr (std::is_same_v<T, Box<Expression>>) {
            if (const auto* u = std::get_if<Expression::Unary>(&*x)) {
              push(u->v);
            } else {
              const auto& b = std::get<Expression::Binary>(*x);
              push(b.r);
              push(b.l);
            }
            return false;
          } else if constexpr (std::is_same_v<T, Box<Model>>) {
            push_all(x->args);
            return false;
          } else if constexpr (std::is_same_v<T, Value::None> || std::is_same_v<T, Value::Null> ||
                               std::is_same_v<T, bool> || std::is_same_v<T, Number> ||
                               std::is_same_v<T, Strand> || std::is_same_v<T, Duration> ||
                               std::is_same_v<T, Datetime> || std::is_same_v<T, Uuid> ||
                               std::is_same_v<T, Geometry> || std::is_same_v<T, Bytes> ||
                               std::is_same_v<T, Regex> || std::is_same_v<T, Constant> ||
                               std::is_same_v<T, Table> || std::is_same_v<T, Mock> ||
                               std::is_same_v<T, Param> || std::is_same_v<T, Query>) {
            // Literals, names and generators; a parameter reads the value it holds, and a stored
            // query is data until it is run.
            return false;
          } else {
            static_assert(kUnclassified<T>, "place this value kind as reading or writing");
          }
        },
        v.variant());
  }

  // A statement's parts to look at are few: kept on the stack, as this runs for every statement.
  boost::container::small_vector<Item, 16> pending_;
};

}  // namespace

bool value_writeable(const Value& value) {
  Walk walk;
  walk.push(value);
  return walk.run();
}

bool block_writeable(const Block& block) {
  Walk walk;
  walk.push(block);
  return walk.run();
}

bool SetStatement::writeable() const { return value_writeable(what); }

bool statement_writeable(const Statement& statement) {
  Walk walk;
  const bool always = std::visit(
      [&](const auto& s) -> bool {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Value>) {
          walk.push(s);
          return false;
        } else if constexpr (std::is_same_v<T, SetStatement>) {
          walk.push(s.what);
          return false;
        } else if constexpr (std::is_same_v<T, OutputStatement>) {
          return walk.output(s);
        } else if constexpr (std::is_same_v<T, ThrowStatement>) {
          walk.push(s.error);
          return false;
        } else if constexpr (std::is_same_v<T, IfelseStatement>) {
          return walk.ifelse(s);
        } else if constexpr (std::is_same_v<T, SelectStatement>) {
          return walk.select(s);
        } else if constexpr (std::is_same_v<T, ForeachStatement>) {
          return walk.foreach(s);
        } else if constexpr (std::is_same_v<T, AnalyzeStatement> || std::is_same_v<T, BreakStatement> ||
                             std::is_same_v<T, ContinueStatement> || std::is_same_v<T, InfoStatement> ||
                             std::is_same_v<T, OptionStatement> || std::is_same_v<T, ShowStatement> ||
                             std::is_same_v<T, SleepStatement> || std::is_same_v<T, UseStatement> ||
                             std::is_same_v<T, BeginStatement> || std::is_same_v<T, CancelStatement> ||
                             std::is_same_v<T, CommitStatement>) {
          // They hold no value to compute and store nothing; BEGIN, CANCEL and COMMIT are never
          // asked by the executor.
          return false;
        } else if constexpr (std::is_same_v<T, CreateStatement> || std::is_same_v<T, DefineStatement> ||
                             std::is_same_v<T, DeleteStatement> || std::is_same_v<T, InsertStatement> ||
                             std::is_same_v<T, KillStatement> || std::is_same_v<T, LiveStatement> ||
                             std::is_same_v<T, RelateStatement> || std::is_same_v<T, RemoveStatement> ||
                             std::is_same_v<T, UpdateStatement>) {
          return true;
        } else {
          static_assert(kUnclassified<T>, "place this statement kind as reading or writing");
        }
      },
      static_cast<const StatementVariant&>(statement));
  return always || walk.run();
}

}  // namespace tolvane::sql
