// Value: the engine's one dynamic value, a tagged union of 29 variants.
//
// The variant index (0 to 28) is part of the stored format, of the key format and of the hash, and
// it is the first criterion of ordering, so the order below is fixed:
//   0 None, 1 Null, 2 Bool, 3 Number, 4 Strand, 5 Duration, 6 Datetime, 7 Uuid, 8 Array, 9 Object,
//   10 Geometry, 11 Bytes, 12 Thing, 13 Param, 14 Idiom, 15 Table, 16 Mock, 17 Regex, 18 Cast,
//   19 Block, 20 Range, 21 Edges, 22 Future, 23 Constant, 24 Function, 25 Subquery, 26 Expression,
//   27 Query, 28 Model.
// The nine variants Cast, Block, Range, Edges, Future, Function, Subquery, Expression and Model
// keep their payload in a Box of their own, so that the common variants stay small; their types are
// only declared here (include the payload's own header to build or read one).
//
// Ownership: a Value owns its payload exclusively, down to the last nested value; copying copies
// all of it and destruction releases all of it. The one shared part is the compiled program of a
// Regex. Copying and destruction work with an explicit list of pending values instead of recursion,
// so a value nested to any depth is copied and released without exhausting the stack. A moved-from
// Value is None.
//
// Threads: a Value is owned by one holder at a time; several threads may read (and copy) the same
// value at once as long as nobody changes it.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/sql/ast/idiom_base.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/fwd.h"
#include "engine/sql/value/bytes.h"
#include "engine/sql/value/constant.h"
#include "engine/sql/value/datetime.h"
#include "engine/sql/value/detail/array.h"
#include "engine/sql/value/detail/object.h"
#include "engine/sql/value/detail/thing.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/geometry.h"
#include "engine/sql/value/mock.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/param.h"
#include "engine/sql/value/regex.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/value/table.h"
#include "engine/sql/value/uuid.h"
#include "engine/util/box.h"

namespace tolvane::sql {

namespace arms::value {
struct None {
  bool operator==(const None&) const = default;
};
struct Null {
  bool operator==(const Null&) const = default;
};
}  // namespace arms::value

using ValueVariant =
    std::variant<arms::value::None, arms::value::Null, bool, Number, Strand, Duration, Datetime,
                 Uuid, Array, Object, Geometry, Bytes, Thing, Param, Idiom, Table, Mock, Regex,
                 Box<Cast>, Box<Block>, Box<Range>, Box<Edges>, Box<Future>, Constant,
                 Box<Function>, Box<Subquery>, Box<Expression>, Query, Box<Model>>;

struct Value : ValueVariant {
  using None = arms::value::None;
  using Null = arms::value::Null;
  using Variant = ValueVariant;
  static constexpr std::size_t kVariantCount = 29;

  // The constructors are defined out of line on purpose: any constructor compiled in a file would
  // make it instantiate the destructor of every alternative, which needs the nine boxed payload
  // types complete. Each converting constructor is implicit and takes its payload by value.
  Value() noexcept;
  Value(None);
  Value(Null);
  template <class B>
  requires std::same_as<B, bool>  // no conversions to bool: Value(1) is a Number
  Value(B b) : Value(std::in_place_type<bool>, b) {}
  Value(Number n);
  Value(Strand s);
  Value(Duration d);
  Value(Datetime d);
  Value(Uuid u);
  Value(Array a);
  Value(Object o);
  Value(Geometry g);
  Value(Bytes b);
  Value(Thing t);
  Value(Param p);
  Value(Idiom i);
  Value(Table t);
  Value(Mock m);
  Value(Regex r);
  Value(Cast c);
  Value(Block b);
  Value(Range r);
  Value(Edges e);
  Value(Future f);
  Value(Constant c);
  Value(Function f);
  Value(Subquery s);
  Value(Expression e);
  Value(Query q);
  Value(Model m);
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  // The variant itself, for std::visit and friends. Changing the alternative through it (emplace,
  // assignment) instantiates every alternative: do that where the boxed payloads are complete, or
  // assign a new Value instead.
  const Variant& variant() const { return *this; }
  Variant& variant() { return *this; }

  // Structural equality (value_eq, engine/sql/value_ops/compare.h): the same variant, then the
  // payloads (numbers across kinds, a Regex by its pattern text, geometry coordinates as floats).
  // It walks nested values without recursion.
  bool operator==(const Value& other) const;

  // Whether the value is a constant: a literal, or an array, object, operator expression or
  // built-in call made only of constants (engine/sql/value/value_static.cpp). Whether evaluating it may
  // write is value_writeable (engine/sql/ast/writeable.h).
  bool is_static() const;

  // ---- small operations (engine/sql/value_ops/value_utils.cpp) ----

  // Whether the value counts as true in a condition: NONE, NULL, bytes and every unevaluated kind
  // never; a text unless empty or "false" in any ASCII case; numbers, durations unless zero; a
  // datetime after the first second of 1970; arrays and objects unless empty; uuids, geometries
  // and record ids always.
  bool is_truthy() const;
  // The text without the quoting of the display: a string's own text, a datetime's RFC 3339 text,
  // a uuid's hyphenated text, any other value its display text.
  std::string as_raw_string() const;
  // The field path a value names (an output field's name): a text, datetime, parameter or
  // function names one field; an idiom is simplified; anything else is named by its display text.
  Idiom to_idiom() const;

 private:
  Value(std::in_place_type_t<bool>, bool b);
};

static_assert(std::variant_size_v<ValueVariant> == Value::kVariantCount);
// Asked here, while the statements a Subquery holds are not yet complete: asked first where they
// are, GCC weighs Value's conversion through Subquery's variant, which asks this again and fails.
static_assert(std::is_constructible_v<Value, Value&>);

}  // namespace tolvane::sql
