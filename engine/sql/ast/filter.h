// Filter: an analyzer filter, in this fixed order: Ascii, EdgeNgram (min, max), Lowercase,
// Ngram (min, max), Snowball (a language), Uppercase. Language: the 17 stemming languages.
#pragma once

#include <cstdint>
#include <variant>

#include "engine/sql/arm.h"

namespace tolvane::sql {

enum class Language : std::uint8_t {
  Arabic,
  Danish,
  Dutch,
  English,
  French,
  German,
  Greek,
  Hungarian,
  Italian,
  Norwegian,
  Portuguese,
  Romanian,
  Russian,
  Spanish,
  Swedish,
  Tamil,
  Turkish,
};

namespace arms::filter {
TOLVANE_UNIT(Ascii);
struct EdgeNgram {
  std::uint16_t min = 0;
  std::uint16_t max = 0;
  bool operator==(const EdgeNgram&) const = default;
};
TOLVANE_UNIT(Lowercase);
struct Ngram {
  std::uint16_t min = 0;
  std::uint16_t max = 0;
  bool operator==(const Ngram&) const = default;
};
struct Snowball {
  Language language = Language::Arabic;
  bool operator==(const Snowball&) const = default;
};
TOLVANE_UNIT(Uppercase);
}  // namespace arms::filter

struct Filter : std::variant<arms::filter::Ascii, arms::filter::EdgeNgram, arms::filter::Lowercase,
                             arms::filter::Ngram, arms::filter::Snowball, arms::filter::Uppercase> {
  using Ascii = arms::filter::Ascii;
  using EdgeNgram = arms::filter::EdgeNgram;
  using Lowercase = arms::filter::Lowercase;
  using Ngram = arms::filter::Ngram;
  using Snowball = arms::filter::Snowball;
  using Uppercase = arms::filter::Uppercase;
  using variant::variant;
  bool operator==(const Filter&) const = default;
};

}  // namespace tolvane::sql
