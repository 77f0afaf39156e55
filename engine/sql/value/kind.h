// Kind: a type descriptor for casts, field types and function signatures. 20 kinds in this fixed
// order: Any, Null, Bool, Bytes, Datetime, Decimal, Duration, Float, Int, Number, Object, Point,
// String, Uuid (no payload), Record (table names), Geometry (geometry type names), Option (a kind),
// Either (kinds), Set and Array (a kind and an optional maximum size).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/sql/arm.h"
#include "engine/sql/value/table.h"
#include "engine/util/box.h"

namespace tolvane::sql {

struct Kind;

namespace arms::kind {
TOLVANE_UNIT(Any);
TOLVANE_UNIT(Null);
TOLVANE_UNIT(Bool);
TOLVANE_UNIT(Bytes);
TOLVANE_UNIT(Datetime);
TOLVANE_UNIT(Decimal);
TOLVANE_UNIT(Duration);
TOLVANE_UNIT(Float);
TOLVANE_UNIT(Int);
TOLVANE_UNIT(Number);
TOLVANE_UNIT(Object);
TOLVANE_UNIT(Point);
TOLVANE_UNIT(String);
TOLVANE_UNIT(Uuid);
struct Record {
  std::vector<::tolvane::sql::Table> tables;
  bool operator==(const Record&) const = default;
};
struct Geometry {
  std::vector<std::string> names;
  bool operator==(const Geometry&) const = default;
};
struct Option {
  Box<::tolvane::sql::Kind> kind;
  bool operator==(const Option&) const = default;
};
struct Either {
  std::vector<::tolvane::sql::Kind> kinds;
  bool operator==(const Either&) const = default;
};
struct Set {
  Box<::tolvane::sql::Kind> kind;
  std::optional<std::uint64_t> max;
  bool operator==(const Set&) const = default;
};
struct Array {
  Box<::tolvane::sql::Kind> kind;
  std::optional<std::uint64_t> max;
  bool operator==(const Array&) const = default;
};
}  // namespace arms::kind

struct Kind
    : std::variant<arms::kind::Any, arms::kind::Null, arms::kind::Bool, arms::kind::Bytes,
                   arms::kind::Datetime, arms::kind::Decimal, arms::kind::Duration,
                   arms::kind::Float, arms::kind::Int, arms::kind::Number, arms::kind::Object,
                   arms::kind::Point, arms::kind::String, arms::kind::Uuid, arms::kind::Record,
                   arms::kind::Geometry, arms::kind::Option, arms::kind::Either, arms::kind::Set,
                   arms::kind::Array> {
  using Any = arms::kind::Any;
  using Null = arms::kind::Null;
  using Bool = arms::kind::Bool;
  using Bytes = arms::kind::Bytes;
  using Datetime = arms::kind::Datetime;
  using Decimal = arms::kind::Decimal;
  using Duration = arms::kind::Duration;
  using Float = arms::kind::Float;
  using Int = arms::kind::Int;
  using Number = arms::kind::Number;
  using Object = arms::kind::Object;
  using Point = arms::kind::Point;
  using String = arms::kind::String;
  using Uuid = arms::kind::Uuid;
  using Record = arms::kind::Record;
  using Geometry = arms::kind::Geometry;
  using Option = arms::kind::Option;
  using Either = arms::kind::Either;
  using Set = arms::kind::Set;
  using Array = arms::kind::Array;

  using variant::variant;
  bool operator==(const Kind&) const = default;
};

}  // namespace tolvane::sql
