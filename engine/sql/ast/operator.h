// Operator: the 41 operators of expressions and assignments, in their fixed order (the order is
// part of the stored and key formats). Only Matches and Knn carry data.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "engine/sql/arm.h"
#include "engine/sql/ast/distance.h"

namespace tolvane::sql {

namespace arms::op {
// The order of these declarations sets no index; the order in OperatorVariant does. The two are
// kept alike, and both must match the list in model_test.cpp.
TOLVANE_UNIT(Neg);
TOLVANE_UNIT(Not);
TOLVANE_UNIT(Or);
TOLVANE_UNIT(And);
TOLVANE_UNIT(Tco);
TOLVANE_UNIT(Nco);
TOLVANE_UNIT(Add);
TOLVANE_UNIT(Sub);
TOLVANE_UNIT(Mul);
TOLVANE_UNIT(Div);
TOLVANE_UNIT(Pow);
TOLVANE_UNIT(Inc);
TOLVANE_UNIT(Dec);
TOLVANE_UNIT(Ext);
TOLVANE_UNIT(Equal);
TOLVANE_UNIT(Exact);
TOLVANE_UNIT(NotEqual);
TOLVANE_UNIT(AllEqual);
TOLVANE_UNIT(AnyEqual);
TOLVANE_UNIT(Like);
TOLVANE_UNIT(NotLike);
TOLVANE_UNIT(AllLike);
TOLVANE_UNIT(AnyLike);
// MATCHES with an optional match reference number.
struct Matches {
  // At most 255. Empty is not the same as 0: an operator without a number and one with the number
  // 0 compare unequal.
  std::optional<std::uint8_t> reference;
  bool operator==(const Matches&) const = default;
};
// In OperatorVariant the unit arms go on at 24 from here, since Matches takes 23.
TOLVANE_UNIT(LessThan);
TOLVANE_UNIT(LessThanOrEqual);
TOLVANE_UNIT(MoreThan);
TOLVANE_UNIT(MoreThanOrEqual);
TOLVANE_UNIT(Contain);
TOLVANE_UNIT(NotContain);
TOLVANE_UNIT(ContainAll);
TOLVANE_UNIT(ContainAny);
TOLVANE_UNIT(ContainNone);
TOLVANE_UNIT(Inside);
TOLVANE_UNIT(NotInside);
TOLVANE_UNIT(AllInside);
TOLVANE_UNIT(AnyInside);
TOLVANE_UNIT(NoneInside);
TOLVANE_UNIT(Outside);
TOLVANE_UNIT(Intersects);
// KNN: the neighbour count and an optional distance.
struct Knn {
  std::uint32_t k = 0;
  // Empty when no distance is given, which compares unequal to any given one. The name is written
  // from the global namespace, so lookup does not depend on what arms::op declares.
  std::optional<::tolvane::sql::Distance> distance;
  bool operator==(const Knn&) const = default;
};
}  // namespace arms::op

using OperatorVariant = std::variant<
    arms::op::Neg, arms::op::Not, arms::op::Or, arms::op::And, arms::op::Tco, arms::op::Nco,
    arms::op::Add, arms::op::Sub, arms::op::Mul, arms::op::Div, arms::op::Pow, arms::op::Inc,
    arms::op::Dec, arms::op::Ext, arms::op::Equal, arms::op::Exact, arms::op::NotEqual,
    arms::op::AllEqual, arms::op::AnyEqual, arms::op::Like, arms::op::NotLike, arms::op::AllLike,
    arms::op::AnyLike, arms::op::Matches, arms::op::LessThan, arms::op::LessThanOrEqual,
    arms::op::MoreThan, arms::op::MoreThanOrEqual, arms::op::Contain, arms::op::NotContain,
    arms::op::ContainAll, arms::op::ContainAny, arms::op::ContainNone, arms::op::Inside,
    arms::op::NotInside, arms::op::AllInside, arms::op::AnyInside, arms::op::NoneInside,
    arms::op::Outside, arms::op::Intersects, arms::op::Knn>;

// Derives from the variant, so index() and the other variant members work on it directly, while
// the aliases let callers write Operator::Matches for the arm. A new operator needs its arm, its
// place in OperatorVariant and an alias here. Only the end of the variant is free: the new arm
// gets 41 there, while one put before Knn would move Knn from 40 to 41 and change the meaning of
// stored indexes.
struct Operator : OperatorVariant {
  using Neg = arms::op::Neg;
  using Not = arms::op::Not;
  using Or = arms::op::Or;
  using And = arms::op::And;
  using Tco = arms::op::Tco;
  using Nco = arms::op::Nco;
  using Add = arms::op::Add;
  using Sub = arms::op::Sub;
  using Mul = arms::op::Mul;
  using Div = arms::op::Div;
  using Pow = arms::op::Pow;
  using Inc = arms::op::Inc;
  using Dec = arms::op::Dec;
  using Ext = arms::op::Ext;
  using Equal = arms::op::Equal;
  using Exact = arms::op::Exact;
  using NotEqual = arms::op::NotEqual;
  using AllEqual = arms::op::AllEqual;
  using AnyEqual = arms::op::AnyEqual;
  using Like = arms::op::Like;
  using NotLike = arms::op::NotLike;
  using AllLike = arms::op::AllLike;
  using AnyLike = arms::op::AnyLike;
  using Matches = arms::op::Matches;
  using LessThan = arms::op::LessThan;
  using LessThanOrEqual = arms::op::LessThanOrEqual;
  using MoreThan = arms::op::MoreThan;
  using MoreThanOrEqual = arms::op::MoreThanOrEqual;
  using Contain = arms::op::Contain;
  using NotContain = arms::op::NotContain;
  using ContainAll = arms::op::ContainAll;
  using ContainAny = arms::op::ContainAny;
  using ContainNone = arms::op::ContainNone;
  using Inside = arms::op::Inside;
  using NotInside = arms::op::NotInside;
  using AllInside = arms::op::AllInside;
  using AnyInside = arms::op::AnyInside;
  using NoneInside = arms::op::NoneInside;
  using Outside = arms::op::Outside;
  using Intersects = arms::op::Intersects;
  using Knn = arms::op::Knn;

  using variant::variant;
  // Equal when both hold the same arm and its data is equal: Knn with k 3 and Knn with k 5 differ,
  // though both have index 40.
  bool operator==(const Operator&) const = default;
};

}  // namespace tolvane::sql
