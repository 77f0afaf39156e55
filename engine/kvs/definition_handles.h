// The handles through which definitions read from the store are handed out.
//
// A cached lookup or listing answers a shared, immutable handle: the transaction's definition cache
// holds one reference and every caller another; the record is released with its last holder, and
// may be kept and read by other threads after the transaction is gone (the counts are atomic).
// The plain lookups and the ensure operations answer values the caller owns.
//
// Only forward declarations here, so that headers naming the handles stay cheap to include.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/fwd.h"

namespace tolvane::kvs {

// One shared definition.
template <class T>
using SharedDef = std::shared_ptr<const T>;

// A shared list of definitions of one kind, in key order.
template <class T>
using SharedDefs = std::shared_ptr<const std::vector<T>>;

}  // namespace tolvane::kvs
