// The record that holds a unique index entry equal to a new value list under another key than the
// list's own, by the equality of "=": a number equals the numbers of the other kinds (9, 9.0,
// 9dec) and the decimals of other scales (9.00dec), whose keys sort apart (entry_segments.h), and
// so do the lists and objects holding them ({ a: 1 } and { a: 1.0 }); a regular expression equals
// the texts, uuids and record ids it matches ('abc' and /a.c/). Only value lists holding a number
// at some depth, a text, uuid, record id or regular expression can meet one; for the others the
// list's own key is the only one. The caller holds the lock.
#pragma once

#include <optional>
#include <span>

#include "engine/err/result.h"
#include "engine/idx/index_iterator.h"
#include "engine/kvs/fwd.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

// A record other than `rid` holding entry values equal to `fd`, column by column.
Result<std::optional<sql::Thing>> unique_equal_holder(kvs::Transaction& tx, const IndexPlace& at,
                                                      std::span<const sql::Value> fd, const sql::Thing& rid);

}  // namespace tolvane::idx
