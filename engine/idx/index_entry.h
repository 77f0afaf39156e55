// The entries of plain and unique indexes: their keys for one value array, the record id stored
// under each (the record id in the order-preserving key encoding), and the IndexExists error of a
// unique conflict. Pure; any thread.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

// The entry key of `fd` in index `ix`; `id` is given for a plain index, none for a unique one.
Result<kvs::Key> index_entry_key(std::string_view ns, std::string_view db, const sql::DefineIndexStatement& ix,
                                 std::span<const sql::Value> fd, const sql::Id* id);

// The stored value of an entry, and the record id read back from it.
Result<kvs::Val> index_entry_value(const sql::Thing& rid);
Result<sql::Thing> index_entry_thing(kvs::ValRef bytes);

// IndexExists for `fd` already held by `holder`: a single value shows alone, several as the array.
EngineError index_exists_error(const sql::Thing& holder, const sql::DefineIndexStatement& ix,
                               std::vector<sql::Value> fd);

}  // namespace tolvane::idx
