// ViewExtremes: the ordered entries a grouped view keeps for each of its math::min, math::max,
// time::min and time::max fields, one per source record that contributes to the field, so that when
// the record holding a group's extreme leaves, the next one is read from the group's own entries
// instead of from every record of the source tables.
//
// Each entry lives under a reserved index of the view table (its name begins with the byte 0xFF,
// which no name in UTF-8 holds), so the view's rebuild and removal, which clear the view table's
// whole key space, clear the entries too:
//
//   I(view, 0xFF "vx" md5 of the field) · u32 length of G · G · order bytes · source record key
//
// with G the group key's stored bytes. The group's own key (the part before the order bytes) is
// its mark, set when the group record is made: only a marked group holds an entry for each of its
// contributions; one made before the entries were kept has none. The order bytes put the extreme first: a number's binary64
// in total order (-0.0 as 0.0), a datetime's seconds and nanoseconds, anything else its ordered key
// encoding, each behind a kind byte, every byte inverted for a maximum. The entry's value is the
// contributed value in the stored codec. Numbers whose binary64 is equal may still differ (an Int
// past 2^53, a Decimal, 1 against 1.0): extreme_run hands back the whole first run of equal order
// bytes, in the records' key order, for the aggregate itself to fold as it folds a fresh query.
#pragma once

#include <string>
#include <string_view>

#include "engine/err/result.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/value/value.h"

namespace tolvane::doc {

struct ViewExtremeField {
  std::string_view ns, db, view;
  // The field's path text, as the view's hidden counters name it (borrowed: it must outlive the uses).
  std::string_view field;
  bool largest = false;  // math::max / time::max
  // The reserved index name of the field's entries when the caller has it already, else empty.
  std::string_view index;
};

// The reserved index name of the entries of a field whose path text has `md5_hex` as its md5.
std::string view_extremes_index(std::string_view md5_hex);

// Marks the group as holding all its entries (its first record joins it), or no longer (its last
// one leaves); whether it is marked.
Result<void> view_extremes_mark(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group);
Result<void> view_extremes_unmark(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group);
Result<bool> view_extremes_kept(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group);

// Records `value` as the contribution of `source` to the field in the group `group`.
Result<void> view_extreme_put(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group,
                              const sql::Thing& source, const sql::Value& value);
// Takes that contribution away again (nothing when there is none).
Result<void> view_extreme_remove(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group,
                                 const sql::Thing& source, const sql::Value& value);
// The contributions that share the group's extreme order bytes, in the records' key order; empty
// when the group holds none. `from` is the extreme just taken away: nothing left lies before it,
// so the read starts at it and never walks the deleted entries before it.
Result<sql::Array> view_extreme_run(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group,
                                    const sql::Value& from);

// The same through the group's own key (view_extreme_group: the mark, and the head of each of
// the group's entries), for a caller that writes many entries of one group.
Result<kvs::Key> view_extreme_group(const ViewExtremeField& f, const sql::Array& group);
Result<void> view_extreme_put_in(kvs::Transaction& tx, kvs::KeyRef group, const ViewExtremeField& f,
                                 const sql::Thing& source, const sql::Value& value);
Result<void> view_extreme_remove_in(kvs::Transaction& tx, kvs::KeyRef group, const ViewExtremeField& f,
                                    const sql::Thing& source, const sql::Value& value);
Result<sql::Array> view_extreme_run_in(kvs::Transaction& tx, kvs::KeyRef group, const ViewExtremeField& f,
                                       const sql::Value& from);
// Whether `a` lies before `b` in the field's entries (the extreme first).
Result<bool> view_extreme_before(const ViewExtremeField& f, const sql::Value& a, const sql::Value& b);

}  // namespace tolvane::doc
