// The reads the processor shares between its work-item kinds: the table check, one record read by
// id, stored bytes decoded, and the paged scan loop. Each takes the transaction's lock for its one
// store call only. Internal to the processor's files.
#pragma once

#include <functional>
#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/kvs/fwd.h"
#include "engine/sql/value/thing.h"

namespace tolvane::dbs {

// In strict mode, that the options' namespace and database and `table` are defined.
Result<void> check_table(const Options& opt, kvs::SharedTransaction& txn, std::string_view table);
// The stored value of table:id, NONE when absent; see decode_record for bytes that do not decode.
Result<sql::Value> read_record(const Options& opt, kvs::SharedTransaction& txn, std::string_view table,
                               const sql::Id& id, const IterationStatement* stm = nullptr);
// The stored bytes of record `thing` as a value. Bytes that do not decode (a damaged record) fail
// the statement with Decode naming the record, so that it can be found and removed: a DELETE
// without a WHERE clause takes such a record as an empty object and removes it.
Result<sql::Value> decode_record(kvs::Val bytes, const sql::Thing& thing, const IterationStatement* stm = nullptr);

// Reads [begin, end) in pages of kScanBatch pairs and calls `each` for every pair in key order.
// Stops quietly (success) when the context is done, tested before every page and every pair; the
// first failure of a scan or of `each` ends the loop and is returned.
using PairHandler = std::function<Result<void>(kvs::KeyVal pair)>;
Result<void> scan_pages(const Context& ctx, kvs::SharedTransaction& txn, kvs::RangeCursor range,
                        const PairHandler& each);

}  // namespace tolvane::dbs
