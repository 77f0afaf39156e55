#include "engine/sql/value/id_gen.h"

#include <array>
#include <cstdint>
#include <string>

#include "engine/sql/text/display.h"
#include "engine/sql/value/ulid.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/util/random.h"

namespace tolvane::sql {

namespace {

// The characters of a random id, each uniform over the alphabet: bytes of the operating system's
// randomness at or above the largest multiple of the alphabet's size are skipped, and the bytes are
// drawn a batch at a time, so that an id costs one call to the random source, not one per character.
std::string random_id_text() {
  constexpr std::size_t kBase = kRandomIdAlphabet.size();
  constexpr unsigned kLimit = 256 - 256 % kBase;
  std::array<std::uint8_t, kRandomIdLength + 12> pool;
  std::size_t used = pool.size();
  std::string out;
  out.reserve(kRandomIdLength);
  while (out.size() < kRandomIdLength) {
    if (used == pool.size()) {
      util::random_fill(pool);
      used = 0;
    }
    const std::uint8_t b = pool[used++];
    if (b < kLimit) out.push_back(kRandomIdAlphabet[b % kBase]);
  }
  return out;
}

}  // namespace

Id id_rand() { return Id(random_id_text()); }

Id id_uuid() { return Id(uuid_text(uuid_v7())); }

Id id_ulid() { return Id(ulid_new()); }

Thing thing_rand(std::string_view tb) { return Thing{std::string(tb), id_rand()}; }

Id id_from_number(const Number& n) {
  switch (n.index()) {
    case 0:
      return Id(std::get<0>(n));
    case 1: {
      // the value text of a float without its "f" suffix (infinities and NaN carry none)
      std::string text = display(Value(n));
      if (!text.empty() && text.back() == 'f') text.pop_back();
      return Id(std::move(text));
    }
    default:
      return Id(std::get<2>(n).to_string());
  }
}

Thing thing_from_texts(std::string_view tb, std::string_view id) {
  return Thing{std::string(tb), Id(std::string(id))};
}

Thing thing_from_table_id(std::string_view tb, Id id) { return Thing{std::string(tb), std::move(id)}; }

std::string random_code() { return util::random_string(kRandomCodeLength, kRandomCodeAlphabet); }

}  // namespace tolvane::sql
