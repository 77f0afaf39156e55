// The ORDER BY comparison of two values along a path, and the text orders it offers.
//
// value_compare_at_path walks `path` through both values at once: objects by a Field step (the
// value that has the field goes after the one that has not; neither has it: equal), arrays by
// All (element by element with the rest of the path, then the longer array last), First, Last
// and Index (the value that has the element goes after the one that has not), and any other step
// applied element by element with the step itself kept. Objects meeting any other step are
// unordered; in every other case the walk stops and the values reached are compared: two texts
// in the order the flags choose, anything else by value_partial_cmp. It walks with an explicit
// stack, so deeply nested arrays never exhaust the call stack.
//
// The text orders:
// - lexical (collate): the folded forms (ASCII letters lower-cased, other letters and digits
//   replaced by their ASCII transliteration when they have one, combining accents U+0300..U+036F
//   dropped) compared character by character; at the first difference a character that is no
//   letter or digit goes first, else the lower code point. Equal folded forms: byte order of the
//   texts themselves.
// - natural (numeric): the texts walked together; runs of ASCII digits compare as numbers (the
//   longer run is greater, so "a01" goes after "a1"), other characters by code point.
// - natural lexical (both): the natural walk over the folded forms with the lexical rule for
//   characters that differ, and byte order of the texts when the folded forms are equal.
//
// None of these fails or changes its operands; any thread.
#pragma once

#include <compare>
#include <span>
#include <string_view>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

std::partial_ordering value_compare_at_path(const Value& a, const Value& b, std::span<const Part> path,
                                            bool collate, bool numeric);

// The part of `v` that value_compare_at_path reads along `path`: compared along `path` with any
// value (or with the part another value gives), it orders as `v` itself does, so that a sort may
// keep its keys beside rows it holds in another form. Objects keep the one field a Field step
// names (none for another step), arrays their elements as the step reads them (every one with the
// rest of the path for All or any other step, the element picked for First, Last or Index, the
// others before it as NONE), and what the walk compares whole stays whole; so does everything
// nested past a fixed depth, which bounds the walk's recursion.
Value value_compare_key_at_path(const Value& v, std::span<const Part> path);

std::strong_ordering text_lexical_cmp(std::string_view a, std::string_view b);
std::strong_ordering text_natural_cmp(std::string_view a, std::string_view b);
std::strong_ordering text_natural_lexical_cmp(std::string_view a, std::string_view b);

}  // namespace tolvane::sql
