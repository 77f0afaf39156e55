// ViewGroupsEmptied: what a DELETE of every record of a table does to the grouped views it feeds,
// found before anything is written, so that the delete can remove the groups whole instead of
// passing each record through the table-view step.
//
// Record by record, each source record that matches a view's WHERE leaves its group: the group's
// counter falls by one, and the record holding the last of it deletes the group record, its marks
// and its entries (table.cpp). When every record of the table leaves, a group whose counter is at
// most the number of records leaving it is deleted, whatever order they leave in; one that keeps
// some holds records the table never gave it (an import can write a view table) and is not.
//
// So the records are read once: each one's WHERE and group values computed as the view step
// computes them, the leavers of each group counted, and each group record read. The answer is the
// groups to delete when every group is emptied, and nullopt when some view is not one this proves
// that of; the delete then takes the ordinary road, which has had nothing done to it:
//
// - grouped, fed by this table alone, with a WHERE and GROUP BY of the record's own fields,
//   literals and operators that read nothing else (no call, parameter, subquery, link, MATCHES or
//   KNN), and fields that are the record's own fields or count, math::sum, math::mean, math::min,
//   math::max, time::min and time::max of them: then computing them before the deletes, or not at
//   all, sees what the record-by-record road sees and fails nowhere it would not;
// - every group counter a whole number (or absent, or at most 1), and no WHERE or GROUP BY that
//   fails on a record;
// - groups few enough to hold: what is learnt of them is counted as it grows, and past an eighth
//   of the statement's budget the delete takes the ordinary road, which holds a group only while
//   it changes it.
//
// The caller proves the rest: that the view tables themselves run nothing per record.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/kvs/definition_handles.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/table.h"

namespace tolvane::doc {

struct ViewGroupsEmptied {
  // What one group loses: its record, and the heads of the marks and entries its min and max
  // fields keep (view_extremes.h), each removed with what follows it. Every road that writes a
  // group's marks or entries writes its record in the same transaction (table.cpp, the view's
  // rebuild and removal), so the record guards them: they go as ranges (kvs/transaction.h).
  struct Group {
    kvs::Key record;
    bool stands = false;  // the record is there (else only its marks and entries may be)
    std::vector<kvs::Key> extremes;
  };
  std::vector<Group> groups;
};

// The groups that deleting every record of `tb` (in `ns`, `db`) empties, in the views `views` fed
// by it; nullopt where some view is not proven emptied (see above). Reads through the frame's
// transaction and writes nothing there but what it meets held (kvs/held_writes.h).
Result<std::optional<ViewGroupsEmptied>> view_groups_emptied(const dbs::Frame& frame, std::string_view ns,
                                                             std::string_view db, std::string_view tb,
                                                             const kvs::SharedDefs<sql::DefineTableStatement>& views);

// Deletes the groups, after the source records are gone.
Result<void> delete_view_groups(kvs::Transaction& tx, const ViewGroupsEmptied& emptied);

}  // namespace tolvane::doc
