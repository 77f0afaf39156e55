// The reads the processor shares between its work-item kinds: the table check, one record read by
// id, stored bytes decoded, and the paged scan loop. Each takes the transaction's lock for its one
// store call only. Internal to the processor's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/dbs/iterable.h"
#include "engine/err/result.h"
#include "engine/key/key_writer.h"
#include "engine/key/kv.h"
#include "engine/kvs/fwd.h"
#include "engine/sql/value/thing.h"

namespace tolvane::dbs {

// In strict mode, that the options' namespace and database and `table` are defined.
Result<void> check_table(const Options& opt, kvs::SharedTransaction& txn, std::string_view table);
// The storage key of record table:id in the options' namespace and database.
Result<kvs::Key> record_key(const Options& opt, std::string_view table, const sql::Id& id);
// The record keys of one table in the options' namespace and database, for many ids: the part
// before the id is written once. The same bytes and refusals as record_key.
class RecordKeys {
 public:
  static Result<RecordKeys> of(const Options& opt, std::string_view table);
  Result<kvs::Key> key(const sql::Id& id) const;

 private:
  explicit RecordKeys(key::KeyWriter head) : head_(std::move(head)) {}
  key::KeyWriter head_;  // "/" "*" ns "*" db "*" tb "*"
};
// The stored value of table:id, NONE when absent; see decode_record for bytes that do not decode.
Result<sql::Value> read_record(const Options& opt, kvs::SharedTransaction& txn, std::string_view table,
                               const sql::Id& id, const IterationStatement* stm = nullptr);
// The stored value of record `thing` under `key` as the transaction sees it now (its own writes
// included), nothing when absent; decoded as decode_record decodes.
Result<std::optional<sql::Value>> read_stored_record(kvs::SharedTransaction& txn, const kvs::Key& key,
                                                     const sql::Thing& thing, const IterationStatement* stm = nullptr);
// The stored bytes of record `thing` as a value. Bytes that do not decode (a damaged record) fail
// the statement with Decode naming the record, so that it can be found and removed: a DELETE
// without a WHERE clause takes such a record as an empty object and removes it.
Result<sql::Value> decode_record(kvs::ValRef bytes, const sql::Thing& thing, const IterationStatement* stm = nullptr);
// decode_record, adding to `measure` the record's stored bytes or what decoding it took of the
// statement's account, whichever is more: how much of a page of reads the record is (a record of
// many small values holds many times its stored form once read).
Result<sql::Value> decode_record_measured(kvs::ValRef bytes, const sql::Thing& thing, const IterationStatement* stm,
                                          std::size_t& measure);

// Reads [begin, end) in pages of kScanBatch pairs and calls `each` for every pair in key order.
// Stops quietly (success) when the context is done, tested before every page and every pair; the
// first failure of a scan or of `each` ends the loop and is returned.
using PairHandler = std::function<Result<void>(kvs::KeyVal pair)>;
Result<void> scan_pages(const Context& ctx, kvs::SharedTransaction& txn, kvs::RangeCursor range,
                        const PairHandler& each);

// The records of `range`, a part of table `tb`'s record range, whose keys begin with `head`
// (key::key_thing_head), in pages of kScanBatch, the records going to `each` in key order outside
// the transaction's lock. In a read-only transaction a page is read into records (ids and decoded
// values) straight from the store's bytes. In a writable one each record goes on as it stands when
// its turn comes: what the statement (its events, its views, a rebuild) changed before that turn
// is what it reads, and a record deleted meanwhile is passed over; the page ends once its keys,
// ids and values pass its share of the statement's budget (kPageShareOfBudget). Either page is
// measured by what its records take once read, ids included.
// Stops quietly when the context is done, tested before every
// page and every record. A key or value that does not decode ends the loop with its failure once
// the records before it went to `each`; the first failure of `each` ends it too.
using RecordHandler = std::function<Result<void>(ProcessedRecord&& record)>;
// A read-only scan's way past records it need not read (unread_records.h): how many of the next
// records may be passed over (asked before each page), and where the count of those passed goes,
// in their place in key order. A page passes over records only until its first record read.
struct UnreadPass {
  std::function<std::uint64_t()> quota;
  std::function<void(std::uint64_t)> pass;
  std::size_t most_bytes = 0;  // a record's stored bytes past which it is read
  // Whether the statement's condition drops a scanned pair where it lies (id_condition.h): such a
  // record is neither read nor passed over, wherever it stands in its page.
  std::function<bool(kvs::KeyRef, kvs::ValRef)> drops;
};
Result<void> scan_records(const Context& ctx, kvs::SharedTransaction& txn, kvs::RangeCursor range, std::string_view tb,
                          kvs::KeyRef head, const IterationStatement& stm, const RecordHandler& each,
                          const UnreadPass* unread = nullptr);

}  // namespace tolvane::dbs
