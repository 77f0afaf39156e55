// Idiom (a path), Part (one step of it) and Graph (a graph step).
//
// Part has 11 kinds in this fixed order: All, Flatten, Last, First (no payload), Field (a name),
// Index (a number), Where (a condition), Graph, Value, Start (a value the path starts from), Method
// (a name and arguments).
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/sql/arm.h"
#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/dir.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/ast/idiom_base.h"
#include "engine/sql/ast/limit.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/ast/split.h"
#include "engine/sql/ast/start.h"
#include "engine/sql/value/table.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct Graph {
  Dir dir = Dir::In;
  Fields expr;
  Tables what;
  std::optional<Cond> cond;
  std::optional<Splits> split;
  std::optional<Groups> group;
  std::optional<Orders> order;
  std::optional<Limit> limit;
  std::optional<Start> start;
  std::optional<Idiom> alias;
  bool operator==(const Graph&) const = default;
};

namespace arms::part {
TOLVANE_UNIT(All);
TOLVANE_UNIT(Flatten);
TOLVANE_UNIT(Last);
TOLVANE_UNIT(First);
struct Field {
  Ident name;
  bool operator==(const Field&) const = default;
};
struct Index {
  Number value;
  bool operator==(const Index&) const = default;
};
struct Where {
  Value value;
  bool operator==(const Where&) const = default;
};
struct Start {
  Value value;
  bool operator==(const Start&) const = default;
};
struct Method {
  std::string name;
  std::vector<Value> args;
  bool operator==(const Method&) const = default;
};
}  // namespace arms::part

struct Part : std::variant<arms::part::All, arms::part::Flatten, arms::part::Last,
                           arms::part::First, arms::part::Field, arms::part::Index,
                           arms::part::Where, Graph, Value, arms::part::Start, arms::part::Method> {
  using All = arms::part::All;
  using Flatten = arms::part::Flatten;
  using Last = arms::part::Last;
  using First = arms::part::First;
  using Field = arms::part::Field;
  using Index = arms::part::Index;
  using Where = arms::part::Where;
  using Start = arms::part::Start;
  using Method = arms::part::Method;

  using variant::variant;
  bool operator==(const Part&) const = default;
};

}  // namespace tolvane::sql
