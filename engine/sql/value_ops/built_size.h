// The size of a value as a walk over it counts it: the bytes of every text, byte string, object
// key, record id's table and text key, table and parameter name and regular expression, sixteen
// for every point of a geometry, and eight for every value besides (its place in its list or
// object; the elements of a record id's list or object key are values like any other). It
// estimates the memory a value holds, not any text form of it: a guess of a reply's size. (The
// value budget once measured values by it; a statement's memory account measures them now,
// engine/cnf/value_budget.h.)
//
// The walk is flat (a stack of its own, no recursion into lists and objects) and stops as soon as
// the limit is passed, so measuring costs no more than the limit, however large or deep the value.
// Threads: plain functions over the caller's value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sql/value/value.h"

namespace tolvane::sql {

// What every value counts besides its payload.
inline constexpr std::uint64_t kValueSlotBytes = 8;

// The size of `v` as described above, or `limit + 1` once it passes `limit`.
std::uint64_t built_size_up_to(const Value& v, std::uint64_t limit);

inline bool built_size_exceeds(const Value& v, std::uint64_t limit) { return built_size_up_to(v, limit) > limit; }

// The memory a value holds by the same walk, counting each value's own place (sizeof(Value)) and
// each object entry's key in place, where the walk above counts a reply's share: a record of many
// small values takes far more in memory than its stored form. `limit + 1` once past `limit`.
std::uint64_t held_size_up_to(const Value& v, std::uint64_t limit);

inline bool held_size_exceeds(const Value& v, std::uint64_t limit) { return held_size_up_to(v, limit) > limit; }

// For a list or object built one part at a time: adds the size of one more element (with its
// `key_bytes`, for an object entry) to `used`; false once the total has passed `limit`.
inline bool built_size_add(std::uint64_t& used, const Value& element, std::size_t key_bytes, std::uint64_t limit) {
  used += key_bytes;
  if (used > limit) return false;
  used += built_size_up_to(element, limit - used);
  return used <= limit;
}

}  // namespace tolvane::sql
