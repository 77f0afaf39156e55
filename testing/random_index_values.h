// Test helper: random records and conditions for index tests, as query text.
//
// Each record of `records` has five fields, each left out now and then (a missing field meets
// every ordering comparison):
//   n  a number written as Int, Float or Decimal (of any scale), drawn from a small pool so that
//      equal values of different kinds are common
//   g  an Int or Float near ±2^63, some of them equal
//   d  a datetime of a few seconds, with a fraction of 0 to 9 digits (trailing zeros included)
//   s  a short text, with non-ASCII letters
//   m  any of those, NULL, an array of them (some of its elements NONE or NULL), or a list or
//      object holding small numbers of mixed kinds ([1, 2.0], { x: 1dec }), or a list of those
// Numbers include those of `g` now and then. `condition` gives a comparison of one field with a
// literal of its own pool (or, now and then, of another field's): =, <, <=, >, >=, IN, or two
// bounds under AND; or one of `m` with lists and objects holding numbers: =, IN, CONTAINS,
// CONTAINSANY, CONTAINSALL or INSIDE (either way round).
//
// Seeded: the same seed gives the same text. The index property tests run a short budget in CI
// and a longer one with TOLVANE_PROPERTY_ROUNDS=<rounds> (default 1) in the environment;
// TOLVANE_PROPERTY_SEED=<seed> replays one seed. Each failure names its seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::test {

class RandomIndexValues {
 public:
  explicit RandomIndexValues(std::uint64_t seed) : rng_(seed) {}

  std::string number();
  // An Int or Float near ±2^63 (the pool of `g`).
  std::string large();
  std::string datetime();
  std::string text();
  std::string array();
  std::string mixed();
  // 1, 1.0, 1dec, 2 or 2.0.
  std::string small_number();
  // A short list or object holding small numbers; a list of a few of those or numbers.
  std::string holder();
  std::string holders();
  // A literal of the pool of field `field` ("n", "g", "d", "s" or "m").
  std::string of_field(std::string_view field);

  // `count` CREATE statements for table `table`, ids 1..count.
  std::string records(std::string_view table, std::size_t count);
  // A condition on one of the fields n, g, d, s and m.
  std::string condition();
  // A condition of `m` with lists and objects holding numbers as values or elements.
  std::string element_condition();

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  std::mt19937_64 rng_;
};

// The seeds a property test runs: TOLVANE_PROPERTY_SEED alone when set, else `rounds`
// seeds from `first` times TOLVANE_PROPERTY_ROUNDS.
std::vector<std::uint64_t> index_property_seeds(std::uint64_t first, std::size_t rounds);

}  // namespace tolvane::test
