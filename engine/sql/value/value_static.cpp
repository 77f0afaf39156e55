// Value::is_static: the constant test, walked with a list of pending values instead of recursion.
#include <vector>

#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

// An array, object, expression or normal call is as constant as its parts, so it queues them and
// passes for now; other kinds settle their own answer. For [1, 2 + $p] the expression is popped
// first, then $p, which returns false before 2 or 1 is looked at.
bool Value::is_static() const {
  std::vector<const Value*> pending{this};
  while (!pending.empty()) {
    // v refers to the Value itself, not to its slot in pending, so the pushes below may reallocate
    // the list without leaving it dangling.
    const Value& v = *pending.back();
    pending.pop_back();
    const bool leaf_ok = std::visit(
        [&](const auto& x) -> bool {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Value::None> || std::is_same_v<T, Value::Null> ||
                        std::is_same_v<T, bool> || std::is_same_v<T, Number> || std::is_same_v<T, Strand> ||
                        std::is_same_v<T, Duration> || std::is_same_v<T, Datetime> || std::is_same_v<T, Uuid> ||
                        std::is_same_v<T, Geometry> || std::is_same_v<T, Bytes> || std::is_same_v<T, Constant>) {
            return true;
          } else if constexpr (std::is_same_v<T, Array>) {
            // An empty array queues nothing and so counts as static.
            for (const Value& e : x.values) pending.push_back(&e);
            return true;
          } else if constexpr (std::is_same_v<T, Object>) {
            for (const auto& [key, e] : x.entries) pending.push_back(&e);
            return true;
          } else if constexpr (std::is_same_v<T, Box<Expression>>) {
            if (const auto* u = std::get_if<Expression::Unary>(&*x)) {
              pending.push_back(&u->v);
            } else {
              // The operator is not looked at; the operands alone decide.
              const auto& b = std::get<Expression::Binary>(*x);
              pending.push_back(&b.l);
              pending.push_back(&b.r);
            }
            return true;
          } else if constexpr (std::is_same_v<T, Box<Function>>) {
            const auto* n = std::get_if<Function::Normal>(&*x);
            if (n == nullptr) return false;  // custom and script calls are never constants
            for (const Value& a : n->args) pending.push_back(&a);
            return true;
          } else {
            // Thing, Param, Idiom, Table, Mock, Regex, Cast, Block, Range, Edges, Future,
            // Subquery, Query, Model
            return false;
          }
        },
        v.variant());
    // One refusal settles the whole value, so whatever is still pending goes unread.
    if (!leaf_ok) return false;
  }
  return true;
}

}  // namespace tolvane::sql
