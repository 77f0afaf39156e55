// Data: the data clause of CREATE, UPDATE, RELATE and INSERT, 10 kinds in this order:
// EmptyExpression, SetExpression, UnsetExpression, PatchExpression, MergeExpression,
// ReplaceExpression, ContentExpression, SingleExpression, ValuesExpression, UpdateExpression.
#pragma once

#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "engine/sql/arm.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

// One assignment of SET and ON DUPLICATE KEY UPDATE: target path, operator (=, +=, -=, +?=), value.
using Assignment = std::tuple<Idiom, Operator, Value>;

namespace arms::data {
TOLVANE_UNIT(EmptyExpression);
struct SetExpression {
  std::vector<Assignment> items;
  bool operator==(const SetExpression&) const = default;
};
struct UnsetExpression {
  std::vector<Idiom> idioms;
  bool operator==(const UnsetExpression&) const = default;
};
struct PatchExpression {
  Value value;
  bool operator==(const PatchExpression&) const = default;
};
struct MergeExpression {
  Value value;
  bool operator==(const MergeExpression&) const = default;
};
struct ReplaceExpression {
  Value value;
  bool operator==(const ReplaceExpression&) const = default;
};
struct ContentExpression {
  Value value;
  bool operator==(const ContentExpression&) const = default;
};
struct SingleExpression {
  Value value;
  bool operator==(const SingleExpression&) const = default;
};
// The rows of INSERT ... (fields) VALUES (...): each row a list of (field, value) pairs.
struct ValuesExpression {
  using Row = std::vector<std::pair<Idiom, Value>>;
  std::vector<Row> rows;
  bool operator==(const ValuesExpression&) const = default;
};
struct UpdateExpression {
  std::vector<Assignment> items;
  bool operator==(const UpdateExpression&) const = default;
};
}  // namespace arms::data

struct Data : std::variant<arms::data::EmptyExpression, arms::data::SetExpression,
                           arms::data::UnsetExpression, arms::data::PatchExpression,
                           arms::data::MergeExpression, arms::data::ReplaceExpression,
                           arms::data::ContentExpression, arms::data::SingleExpression,
                           arms::data::ValuesExpression, arms::data::UpdateExpression> {
  using EmptyExpression = arms::data::EmptyExpression;
  using SetExpression = arms::data::SetExpression;
  using UnsetExpression = arms::data::UnsetExpression;
  using PatchExpression = arms::data::PatchExpression;
  using MergeExpression = arms::data::MergeExpression;
  using ReplaceExpression = arms::data::ReplaceExpression;
  using ContentExpression = arms::data::ContentExpression;
  using SingleExpression = arms::data::SingleExpression;
  using ValuesExpression = arms::data::ValuesExpression;
  using UpdateExpression = arms::data::UpdateExpression;
  using variant::variant;
  bool operator==(const Data&) const = default;
};

}  // namespace tolvane::sql
