// The stretches of a plain or unique index's entry keys that hold every entry whose first column
// value meets a condition, read where the key order is not the values' order.
//
// Keys keep the bytes of the ordered value encoding, so some values sort apart from their equals:
//   numbers   each kind (Int, Float, Decimal) has its own part of the index, and 1, 1.0 and 1dec
//             are three keys; a Decimal sorts by its text ("10" before "9")
//   datetimes sort by their text, whose fraction has 0, 3, 6 or 9 digits (".5Z" before "Z") and
//             whose years outside 0..9999 carry a sign ("+10000" and "-0001" before "0000")
// An equality reads the key of every number kind that can hold an equal value; a range reads each
// number kind's stretch that can hold a match, the whole Decimal part, and for datetimes from the
// start of the lower bound's second to the end of the upper bound's (and the signed years when the
// range reaches them). A segment marked `filtered` may hold entries outside the condition: its
// reader keeps only the entries whose value meets it (`entry_value_meets`).
//
// A list, an object or a record id holding a number is equal to the ones holding an equal number
// of another kind in its place, and a shape with a zero coordinate to the one with -0.0 there: its
// equals lie among the keys that begin with its encoding up to that part, then go on with the key
// of a number equal to it, or of either zero (read and filtered). Stored keys stay as written. Values of any other kind sort as they compare within their kind, and their
// segments are the plain key ranges. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/index_iterator.h"
#include "engine/key/kv.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

// The entry keys [lower, upper).
struct EntrySegment {
  kvs::Key lower;
  kvs::Key upper;
  bool filtered = false;
  bool operator==(const EntrySegment&) const = default;
};

// The condition a segment's entries are tested against: a range, or (both ends inclusive and the
// same value) an equality.
struct EntryCondition {
  RangeBound from;
  RangeBound to;
  bool operator==(const EntryCondition&) const = default;
};

// Whether the index has entries of `v` under other keys than its own: a number or a datetime.
bool value_keys_scattered(const sql::Value& v);
// Whether the entries equal to `v` may lie under other keys than its own: a number or a
// datetime, or a value holding a number at any depth ([1, 2] and [1.0, 2], t:[1] and t:[1dec],
// (0.0, 1.0) and (-0.0, 1.0) are equal), or a text, uuid or record id, which a stored regular
// expression equals when it matches it.
bool equal_keys_scattered(const sql::Value& v);
// Whether `v` is a number, or a list, object or record id holding one at any depth, or a shape
// with a zero coordinate (or holds one).
bool holds_number(const sql::Value& v);

// The segments of the entries equal to `v`, in key order; for a text, uuid or record id, last,
// every stored regular expression, unfiltered.
Result<std::vector<EntrySegment>> equal_segments(const IndexPlace& at, const sql::Value& v);
// The segments of the entries of any number of columns whose first column value equals `v`: for a
// text, uuid or record id also every stored regular expression, for a regular expression every
// stored text, uuid and record id (unfiltered).
Result<std::vector<EntrySegment>> first_column_equal_segments(const IndexPlace& at, const sql::Value& v);
// The segments of the entries between `from` and `to` (NONE: open), in key order. An open lower
// end starts at the index's first entry, so the NONE and NULL entries are among them.
Result<std::vector<EntrySegment>> range_segments(const IndexPlace& at, const RangeBound& from, const RangeBound& to);

// Whether `v` meets the condition, by the values' own comparison.
bool value_meets(const sql::Value& v, const EntryCondition& cond);
// The length of the head all entry keys of index `at` share.
Result<std::size_t> entry_head_size(const IndexPlace& at);
// The same test for the first column value read back from an entry key (`head_size` from
// entry_head_size); a key that does not decode fails.
Result<bool> entry_value_meets(std::size_t head_size, kvs::KeyRef key, const EntryCondition& cond);
// The column values of an entry key.
Result<std::vector<sql::Value>> entry_key_values(std::size_t head_size, kvs::KeyRef key);

}  // namespace tolvane::idx
