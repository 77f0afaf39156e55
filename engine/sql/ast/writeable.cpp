#include "engine/sql/ast/writeable.h"

#include <variant>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace {

// The parts still to look at. The answer is "any part writes", so the order of the walk does not
// change it; parts are pushed last to first so that they are looked at in tree order.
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

  // Each adds the parts of its subject that may write and answers true when the subject writes
  // whatever its parts are.
  bool ifelse(const IfelseStatement& s) {
    if (s.close) push(*s.close);
    for (auto it = s.exprs.rbegin(); it != s.exprs.rend(); ++it) {
      push(it->second);
      push(it->first);
    }
    return false;
  }
  bool select(const SelectStatement& s) {
    if (s.cond) push(s.cond->value);
    for (auto it = s.what.values.rbegin(); it != s.what.values.rend(); ++it) push(*it);
    const auto& fields = s.expr.fields;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
      if (const auto* single = std::get_if<Field::Single>(&*it)) push(single->expr);
    }
    return false;
  }
  bool foreach(const ForeachStatement& s) {
    push(s.block);
    push(s.range);
    return false;
  }

 private:
  void push_all(const std::vector<Value>& values) {
    for (auto it = values.rbegin(); it != values.rend(); ++it) push(*it);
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
          } else if constexpr (std::is_same_v<T, SetStatement> || std::is_same_v<T, OutputStatement>) {
            push(s.what);
            return false;
          } else if constexpr (std::is_same_v<T, IfelseStatement>) {
            return ifelse(s);
          } else if constexpr (std::is_same_v<T, SelectStatement>) {
            return select(s);
          } else if constexpr (std::is_same_v<T, ForeachStatement>) {
            return foreach(s);
          } else if constexpr (std::is_same_v<T, ThrowStatement> || std::is_same_v<T, BreakStatement> ||
                               std::is_same_v<T, ContinueStatement>) {
            return false;
          } else {
            // CREATE, UPDATE, DELETE, RELATE, INSERT, DEFINE, REMOVE
            return true;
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
            push(s.what);
            return false;
          } else if constexpr (std::is_same_v<T, SelectStatement>) {
            return select(s);
          } else {
            // CREATE, UPDATE, DELETE, RELATE, INSERT, DEFINE, REMOVE
            return true;
          }
        },
        static_cast<const SubqueryVariant&>(q));
  }

  bool idiom(const Idiom& i) {
    for (auto it = i.parts.rbegin(); it != i.parts.rend(); ++it) {
      if (const auto* w = std::get_if<Part::Where>(&*it)) {
        push(w->value);
      } else if (const auto* v = std::get_if<Value>(&*it)) {
        push(*v);
      } else if (const auto* s = std::get_if<Part::Start>(&*it)) {
        push(s->value);
      } else if (const auto* m = std::get_if<Part::Method>(&*it)) {
        push_all(m->args);
      }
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
          } else if constexpr (std::is_same_v<T, Idiom>) {
            return idiom(x);
          } else if constexpr (std::is_same_v<T, Box<Block>>) {
            push(*x);
            return false;
          } else if constexpr (std::is_same_v<T, Box<Function>>) {
            if (const auto* n = std::get_if<Function::Normal>(&*x)) {
              push_all(n->args);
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
          } else {
            return false;  // literals, record ids, params, tables, casts, futures, queries, ...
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
        } else if constexpr (std::is_same_v<T, SetStatement> || std::is_same_v<T, OutputStatement>) {
          walk.push(s.what);
          return false;
        } else if constexpr (std::is_same_v<T, IfelseStatement>) {
          return walk.ifelse(s);
        } else if constexpr (std::is_same_v<T, SelectStatement>) {
          return walk.select(s);
        } else if constexpr (std::is_same_v<T, ForeachStatement>) {
          return walk.foreach(s);
        } else if constexpr (std::is_same_v<T, CreateStatement> || std::is_same_v<T, DefineStatement> ||
                             std::is_same_v<T, DeleteStatement> || std::is_same_v<T, InsertStatement> ||
                             std::is_same_v<T, KillStatement> || std::is_same_v<T, LiveStatement> ||
                             std::is_same_v<T, RelateStatement> || std::is_same_v<T, RemoveStatement> ||
                             std::is_same_v<T, UpdateStatement>) {
          return true;
        } else {
          // ANALYZE, BREAK, CONTINUE, INFO, OPTION, SHOW, SLEEP, THROW, USE; BEGIN, CANCEL and
          // COMMIT are never asked by the executor and count as reading.
          return false;
        }
      },
      static_cast<const StatementVariant&>(statement));
  return always || walk.run();
}

}  // namespace tolvane::sql
