// HighlightState: what search highlighting knows about one field of one record before it renders:
// the texts to put around each highlighted term, the values found at the highlighted path, and
// the term occurrences the index found, per text. Texts are numbered in the order
// value_collect_texts lists them, field after field; occurrences are character ranges.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/sql/ast/idiom_base.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

struct TermOffset {
  std::uint32_t index = 0;  // the text's number
  std::uint32_t start = 0;  // characters, end exclusive
  std::uint32_t end = 0;
  bool operator==(const TermOffset&) const = default;
};

struct HighlightState {
  // Keyed by a per-map random seed: nothing may depend on the order of texts in the map.
  struct SeededHash {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    std::size_t operator()(std::uint32_t key) const;
  };
  using Occurrences = std::map<std::uint32_t, std::uint32_t>;  // start -> end, by start

  std::u32string prefix;
  std::u32string suffix;
  std::vector<std::pair<sql::Idiom, sql::Value>> fields;
  std::unordered_map<std::uint32_t, Occurrences, SeededHash> offsets;
};

// The prefix and suffix are the values' raw texts (a string as it is, anything else as shown);
// the fields are every place `path` reaches in `document`.
HighlightState highlight_state_new(sql::Value prefix, sql::Value suffix, const sql::Idiom& path,
                                   const sql::Value& document);

// Files each occurrence under its text; two that start at the same character merge into the
// longer one.
void highlight_add_offsets(HighlightState& state, std::vector<TermOffset> list);

// Appends the texts of `value` in the order highlighting numbers them: a string, a number's text
// form, "true" or "false"; arrays element by element, objects value by value in key order; every
// other kind adds nothing. Nesting does not consume the caller's stack.
void value_collect_texts(sql::Value value, std::vector<std::string>& out);

}  // namespace tolvane::idx
