// Index work items: the records that one index access of the statement's query executor finds.
#include <utility>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/processor.h"
#include "engine/dbs/processor_reads.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"

namespace tolvane::dbs {

Result<void> Processor::process_index(const Frame& frame, const IterationStatement& stm, const std::string& table,
                                      std::uint16_t iterator_ref) {
  TRY(check_table(frame.opt(), frame.txn(), table));
  const auto& executor = frame.ctx().query_executor();
  if (!executor) return fail(err::QueryNotExecutedDetail{"No QueryExecutor has been found."});
  std::unique_ptr<IndexIterator> index = TRY(executor_new_iterator(*executor, frame.opt(), iterator_ref));
  if (!index) return fail(err::QueryNotExecutedDetail{"No Iterator has been found."});
  return drain_index_iterator(frame, stm, table, iterator_ref, *index);
}

namespace {

// The records of one batch of hits on `table`, read in one call of a read-only transaction and
// decoded from the store's bytes; an absent record is NONE. A hit whose key cannot be made or
// whose value does not decode ends the batch there: the records before it are answered, with its
// failure beside them.
struct BatchRecords {
  std::vector<ProcessedRecord> records;
  std::optional<EngineError> failed;
};

Result<BatchRecords> read_batch(const Frame& frame, const IterationStatement& stm, const std::string& table,
                                std::uint16_t iterator_ref, std::vector<IndexHit>& batch) {
  BatchRecords out;
  std::vector<kvs::Key> keys;
  keys.reserve(batch.size());
  out.records.reserve(batch.size());
  std::optional<RecordKeys> record_keys;  // made at the first hit on the table
  for (auto& [thing, doc_id] : batch) {
    if (thing.tb != table) continue;
    if (!record_keys) {
      auto made = RecordKeys::of(frame.opt(), table);
      if (!made) {
        out.failed = std::move(made).error();
        break;
      }
      record_keys.emplace(std::move(*made));
    }
    auto key = record_keys->key(thing.id);
    if (!key) {
      out.failed = std::move(key).error();
      break;
    }
    keys.push_back(std::move(*key));
    out.records.push_back(ProcessedRecord{
        .doc_id = doc_id, .value = sql::Value(), .thing = std::move(thing), .iterator_ref = iterator_ref});
  }
  if (keys.empty()) return out;
  bool undecodable = false;
  auto read = [&](std::size_t at, std::optional<kvs::ValRef> val) -> Result<void> {
    if (!val) return {};
    auto value = decode_record(*val, *out.records[at].thing, &stm);
    if (!value) {
      undecodable = true;
      out.failed = std::move(value).error();
      out.records.resize(at);
      return fail(err::Ignore{});  // ends the read; the failure is reported after the records before it
    }
    out.records[at].value = std::move(*value);
    return {};
  };
  Result<void> got;
  {
    auto tx = frame.txn().lock();
    got = tx->get_many(keys, read);
  }
  if (!got && !undecodable) return fail(std::move(got).error());
  return out;
}

}  // namespace

Result<void> Processor::drain_index_iterator(const Frame& frame, const IterationStatement& stm, const std::string& table,
                                             std::uint16_t iterator_ref, IndexIterator& index) {
  while (true) {
    std::vector<IndexHit> batch = TRY(index.next_batch(frame.txn(), kIndexBatch));
    if (batch.empty() || frame.ctx().should_stop()) return {};
    // Nothing a read-only statement does can change the records it has yet to read, so a batch's
    // records are read together; a writable one reads each record right before its turn.
    if (!frame.txn().lock()->is_writable()) {
      BatchRecords read = TRY(read_batch(frame, stm, table, iterator_ref, batch));
      for (ProcessedRecord& record : read.records) {
        if (frame.ctx().should_stop()) return {};
        TRY(process_record(frame, stm, std::move(record)));
      }
      if (read.failed) {
        if (frame.ctx().should_stop()) return {};
        return fail(std::move(*read.failed));
      }
      continue;
    }
    for (auto& [thing, doc_id] : batch) {
      // A stopped iteration ends here at once; no further batch is pulled.
      if (frame.ctx().should_stop()) return {};
      if (thing.tb != table) continue;
      sql::Value current = TRY(read_record(frame.opt(), frame.txn(), table, thing.id, &stm));
      TRY(process_record(frame, stm,
                         ProcessedRecord{.doc_id = doc_id,
                                         .value = std::move(current),
                                         .thing = std::move(thing),
                                         .iterator_ref = iterator_ref}));
    }
  }
}

}  // namespace tolvane::dbs
