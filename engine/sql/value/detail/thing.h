// Thing: a record id {tb, id}; Id: the id part; Gen: a request to generate the id.
#pragma once

// The definition only: Value holds it in place, so value.h includes this before Value is complete.
// Code that uses it includes engine/sql/value/thing.h (which is value.h).

#include <cstdint>
#include <string>
#include <variant>

#include "engine/sql/value/detail/array.h"
#include "engine/sql/value/detail/object.h"

namespace tolvane::sql {

enum class Gen : std::uint8_t { Rand, Ulid, Uuid };

// Id kinds, in order: Number (64-bit signed), String, Array, Object, Generate.
struct Id : std::variant<std::int64_t, std::string, Array, Object, Gen> {
  using variant::variant;
  bool operator==(const Id&) const = default;
};

// Two record ids are equal when the table names have the same bytes and the ids are of the same
// kind with equal contents (a Number 1 never equals a String "1"; two Generate ids of one kind are
// equal).
struct Thing {
  std::string tb;
  Id id;
  bool operator==(const Thing&) const = default;
};

}  // namespace tolvane::sql

