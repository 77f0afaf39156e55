#include "engine/sql/value/value.h"

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/rt/memory_account.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/describe/traits.h"

namespace tolvane::sql {
namespace {

template <class T>
constexpr std::size_t kIndexOf = boost::mp11::mp_find<ValueVariant, T>::value;

static_assert(kIndexOf<Value::None> == 0 && kIndexOf<Value::Null> == 1 && kIndexOf<bool> == 2 &&
              kIndexOf<Number> == 3 && kIndexOf<Strand> == 4 && kIndexOf<Duration> == 5 &&
              kIndexOf<Datetime> == 6 && kIndexOf<Uuid> == 7 && kIndexOf<Array> == 8 &&
              kIndexOf<Object> == 9 && kIndexOf<Geometry> == 10 && kIndexOf<Bytes> == 11 &&
              kIndexOf<Thing> == 12 && kIndexOf<Param> == 13 && kIndexOf<Idiom> == 14 &&
              kIndexOf<Table> == 15 && kIndexOf<Mock> == 16 && kIndexOf<Regex> == 17 &&
              kIndexOf<Box<Cast>> == 18 && kIndexOf<Box<Block>> == 19 &&
              kIndexOf<Box<Range>> == 20 && kIndexOf<Box<Edges>> == 21 &&
              kIndexOf<Box<Future>> == 22 && kIndexOf<Constant> == 23 &&
              kIndexOf<Box<Function>> == 24 && kIndexOf<Box<Subquery>> == 25 &&
              kIndexOf<Box<Expression>> == 26 && kIndexOf<Query> == 27 &&
              kIndexOf<Box<Model>> == 28);
static_assert(std::is_nothrow_move_constructible_v<ValueVariant>);

// A value is flat when its payload can hold no further Value; flat values are copied and released
// directly, everything else goes through the lists of pending work below.
bool is_flat(const Value& v) {
  switch (v.index()) {
    case kIndexOf<Array>:
      return std::get<Array>(v).values.empty();
    case kIndexOf<Object>:
      return std::get<Object>(v).entries.empty();
    case kIndexOf<Thing>: {
      // A number, text or generated id holds no value: most record ids, met once per record.
      const Id& id = std::get<Thing>(v).id;
      return !std::holds_alternative<Array>(id) && !std::holds_alternative<Object>(id);
    }
    case kIndexOf<Idiom>:
    case kIndexOf<Box<Cast>>:
    case kIndexOf<Box<Block>>:
    case kIndexOf<Box<Range>>:
    case kIndexOf<Box<Edges>>:
    case kIndexOf<Box<Future>>:
    case kIndexOf<Box<Function>>:
    case kIndexOf<Box<Subquery>>:
    case kIndexOf<Box<Expression>>:
    case kIndexOf<Query>:
    case kIndexOf<Box<Model>>:
      return false;
    default:  // also a value left valueless by a failed allocation
      return true;
  }
}

// ---- Release
// -------------------------------------------------------------------------------------
//
// Destroying a value moves every value nested in it (found through the field tables, without
// descending into those values) onto a list of pending values, and then destroys the pending values
// one at a time, each of which does the same. The stack depth is therefore bounded by the depth of
// the records between two values, never by the nesting of values.

using describe::IsBox;
using describe::IsMap;
using describe::IsOptional;
using describe::IsTuple;
using describe::IsVector;

// Types that can hold no Value: the walk does not enter them.
template <class T>
inline constexpr bool kHoldsNoValue = std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                                      (std::is_empty_v<T> && !describe::Described<T>);
template <class... T>
inline constexpr bool kAnyOf = false;
template <class T, class... U>
inline constexpr bool kAnyOf<T, U...> = (std::is_same_v<T, U> || ...);
template <class T>
inline constexpr bool kValueFree =
    kHoldsNoValue<T> ||
    kAnyOf<T, std::string, Number, Strand, Ident, Table, Tables, Script, Param, Duration, Datetime,
           Uuid, Bytes, Geometry, Mock, Regex, Kind, Operator, Distance, Distance1, Scoring,
           SearchParams, MTreeParams, Index, Filter, Base, ChangeFeed, Timeout, Version, Explain,
           With, ShowSince, iam::Auth>;

template <class T>
void detach(T& x, std::vector<Value>& out);

template <class T>
void detach_each(T& container, std::vector<Value>& out) {
  for (auto& e : container) detach(e, out);
}

// A list or record whose own items are all flat: releasing it nests no deeper than its items, so
// it needs no place on the pending list (the rows of a whole-table read, most of all).
bool holds_only_flat(const Value& v) {
  if (const auto* a = std::get_if<Array>(&v.variant())) {
    for (const Value& item : a->values)
      if (!is_flat(item)) return false;
    return true;
  }
  if (const auto* o = std::get_if<Object>(&v.variant())) {
    for (const auto& entry : o->entries)
      if (!is_flat(entry.second)) return false;
    return true;
  }
  return false;
}

template <class T>
void detach(T& x, std::vector<Value>& out) {
  if constexpr (std::is_same_v<T, Value>) {
    if (is_flat(x)) return;
    if (holds_only_flat(x)) {
      x.variant().template emplace<0>();  // its items release themselves, one level down
    } else {
      out.push_back(std::move(x));  // leaves None behind
    }
  } else if constexpr (kValueFree<T>) {
  } else if constexpr (IsBox<T>::value) {
    if (!x.empty()) detach(*x, out);
  } else if constexpr (IsVector<T>::value) {
    if constexpr (!kValueFree<typename T::value_type>) detach_each(x, out);
  } else if constexpr (IsOptional<T>::value) {
    if (x) detach(*x, out);
  } else if constexpr (IsMap<T>::value) {
    for (auto& entry : x) detach(entry.second, out);
  } else if constexpr (IsTuple<T>::value) {
    std::apply([&](auto&... member) { (detach(member, out), ...); }, x);
  } else if constexpr (describe::Union<T>) {
    if (!x.valueless_by_exception())
      std::visit([&](auto& alternative) { detach(alternative, out); }, describe::as_variant(x));
  } else if constexpr (describe::Described<T>) {
    describe::for_each_field(x, [&](std::string_view, auto& member) { detach(member, out); });
  } else {
    static_assert(sizeof(T) == 0, "a type reachable from Value has no field table");
  }
}

void detach_children(Value& v, std::vector<Value>& out) {
  std::visit([&](auto& payload) { detach(payload, out); }, v.variant());
}

thread_local std::vector<Value>* t_release = nullptr;

// ---- Copy
// ----------------------------------------------------------------------------------------
//
// Copying a value builds the copy's payload in place; every value nested in it is first made None
// and queued with its source, then filled in the same way, one at a time. The queued destinations
// never move: containers are copy-constructed at their final size and boxes allocate their content
// once.

struct CopyJob {
  const Value* from;
  Value* to;
};

thread_local std::vector<CopyJob>* t_copy_jobs = nullptr;

void copy_payload(const Value& from, Value& to) {
  boost::mp11::mp_with_index<Value::kVariantCount>(
      from.index(), [&](auto i) { to.variant().template emplace<i>(std::get<i>(from.variant())); });
}

}  // namespace

Value::Value() noexcept = default;
Value::Value(None) : Variant(std::in_place_type<None>) {}
Value::Value(Null) : Variant(std::in_place_type<Null>) {}
Value::Value(std::in_place_type_t<bool>, bool b) : Variant(std::in_place_type<bool>, b) {}
Value::Value(Number n) : Variant(std::in_place_type<Number>, std::move(n)) {}
Value::Value(Strand s) : Variant(std::in_place_type<Strand>, std::move(s)) {}
Value::Value(Duration d) : Variant(std::in_place_type<Duration>, std::move(d)) {}
Value::Value(Datetime d) : Variant(std::in_place_type<Datetime>, std::move(d)) {}
Value::Value(Uuid u) : Variant(std::in_place_type<Uuid>, std::move(u)) {}
Value::Value(Array a) : Variant(std::in_place_type<Array>, std::move(a)) {}
Value::Value(Object o) : Variant(std::in_place_type<Object>, std::move(o)) {}
Value::Value(Geometry g) : Variant(std::in_place_type<Geometry>, std::move(g)) {}
Value::Value(Bytes b) : Variant(std::in_place_type<Bytes>, std::move(b)) {}
Value::Value(Thing t) : Variant(std::in_place_type<Thing>, std::move(t)) {}
Value::Value(Param p) : Variant(std::in_place_type<Param>, std::move(p)) {}
Value::Value(Idiom i) : Variant(std::in_place_type<Idiom>, std::move(i)) {}
Value::Value(Table t) : Variant(std::in_place_type<Table>, std::move(t)) {}
Value::Value(Mock m) : Variant(std::in_place_type<Mock>, std::move(m)) {}
Value::Value(Regex r) : Variant(std::in_place_type<Regex>, std::move(r)) {}
Value::Value(Constant c) : Variant(std::in_place_type<Constant>, std::move(c)) {}
Value::Value(Query q) : Variant(std::in_place_type<Query>, std::move(q)) {}
Value::Value(Cast c) : Variant(std::in_place_type<Box<Cast>>, std::move(c)) {}
Value::Value(Block b) : Variant(std::in_place_type<Box<Block>>, std::move(b)) {}
Value::Value(Range r) : Variant(std::in_place_type<Box<Range>>, std::move(r)) {}
Value::Value(Edges e) : Variant(std::in_place_type<Box<Edges>>, std::move(e)) {}
Value::Value(Future f) : Variant(std::in_place_type<Box<Future>>, std::move(f)) {}
Value::Value(Function f) : Variant(std::in_place_type<Box<Function>>, std::move(f)) {}
Value::Value(Subquery s) : Variant(std::in_place_type<Box<Subquery>>, std::move(s)) {}
Value::Value(Expression e) : Variant(std::in_place_type<Box<Expression>>, std::move(e)) {}
Value::Value(Model m) : Variant(std::in_place_type<Box<Model>>, std::move(m)) {}

Value::Value(const Value& other) : Variant() {
  if (other.valueless_by_exception()) return;
  if (is_flat(other)) {
    copy_payload(other, *this);
    return;
  }
  if (t_copy_jobs != nullptr) {
    t_copy_jobs->push_back({&other, this});
    return;
  }
  std::vector<CopyJob> jobs;
  t_copy_jobs = &jobs;
  try {
    copy_payload(other, *this);
    while (!jobs.empty()) {
      CopyJob job = jobs.back();
      jobs.pop_back();
      copy_payload(*job.from, *job.to);
    }
  } catch (...) {
    t_copy_jobs = nullptr;
    throw;
  }
  t_copy_jobs = nullptr;
}

Value::Value(Value&& other) noexcept : Variant(std::move(other.variant())) {
  other.variant().emplace<0>();
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

// Taking the source out first keeps `v = std::move(child_of_v)` sound. The old payload leaves
// through `old`, whose destructor releases it without recursion. Built from the move constructor
// alone: the variant's own swap or assignment would compile a case for every pair of alternatives.
Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  // A flat value holds no value, so `other` is no part of it: it is released in place and `other`
  // moved in, one move where the general case takes three.
  if (is_flat(*this)) {
    std::destroy_at(this);
    std::construct_at(this, std::move(other));
    return *this;
  }
  {
    Value taken(std::move(other));
    Value old(std::move(*this));
    std::destroy_at(this);  // a None: nothing to release
    std::construct_at(this, std::move(taken));
  }
  return *this;
}

Value::~Value() {
  // The base releases the payload; its items, being flat, release themselves.
  if (is_flat(*this) || holds_only_flat(*this)) return;
  // The list of parts yet to release grows as it goes; a destructor may not be refused.
  const rt::WithoutRefusal releasing;
  if (t_release != nullptr) {
    detach_children(*this, *t_release);
    return;
  }
  std::vector<Value> pending;
  t_release = &pending;
  detach_children(*this, pending);
  while (!pending.empty()) {
    Value next = std::move(pending.back());
    pending.pop_back();
    // `next` is destroyed here; its own nested values go onto `pending` first.
  }
  t_release = nullptr;
}

}  // namespace tolvane::sql
