// Test helper: random names for tables, record ids and object keys, drawn from the characters the
// text writers escape or choose a form for (backslashes, quotes, backticks, angle brackets, control
// characters, other scripts) and those around them, record ids of every literal kind, and uuids
// of every version.
//
// Seeded: the same seed draws the same names. The round-trip property tests that use it take
// their seeds from index_property_seeds (testing/random_index_values.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "engine/sql/value/thing.h"
#include "engine/sql/value/uuid.h"

namespace tolvane::test {

class RandomRecordNames {
 public:
  explicit RandomRecordNames(std::uint64_t seed) : rng_(seed) {}

  // Up to `most_pieces` pieces, the empty name too.
  std::string name(std::size_t most_pieces = 6) {
    static constexpr std::string_view kPieces[] = {
        "a", "Z", "q_", "0", "7", "_", " ", "-", "+", ".", ":", ",", ";", "$", "/", "\\", "\\\\", "`", "'", "\"",
        "\u27e8", "\u27e9", "\\\u27e9", "\n", "\t", "\r", "\x01", "\x1f", "\x7f", "\u00e9", "\U0001F600", "{", "}",
        "[", "]", "(", ")", "<", ">", "..", "=", "rand()", "1e5", "NONE"};
    std::string out;
    for (std::size_t n = below(most_pieces + 1); n > 0; --n) out += kPieces[below(std::size(kPieces))];
    return out;
  }
  // An object key: any name.
  std::string key() { return name(); }
  // A uuid of any version: mostly one the language makes (1 to 8), often one it only holds (the
  // nil uuid, 0, 9 to f: from a cast of a text, say).
  sql::Uuid uuid() {
    sql::Uuid u;
    for (auto& byte : u.bytes) byte = static_cast<std::uint8_t>(rng_());
    if (below(8) == 0) return sql::Uuid{};
    const std::size_t version = below(2) == 0 ? 1 + below(8) : below(16);
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0f) | (version << 4));
    return u;
  }
  std::int64_t integer() { return static_cast<std::int64_t>(rng_()) >> below(64); }
  // A name, an integer, or a list or an object of up to two values drawn by `element`.
  template <class Element>
  sql::Id id(Element&& element) {
    switch (below(4)) {
      case 0: return sql::Id(integer());
      case 1: {
        sql::Array a;
        for (std::size_t n = below(3); n > 0; --n) a.values.push_back(element());
        return sql::Id(std::move(a));
      }
      case 2: {
        sql::Object o;
        for (std::size_t n = below(3); n > 0; --n) o.entries.insert_or_assign(key(), element());
        return sql::Id(std::move(o));
      }
      default: return sql::Id(name());
    }
  }

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::mt19937_64& rng() { return rng_; }

 private:
  std::mt19937_64 rng_;
};

}  // namespace tolvane::test
