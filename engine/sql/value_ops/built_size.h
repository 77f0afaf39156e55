// The bound on values the engine builds from other values (a text joined to a text, a list or an
// object made of lists and objects, the result of a built-in): a result past 1 MiB is refused
// before, or as soon as, it is built, so that a value that doubles itself ends in an error rather
// than in exhausted memory. The size counts the bytes of every text, byte string and object key,
// and eight for every other value, list element and object entry; it is an estimate of the memory
// held, not of any text form.
//
// The walk is flat (a stack of its own, no recursion) and stops as soon as the bound is passed, so
// measuring costs no more than the bound, however large or deep the value.
// Threads: plain functions over the caller's value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sql/value/value.h"

namespace tolvane::sql {

// The largest text, list or object an operation builds: 1 MiB (the text built-ins' bound too).
inline constexpr std::uint64_t kBuiltValueLimit = std::uint64_t{1} << 20;

// The size of `v` as described above, or `limit + 1` once it passes `limit`.
inline std::uint64_t built_size_up_to(const Value& v, std::uint64_t limit = kBuiltValueLimit) {
  constexpr std::uint64_t kSlot = 8;
  std::uint64_t total = 0;
  std::vector<const Value*> pending{&v};
  while (!pending.empty()) {
    const Value* next = pending.back();
    pending.pop_back();
    const auto& x = next->variant();
    if (const auto* s = std::get_if<Strand>(&x)) {
      total += s->value.size();
    } else if (const auto* b = std::get_if<Bytes>(&x)) {
      total += b->bytes.size();
    } else if (const auto* a = std::get_if<Array>(&x)) {
      total += kSlot * a->values.size();
      if (total > limit) return limit + 1;  // before the elements are queued
      for (const Value& e : a->values) pending.push_back(&e);
    } else if (const auto* o = std::get_if<Object>(&x)) {
      for (const auto& [key, e] : o->entries) {
        total += kSlot + key.size();
        if (total > limit) return limit + 1;
        pending.push_back(&e);
      }
    } else {
      total += kSlot;
    }
    if (total > limit) return limit + 1;
  }
  return total;
}

inline bool built_size_exceeds(const Value& v, std::uint64_t limit = kBuiltValueLimit) {
  return built_size_up_to(v, limit) > limit;
}

// For a list or object built one part at a time: adds the size of one more element (with its
// `key_bytes`, for an object entry) to `used`; false once the total has passed `limit`.
inline bool built_size_add(std::uint64_t& used, const Value& element, std::size_t key_bytes = 0,
                           std::uint64_t limit = kBuiltValueLimit) {
  used += 8 + key_bytes;
  if (used > limit) return false;
  used += built_size_up_to(element, limit - used);
  return used <= limit;
}

}  // namespace tolvane::sql
