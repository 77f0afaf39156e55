// Choosing a value by a fixed word: an ordered table of (word, value) rows, tried one after the
// other on the same input. The first row whose word begins the input wins; its word is consumed
// and a copy of its value returned. When no row matches, the error is the last row's (a
// recoverable Plain at the input).
//
//   keyword_choice     letter case ignored, a whole word (word_no_case): "integer" is not the row
//                      "int", and a miss points at the word's start
//   exact_word_choice  byte for byte, a whole word
//   tag_choice         byte for byte, nothing after it examined (tag): for symbols such as "->"
//
// Rows are constants of the caller (a static array); the rules keep nothing.
#pragma once

#include <span>
#include <string_view>

#include "engine/syn/frame/outcome.h"
#include "engine/syn/lex/keyword.h"

namespace tolvane::syn {

template <class T>
struct ChoiceRow {
  std::string_view word;
  T value;
};

namespace detail {

template <class T, class Match>
Outcome<T> choose(Input in, std::span<const ChoiceRow<T>> rows, Match&& match) {
  for (const ChoiceRow<T>& row : rows) {
    const std::size_t n = match(in, row.word);
    if (n != kNoMatch) {
      Outcome<T> out(std::in_place, in.substr(n), row.value);
      return out;
    }
  }
  return plain(in);
}

}  // namespace detail

template <class T>
Outcome<T> keyword_choice(Input in, std::span<const ChoiceRow<T>> rows) {
  return detail::choose(in, rows, [](Input i, std::string_view w) {
    const std::size_t n = may_begin_no_case(i, w) ? no_case_prefix(i, w) : kNoMatch;
    return ends_word(i, n) ? n : kNoMatch;
  });
}

template <class T>
Outcome<T> exact_word_choice(Input in, std::span<const ChoiceRow<T>> rows) {
  return detail::choose(in, rows, [](Input i, std::string_view w) {
    return i.starts_with(w) && ends_word(i, w.size()) ? w.size() : kNoMatch;
  });
}

template <class T>
Outcome<T> tag_choice(Input in, std::span<const ChoiceRow<T>> rows) {
  return detail::choose(in, rows, [](Input i, std::string_view w) { return i.starts_with(w) ? w.size() : kNoMatch; });
}

}  // namespace tolvane::syn
