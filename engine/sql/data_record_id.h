// The record id that the data clause of a write statement names (its data id): the value of the
// first SET assignment to `id`, whatever its operator, or the `id` field of the value of MERGE,
// REPLACE or CONTENT. Every other clause names none and computes nothing; NONE counts as none.
// Values are computed with no current document; their errors pass through unchanged.
#pragma once

#include <optional>

#include "engine/err/result.h"
#include "engine/sql/data.h"

namespace tolvane::sql {

Result<std::optional<Value>> data_record_id(const Data& data, const dbs::Context& ctx, const dbs::Options& opt,
                                            kvs::SharedTransaction& txn);

}  // namespace tolvane::sql
