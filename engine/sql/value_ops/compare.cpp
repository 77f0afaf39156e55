// Structural equality and ordering over the field tables, with the few types that have a rule of
// their own: numbers across kinds, regexes by pattern, geometry (floats; ordered by the flat
// coordinate sequence), BM25 floats by bits, record ranges (their own bound orders), blocks
// (unordered once both hold entries) and the casts, functions and subqueries that never order.
#include "engine/sql/value_ops/compare.h"

#include <algorithm>
#include <span>

#include "engine/sql/value_ops/walk.h"

namespace tolvane::sql {
namespace value_ops {
namespace {

using describe::IsArray;
using describe::IsBox;
using describe::IsMap;
using describe::IsOptional;
using describe::IsShared;
using describe::IsTuple;
using describe::IsVector;

// The position of T in Value's variant as a compile-time constant, so that it can serve as a case
// label and follows the variant if its order changes.
template <class T>
constexpr std::size_t kValueIndex = boost::mp11::mp_find<ValueVariant, T>::value;

// Geometry ordering: every shape but a collection orders by the flat sequence of its coordinates
// (a point is a sequence of one; a polygon's interior rings before its exterior).
class Coords {
 public:
  // Collects spans over the shape's own points without copying them, so the geometry must outlive
  // this object. A collection matches no branch and yields no points; the walker compares
  // collections member by member before it would come here.
  explicit Coords(const Geometry& g) {
    std::visit(
        [&](const auto& shape) {
          using S = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<S, geo::Point>) {
            runs_.push_back(std::span<const geo::Point>(&shape, 1));
          } else if constexpr (std::is_same_v<S, geo::Line>) {
            add(shape);
          } else if constexpr (std::is_same_v<S, geo::MultiPoint>) {
            runs_.push_back(shape.points);
          } else if constexpr (std::is_same_v<S, geo::Polygon>) {
            add(shape);
          } else if constexpr (std::is_same_v<S, geo::MultiLine>) {
            for (const auto& line : shape.lines) add(line);
          } else if constexpr (std::is_same_v<S, geo::MultiPolygon>) {
            for (const auto& polygon : shape.polygons) add(polygon);
          }
        },
        static_cast<const Geometry::variant&>(g));
  }

  // The next coordinate, or null at the end.
  const geo::Point* next() {
    // A loop and not a single step, because a run may be empty and must be skipped to reach the
    // next coordinate.
    while (run_ < runs_.size()) {
      if (at_ < runs_[run_].size()) return &runs_[run_][at_++];
      ++run_;
      at_ = 0;
    }
    return nullptr;
  }

 private:
  std::vector<std::span<const geo::Point>> runs_;
  std::size_t run_ = 0;
  std::size_t at_ = 0;

  void add(const geo::Line& line) { runs_.push_back(line.points); }
  // The holes come first: two polygons with different holes order by them before their exteriors.
  void add(const geo::Polygon& polygon) {
    for (const auto& interior : polygon.interiors) add(interior);
    add(polygon.exterior);
  }
};

// Compares x and then y of each pair of points in step. Run boundaries play no part: a line of
// (0,0), (1,1) sorts before one of (0,0), (1,1), (2,2) because it ends first.
PO flat_geometry_cmp(const Geometry& a, const Geometry& b) {
  Coords ca(a);
  Coords cb(b);
  for (;;) {
    const geo::Point* pa = ca.next();
    const geo::Point* pb = cb.next();
    if (pa == nullptr || pb == nullptr) return to_po(pa != nullptr, pb != nullptr);
    // An unordered result also differs from 0, so a NaN coordinate ends the comparison as
    // unordered.
    if (PO r = pa->x <=> pb->x; r != 0) return r;
    if (PO r = pa->y <=> pb->y; r != 0) return r;
  }
}

// Begins order Unbounded < Included < Excluded, ends Excluded < Included < Unbounded.
int begin_rank(const Bound& b) {
  // Indexed by the bound's variant position: included, excluded, unbounded. A valueless bound has
  // an index far past the table, hence the range test and the rank 3.
  static constexpr int kRank[] = {1, 2, 0};
  return b.index() < 3 ? kRank[b.index()] : 3;
}
int end_rank(const Bound& b) {
  // Same positions as in begin_rank with other ranks, because an excluded end stops before an
  // included one at the same id.
  static constexpr int kRank[] = {1, 0, 2};
  return b.index() < 3 ? kRank[b.index()] : 3;
}
// Null means there is no id to compare, as for an unbounded bound.
const Id* bound_id(const Bound& b) {
  if (const auto* in = std::get_if<Bound::Included>(&b)) return &in->id;
  if (const auto* ex = std::get_if<Bound::Excluded>(&b)) return &ex->id;
  return nullptr;
}

// One kind and one representation: what the stored form tells apart.
bool number_same(const Number& a, const Number& b) {
  if (a.index() != b.index()) return false;
  if (const auto* ia = std::get_if<std::int64_t>(&a)) return *ia == std::get<std::int64_t>(b);
  if (const auto* fa = std::get_if<double>(&a)) {
    // Bits and not ==, so 0.0 and -0.0 differ while two NaNs of one bit pattern are the same.
    return std::bit_cast<std::uint64_t>(*fa) == std::bit_cast<std::uint64_t>(std::get<double>(b));
  }
  return std::get<Decimal>(a).to_bytes() == std::get<Decimal>(b).to_bytes();
}

}  // namespace

// Picks the rule for T at compile time. Simple types report one result through leaf, and compound
// types pass their parts on to walk or walk_list. The order of the branches matters: Value, Block,
// Geometry and Range have rules of their own and must be tested before the general vector, union
// and described-type branches. In the equality modes a result other than equal just means
// different.
template <Mode M>
template <class T>
void Walker<M>::walk_inner(const T& a, const T& b) {
  constexpr bool kCmp = M == Mode::kCmp;
  constexpr bool kSame = M == Mode::kSame;
  if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_enum_v<T>) {
    leaf(kCmp ? to_po(a, b) : eq_po(a == b));
  } else if constexpr (std::is_same_v<T, float>) {
    // Only the BM25 parameters are floats: bit patterns decide (IEEE total order agrees).
    leaf(kCmp ? PO(std::strong_order(a, b))
              : eq_po(std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b)));
  } else if constexpr (std::is_same_v<T, double>) {
    // Sameness compares bits. Otherwise a NaN is unordered under <=> and unequal under ==, and 0.0
    // equals -0.0.
    if constexpr (kSame) {
      leaf(eq_po(std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b)));
    } else {
      leaf(kCmp ? a <=> b : eq_po(a == b));
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    if constexpr (kCmp) {
      leaf(std::string_view(a) <=> std::string_view(b));
    } else {
      leaf(eq_po(a == b));
    }
  } else if constexpr (std::is_same_v<T, Number>) {
    if constexpr (kSame) {
      leaf(eq_po(number_same(a, b)));
    } else {
      leaf(kCmp ? number_partial_cmp(a, b) : eq_po(number_eq(a, b)));
    }
  } else if constexpr (std::is_same_v<T, Regex>) {
    walk_inner(a.pattern(), b.pattern());
  } else if constexpr (std::is_same_v<T, Value>) {
    // Values of different types are decided by their variant position alone.
    leaf(to_po(a.index(), b.index()));
    // Past this point both sides must hold the same alternative, because std::get on b would throw
    // otherwise. The valueless test keeps an index outside the variant from reaching
    // mp_with_index.
    if (stopped() || a.valueless_by_exception()) return;
    if constexpr (kCmp) {
      // Settled before the Box is opened, so the contents of two casts, functions or subqueries
      // are not visited when ordering. Equality does walk into them.
      switch (a.index()) {
        case kValueIndex<Box<Cast>>:
        case kValueIndex<Box<Function>>:
        case kValueIndex<Box<Subquery>>:
          return leaf(PO::unordered);
        default:
          break;
      }
    }
    // Turns the runtime index into a compile-time one, so each alternative reaches walk with its
    // real type.
    boost::mp11::mp_with_index<Value::kVariantCount>(a.index(), [&](auto i) {
      walk(std::get<i>(a.variant()), std::get<i>(b.variant()));
    });
  } else if constexpr (kCmp && std::is_same_v<T, Block>) {
    // An empty block sorts before one with entries, and two empty blocks are equal.
    if (a.entries.empty() || b.entries.empty()) {
      leaf(to_po(!a.entries.empty(), !b.entries.empty()));
    } else {
      leaf(PO::unordered);
    }
  } else if constexpr (kCmp && std::is_same_v<T, Geometry>) {
    leaf(to_po(a.index(), b.index()));
    if (stopped() || a.valueless_by_exception()) return;
    if (const auto* ca = std::get_if<geo::Collection>(&a)) {
      // Collections compare member by member, so each member goes through the geometry rule again,
      // including nested collections.
      walk_list(ca->geometries, std::get<geo::Collection>(b).geometries);
    } else {
      leaf(flat_geometry_cmp(a, b));
    }
  } else if constexpr (kCmp && std::is_same_v<T, Range>) {
    // The significance runs from table to begin to end; within a bound the rank counts before the
    // id.
    walk(a.tb, b.tb);
    leaf(to_po(begin_rank(a.beg), begin_rank(b.beg)));
    // Equal ranks mean that b's bound is of the same sort and has an id too. If a begins included
    // and b unbounded, ranks 1 and 0 settle the order, and stopped() keeps the null from
    // bound_id(b.beg) from being dereferenced.
    if (const Id* ia = bound_id(a.beg); ia != nullptr && !stopped()) walk(*ia, *bound_id(b.beg));
    leaf(to_po(end_rank(a.end), end_rank(b.end)));
    if (const Id* ia = bound_id(a.end); ia != nullptr && !stopped()) walk(*ia, *bound_id(b.end));
  } else if constexpr (kCmp && (std::is_same_v<T, Cast> || std::is_same_v<T, Function> ||
                                std::is_same_v<T, Subquery>)) {
    leaf(PO::unordered);
  } else if constexpr (IsBox<T>::value) {
    // An empty box sorts before a full one and equals another empty one. The shared pointer and
    // optional branches below follow the same rule.
    if (a.empty() || b.empty()) return leaf(to_po(!a.empty(), !b.empty()));
    walk(*a, *b);
  } else if constexpr (IsShared<T>::value) {
    if (!a || !b) return leaf(to_po(a != nullptr, b != nullptr));
    walk(*a, *b);
  } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
    walk_list(a, b);
  } else if constexpr (IsOptional<T>::value) {
    if (!a || !b) return leaf(to_po(a.has_value(), b.has_value()));
    walk(*a, *b);
  } else if constexpr (IsMap<T>::value) {
    // For equality a difference in size settles the matter without looking at entries. Ordering
    // cannot take this shortcut, because an early entry outweighs the size: {a: 1, b: 2} sorts
    // before {b: 0} since key a comes before b.
    if constexpr (!kCmp) {
      if (a.size() != b.size()) return leaf(PO::unordered);
    }
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end() && !stopped(); ++ia, ++ib) {
      walk(ia->first, ib->first);
      walk(ia->second, ib->second);
    }
    // Decides when one map ran out with all shared entries equal: {a: 1} sorts before {a: 1, b:
    // 2}.
    leaf(to_po(a.size(), b.size()));
  } else if constexpr (IsTuple<T>::value) {
    // The comma fold visits the elements from first to last, so earlier ones weigh more.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (walk(std::get<I>(a), std::get<I>(b)), ...);
    }(std::make_index_sequence<std::tuple_size_v<T>>());
  } else if constexpr (describe::Union<T>) {
    // As with Value, the alternative's position decides first, and the rest relies on both sides
    // holding the same one.
    leaf(to_po(a.index(), b.index()));
    if (stopped() || a.valueless_by_exception()) return;
    const auto& va = describe::as_variant(a);
    const auto& vb = describe::as_variant(b);
    boost::mp11::mp_with_index<std::variant_size_v<std::decay_t<decltype(va)>>>(
        a.index(), [&](auto i) {
          const auto& pa = std::get<i>(va);
          const auto& pb = std::get<i>(vb);
          using A = std::decay_t<decltype(pa)>;
          if constexpr (describe::Shaped<A>) {
            constexpr auto shape = describe::shape_of<A>();
            // Alternatives shaped as arm records or arm tuples have their fields walked here;
            // others go through walk and so meet the rule of their own type.
            if constexpr (shape == describe::Shape::kArmRecord ||
                          shape == describe::Shape::kArmTuple) {
              walk_fields(pa, pb);
            } else {
              walk(pa, pb);
            }
          } else if constexpr (std::is_empty_v<A> && !describe::Described<A>) {
            // a unit alternative: equal to itself
          } else {
            walk(pa, pb);
          }
        });
  } else if constexpr (describe::Described<T>) {
    walk_fields(a, b);
  } else if constexpr (std::is_empty_v<T>) {
    // a unit type
  } else {
    // The condition depends on T, so it fires just when a type without a rule is instantiated. A
    // new type reachable from Value thus fails to build until it is described or given a branch.
    static_assert(sizeof(T) == 0, "a type reachable from Value has no comparison rule");
  }
}

namespace {

template <class T>
bool eq(const T& a, const T& b) {
  // Unordered is not equal to 0, so it comes out as false here.
  Walker<Mode::kEq> w;
  return w.compare(a, b) == 0;
}
template <class T>
PO cmp(const T& a, const T& b) {
  Walker<Mode::kCmp> w;
  return w.compare(a, b);
}

// Values with no nested value compare without the walk's pending lists.
bool is_leaf_variant(std::size_t i) {
  switch (i) {
    case kValueIndex<Value::None>:
    case kValueIndex<Value::Null>:
    case kValueIndex<bool>:
    case kValueIndex<Number>:
    case kValueIndex<Strand>:
    case kValueIndex<Duration>:
    case kValueIndex<Datetime>:
    case kValueIndex<Uuid>:
    case kValueIndex<Bytes>:
    case kValueIndex<Param>:
    case kValueIndex<Table>:
    case kValueIndex<Mock>:
    case kValueIndex<Regex>:
    case kValueIndex<Constant>:
      return true;
    // Alternatives not listed take the full walk. Add one above only if it holds no nested value,
    // as compare_flat works without the pending lists.
    default:
      return false;
  }
}

}  // namespace
}  // namespace value_ops

using value_ops::cmp;
using value_ops::eq;
using value_ops::PO;

// Differing alternatives are unequal at once. An integer and a float share the Number alternative,
// so they still reach the numeric rule. After that the cheapest route that fits is taken: plain
// record ids, then flat values, then the full walk.
bool value_eq(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  // Record ids of number or text ids, the ones a WHERE compares most: their table names' bytes and
  // ids of one kind, as the structural walk compares them, without the walk.
  if (const auto* x = std::get_if<Thing>(&a.variant())) {
    const auto& y = std::get<Thing>(b.variant());
    const auto plain = [](const Id& id) {
      return std::holds_alternative<std::int64_t>(id) || std::holds_alternative<std::string>(id);
    };
    // A number id and a text id are different alternatives, so 1 and '1' do not match. Ids of
    // other forms, such as lists, go on to the walk below.
    if (plain(x->id) && plain(y.id)) return x->tb == y.tb && x->id == y.id;
  }
  if (value_ops::is_leaf_variant(a.index())) {
    value_ops::Walker<value_ops::Mode::kEq> w;
    return w.compare_flat(a, b) == 0;
  }
  return eq(a, b);
}

std::partial_ordering value_partial_cmp(const Value& a, const Value& b) {
  // The order of alternatives in Value's variant is therefore the sort order between types, and
  // moving one changes how mixed values sort.
  if (a.index() != b.index()) return a.index() <=> b.index();
  if (value_ops::is_leaf_variant(a.index())) {
    value_ops::Walker<value_ops::Mode::kCmp> w;
    return w.compare_flat(a, b);
  }
  return cmp(a, b);
}

// The first pair that is less or greater decides. A pair that is equal or unordered, such as two
// casts, counts as a tie and leaves the decision to later elements, which is how the result can be
// a weak ordering.
std::weak_ordering value_list_key_cmp(std::span<const Value> a, std::span<const Value> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const PO r = value_partial_cmp(a[i], b[i]);
    if (r == PO::less) return std::weak_ordering::less;
    if (r == PO::greater) return std::weak_ordering::greater;
  }
  // With no deciding pair the shorter list comes first.
  return a.size() <=> b.size();
}

// The strictest of the comparisons: the integer 1 and the float 1.0 can be equal to value_eq, but
// are not the same here because their stored forms differ.
bool value_same(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  value_ops::Walker<value_ops::Mode::kSame> w;
  if (value_ops::is_leaf_variant(a.index())) return w.compare_flat(a, b) == 0;
  return w.compare(a, b) == 0;
}

// Uses sameness and not equality, so a field that goes from the integer 1 to the float 1.0 counts
// as a change.
bool document_changed(const Value& initial, const Value& current) { return !value_same(current, initial); }

// From here on the entry points name a type and a mode; eq and cmp start a new walker per call, so
// calls share no state.
bool id_eq(const Id& a, const Id& b) { return eq(a, b); }
PO id_partial_cmp(const Id& a, const Id& b) { return cmp(a, b); }
bool thing_eq(const Thing& a, const Thing& b) { return eq(a, b); }
PO thing_partial_cmp(const Thing& a, const Thing& b) { return cmp(a, b); }
bool object_eq(const Object& a, const Object& b) { return eq(a, b); }
PO object_partial_cmp(const Object& a, const Object& b) { return cmp(a, b); }
bool geometry_eq(const Geometry& a, const Geometry& b) { return eq(a, b); }
PO geometry_partial_cmp(const Geometry& a, const Geometry& b) { return cmp(a, b); }
bool range_eq(const Range& a, const Range& b) { return eq(a, b); }
PO range_partial_cmp(const Range& a, const Range& b) { return cmp(a, b); }
PO edges_partial_cmp(const Edges& a, const Edges& b) { return cmp(a, b); }

// Mocks and kinds hold no floats and no values: their order is total.
std::strong_ordering mock_cmp(const Mock& a, const Mock& b) {
  // Anything that is neither less nor greater becomes equal, an unordered result included, so this
  // mapping holds only while Mock contains nothing that can be unordered. kind_cmp depends on the
  // same of Kind.
  const PO r = cmp(a, b);
  return r == PO::less ? std::strong_ordering::less
         : r == PO::greater ? std::strong_ordering::greater
                            : std::strong_ordering::equal;
}
bool kind_eq(const Kind& a, const Kind& b) { return eq(a, b); }
std::strong_ordering kind_cmp(const Kind& a, const Kind& b) {
  const PO r = cmp(a, b);
  return r == PO::less ? std::strong_ordering::less
         : r == PO::greater ? std::strong_ordering::greater
                            : std::strong_ordering::equal;
}

std::strong_ordering operator<=>(const Kind& a, const Kind& b) { return kind_cmp(a, b); }

bool operator_eq(const Operator& a, const Operator& b) { return eq(a, b); }
PO operator_partial_cmp(const Operator& a, const Operator& b) { return cmp(a, b); }
bool expression_eq(const Expression& a, const Expression& b) { return eq(a, b); }
PO expression_partial_cmp(const Expression& a, const Expression& b) { return cmp(a, b); }
// Functions and subqueries have equality alone here, since the walker answers unordered for any
// two of them when ordering.
bool function_eq(const Function& a, const Function& b) { return eq(a, b); }
bool subquery_eq(const Subquery& a, const Subquery& b) { return eq(a, b); }
bool model_eq(const Model& a, const Model& b) { return eq(a, b); }
PO model_partial_cmp(const Model& a, const Model& b) { return cmp(a, b); }

bool part_eq(const Part& a, const Part& b) { return eq(a, b); }
bool idiom_eq(const Idiom& a, const Idiom& b) { return eq(a, b); }
PO idiom_partial_cmp(const Idiom& a, const Idiom& b) { return cmp(a, b); }

namespace {
// Lists handed in as spans compare as lists: element by element, then the shorter first.
template <value_ops::Mode M, class T>
PO span_cmp(std::span<const T> a, std::span<const T> b) {
  // Lists of different lengths cannot be equal, so they are told apart before any element is
  // walked.
  if constexpr (M == value_ops::Mode::kEq) {
    if (a.size() != b.size()) return PO::unordered;
  }
  value_ops::Walker<M> w;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const PO r = w.compare(a[i], b[i]);
    // An unordered pair also differs from 0 and ends the comparison, unlike in value_list_key_cmp,
    // where it counts as a tie.
    if (r != 0) return r;
  }
  // With equal shared elements the length decides: two items sort before three that begin with the
  // same two.
  return a.size() <=> b.size();
}
}  // namespace

bool idioms_eq(std::span<const Idiom> a, std::span<const Idiom> b) {
  // Comparing with 0 turns both a differing and an unordered result into false.
  return span_cmp<value_ops::Mode::kEq>(a, b) == 0;
}
PO idioms_partial_cmp(std::span<const Idiom> a, std::span<const Idiom> b) {
  return span_cmp<value_ops::Mode::kCmp>(a, b);
}

bool assignment_list_eq(std::span<const Assignment> a, std::span<const Assignment> b) {
  return span_cmp<value_ops::Mode::kEq>(a, b) == 0;
}
PO assignment_list_partial_cmp(std::span<const Assignment> a, std::span<const Assignment> b) {
  return span_cmp<value_ops::Mode::kCmp>(a, b);
}

bool data_eq(const Data& a, const Data& b) { return eq(a, b); }
PO data_partial_cmp(const Data& a, const Data& b) { return cmp(a, b); }
bool output_eq(const Output& a, const Output& b) { return eq(a, b); }
PO output_partial_cmp(const Output& a, const Output& b) { return cmp(a, b); }
bool permission_eq(const Permission& a, const Permission& b) { return eq(a, b); }
PO permission_partial_cmp(const Permission& a, const Permission& b) { return cmp(a, b); }
bool permissions_eq(const Permissions& a, const Permissions& b) { return eq(a, b); }
PO permissions_partial_cmp(const Permissions& a, const Permissions& b) { return cmp(a, b); }

bool entry_eq(const Entry& a, const Entry& b) { return eq(a, b); }
bool statement_eq(const Statement& a, const Statement& b) { return eq(a, b); }
PO statement_partial_cmp(const Statement& a, const Statement& b) { return cmp(a, b); }
bool statement_list_eq(std::span<const Statement> a, std::span<const Statement> b) {
  return span_cmp<value_ops::Mode::kEq>(a, b) == 0;
}
PO statement_list_partial_cmp(std::span<const Statement> a, std::span<const Statement> b) {
  return span_cmp<value_ops::Mode::kCmp>(a, b);
}

// Makes == on values the loose equality of value_eq, not the stored-form test of value_same.
bool Value::operator==(const Value& other) const { return value_eq(*this, other); }

}  // namespace tolvane::sql
