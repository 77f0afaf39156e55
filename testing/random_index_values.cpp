/*
 * Builds query text at random: literals, CREATE statements and conditions over the fields n, g, d,
 * s and m. records and condition both take their literals from of_field, so stored values and the
 * bounds compared with them come from the same small pools and often meet. Nothing is run here;
 * the caller gets plain text. index_property_seeds stands apart and picks the seeds for a property
 * test, with two environment variables to override its choice.
 */
#include "testing/random_index_values.h"

#include <array>
#include <cstdlib>

#include <fmt/format.h>

namespace tolvane::test {
namespace {

// text() puts these between single quotes without escaping, so an entry must not hold a quote or a
// backslash. Several are prefixes of others ("a" and "ab", "é" and "ée", "日" and "日本"), and some
// take more than one byte per character.
constexpr std::array<std::string_view, 12> kTexts{"a", "b", "ab", "z", "é", "ée", "ß", "Ä", "日本", "日", "Zebra", ""};

// An unset or empty variable gives the fallback. Text that does not start with a number gives 0,
// as strtoull does, not the fallback.
std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

}  // namespace

std::string RandomIndexValues::number() {
  // Whole numbers, halves and quarters around the small ones and 9/10 (whose decimal texts sort
  // the other way round), some negative, one past the floats' exact integers, and Ints and Floats
  // near the ends of the Int range (2^63), a Float among them equal to an Int.
  if (chance(3)) return chance(50) ? "9007199254740993" : "9007199254740992.0";
  if (chance(4)) return large();
  const unsigned whole = static_cast<unsigned>(below(11));  // 0 .. 10
  const unsigned quarter = chance(60) ? 0 : static_cast<unsigned>(below(4));
  const bool negative = chance(15);
  const std::string sign = negative ? "-" : "";
  // The same whole value is written as an Int, a Float or a decimal, the last with one to three
  // trailing zeros: 3, 3.0, 3dec, 3.00dec. A negative zero such as -0.0 can come up too.
  if (quarter == 0) {
    switch (below(4)) {
      case 0: return fmt::format("{}{}", sign, whole);
      case 1: return fmt::format("{}{}.0", sign, whole);
      case 2: return fmt::format("{}{}dec", sign, whole);
      default: return fmt::format("{}{}.{}dec", sign, whole, std::string(1 + below(3), '0'));
    }
  }
  // quarter is 1 to 3 here, and the "0" entry only keeps the index in step. With whole 7, quarter
  // 3 and a minus sign the results are -7.75, -7.75dec or -7.7500dec.
  const std::string_view fraction = std::array<std::string_view, 4>{"0", "25", "5", "75"}[quarter];
  switch (below(3)) {
    case 0: return fmt::format("{}{}.{}", sign, whole, fraction);
    case 1: return fmt::format("{}{}.{}dec", sign, whole, fraction);
    default: return fmt::format("{}{}.{}00dec", sign, whole, fraction);
  }
}

// The first two entries are the equal pair, an Int and a Float of 9.21e18. 9223372036854775807 is
// the largest Int, 9.223372036854775e18 is a Float just below 2^63, and 9.3e18 lies beyond the Int
// range, as its negative does at the other end.
std::string RandomIndexValues::large() {
  static constexpr std::array<std::string_view, 6> kLarge{"9210000000000000000", "9.21e18", "9.2e18",
                                                          "9223372036854775807", "9.3e18", "9.223372036854775e18"};
  return fmt::format("{}{}", chance(40) ? "-" : "", kLarge[below(kLarge.size())]);
}

std::string RandomIndexValues::datetime() {
  const unsigned second = static_cast<unsigned>(below(4));
  // At most 9 digits, which is nanosecond precision. Fractions "1" and "100" give the same instant
  // in different spellings.
  const std::size_t digits = below(10);
  std::string fraction;
  for (std::size_t i = 0; i < digits; ++i) {
    // Mostly zeros and ones, so that equal instants of different lengths are common.
    fraction.push_back(static_cast<char>('0' + (chance(60) ? 0 : below(chance(50) ? 2 : 10))));
  }
  return fmt::format("d'2024-05-01T10:00:0{}{}{}Z'", second, fraction.empty() ? "" : ".", fraction);
}

std::string RandomIndexValues::text() { return fmt::format("'{}'", kTexts[below(kTexts.size())]); }

std::string RandomIndexValues::array() {
  const std::size_t n = below(4);
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) {
    // The separator comes before the choice of element, so the early continue below still leaves a
    // well-formed list.
    if (i > 0) out += ", ";
    // Now and then an empty element, whose entry sorts before every bound.
    if (chance(12)) {
      out += chance(50) ? "NULL" : "NONE";
      continue;
    }
    out += chance(60) ? number() : (chance(50) ? text() : datetime());
  }
  return out + "]";
}

// Five spellings of just two values, so two draws are often equal in value but different in number
// kind.
std::string RandomIndexValues::small_number() {
  switch (below(5)) {
    case 0: return "1";
    case 1: return "1.0";
    case 2: return "1dec";
    case 3: return "2";
    default: return "2.0";
  }
}

std::string RandomIndexValues::holder() {
  // Few shapes with few numbers, so that equal lists and objects of other number kinds are common.
  switch (below(5)) {
    case 0: return fmt::format("[{}, {}]", small_number(), small_number());
    case 1: return fmt::format("[{}]", small_number());
    // Doubled braces are fmt's escape for a literal brace, so this gives { x: 1.0 }.
    case 2: return fmt::format("{{ x: {} }}", small_number());
    case 3: return fmt::format("{{ x: {}, y: {} }}", small_number(), chance(50) ? "'a'" : small_number());
    default: return fmt::format("['a', {}]", small_number());
  }
}

// One level deeper than holder(): a list of up to two elements, each usually a list or an object
// itself, such as [[1], { x: 2.0 }].
std::string RandomIndexValues::holders() {
  const std::size_t n = below(3);
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += fmt::format("{}{}", i > 0 ? ", " : "", chance(70) ? holder() : small_number());
  return out + "]";
}

std::string RandomIndexValues::mixed() {
  // Numbers have two of the eight cases, the first and the default.
  switch (below(8)) {
    case 0: return number();
    case 1: return datetime();
    case 2: return text();
    case 3: return array();
    case 4: return chance(50) ? "NULL" : "true";
    case 5: return holder();
    case 6: return holders();
    default: return number();
  }
}

std::string RandomIndexValues::of_field(std::string_view field) {
  if (field == "n") return number();
  if (field == "g") return large();
  if (field == "d") return datetime();
  if (field == "s") return text();
  // Any name other than the four above lands here, so m is the one field of records() that mixes
  // kinds and can hold lists and objects.
  return mixed();
}

std::string RandomIndexValues::records(std::string_view table, std::size_t count) {
  std::string out;
  for (std::size_t id = 1; id <= count; ++id) {
    std::string sets;
    for (std::string_view field : {"n", "g", "d", "s", "m"}) {
      // A skipped field is left out of the statement altogether, which differs from storing NULL
      // in it.
      if (chance(8)) continue;
      if (!sets.empty()) sets += ", ";
      sets += fmt::format("{} = {}", field, of_field(field));
    }
    // With every field skipped the SET keyword has to go too, as it would have nothing after it.
    // Ids run from 1 to count, so a second call for the same table repeats them.
    out += sets.empty() ? fmt::format("CREATE {}:{};\n", table, id) : fmt::format("CREATE {}:{} SET {};\n", table, id, sets);
  }
  return out;
}

// Conditions on m alone, with operands from the holder pools, so that whole lists and objects are
// compared both with m itself and with its elements. `element` draws anew at each call, so the two
// operands of CONTAINSANY may differ.
std::string RandomIndexValues::element_condition() {
  const auto element = [&] { return chance(70) ? holder() : small_number(); };
  switch (below(7)) {
    case 0: return fmt::format("m = {}", chance(50) ? holder() : holders());
    case 1: return fmt::format("m IN [{}, {}]", holder(), chance(50) ? holders() : holder());
    case 2: return fmt::format("m CONTAINS {}", element());
    case 3: return fmt::format("m CONTAINSANY [{}, {}]", element(), element());
    case 4: return fmt::format("m CONTAINSALL [{}]", element());
    case 5: return fmt::format("{} INSIDE m", element());
    default: return fmt::format("m INSIDE [{}, {}]", holder(), holders());
  }
}

std::string RandomIndexValues::condition() {
  if (chance(25)) return element_condition();
  static constexpr std::array<std::string_view, 5> kFields{"n", "g", "d", "s", "m"};
  const std::string_view field = kFields[below(kFields.size())];
  // Now and then a bound from another field's pool: a range across kinds.
  const auto literal = [&] { return of_field(chance(10) ? kFields[below(kFields.size())] : field); };
  static constexpr std::array<std::string_view, 5> kOps{"=", "<", "<=", ">", ">="};
  // Of the eight cases one is an IN list, two are ranges and five are a single comparison.
  switch (below(8)) {
    case 0: return fmt::format("{} IN [{}, {}]", field, literal(), literal());
    case 1:
    case 2: {
      const std::string_view low = chance(50) ? ">" : ">=";
      const std::string_view high = chance(50) ? "<" : "<=";
      // The two bounds are drawn independently and not put in order, so an empty range such as n >
      // 7 AND n <= 2 is a normal result.
      return fmt::format("{} {} {} AND {} {} {}", field, low, literal(), field, high, literal());
    }
    default: return fmt::format("{} {} {}", field, kOps[below(kOps.size())], literal());
  }
}

// A set TOLVANE_PROPERTY_SEED gives just that seed, or `first` when it is empty. Otherwise
// TOLVANE_PROPERTY_ROUNDS multiplies the rounds: first 100, rounds 3 and a factor of 2 give seeds
// 100 to 105, and a factor of 0 gives none.
std::vector<std::uint64_t> index_property_seeds(std::uint64_t first, std::size_t rounds) {
  if (std::getenv("TOLVANE_PROPERTY_SEED") != nullptr) return {env_number("TOLVANE_PROPERTY_SEED", first)};
  const std::size_t total = rounds * static_cast<std::size_t>(env_number("TOLVANE_PROPERTY_ROUNDS", 1));
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < total; ++i) out.push_back(first + i);
  return out;
}

}  // namespace tolvane::test
