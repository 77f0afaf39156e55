// Index work items: the records that one index access of the statement's query executor finds.
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/matched_ids.h"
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

// The records of one batch of hits on `table`, with their keys; their values are read by
// read_records. A hit whose key cannot be made ends the batch there: the records before it are
// answered, with its failure beside them.
struct BatchRecords {
  std::vector<ProcessedRecord> records;
  std::vector<kvs::Key> keys;
  std::optional<EngineError> failed;
  // Where the statement's records may be answered by their ids (matched_ids.h): whether each one
  // is, left undecoded.
  bool by_id = false;
  std::vector<bool> answered;
};

BatchRecords batch_records(const Frame& frame, const std::string& table, std::uint16_t iterator_ref,
                           std::vector<IndexHit>& batch) {
  BatchRecords out;
  out.keys.reserve(batch.size());
  out.records.reserve(batch.size());
  out.answered.assign(batch.size(), false);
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
    out.keys.push_back(std::move(*key));
    out.records.push_back(ProcessedRecord{
        .doc_id = doc_id, .value = sql::Value(), .thing = std::move(thing), .iterator_ref = iterator_ref});
  }
  return out;
}

// Reads the records from `from` on in one call of a read-only transaction, decoded from the
// store's bytes (an absent record is NONE), and ends the read past kScanPageBytes of records
// measured as a scan's page measures them: the end of what was read. A value that does not decode ends the batch
// there, its failure beside the records before it.
Result<std::size_t> read_records(const IterationStatement& stm, kvs::SharedTransaction& txn, BatchRecords& b,
                                 std::size_t from) {
  std::size_t end = b.records.size();
  std::size_t bytes = 0;
  bool stopped = false;
  auto read = [&](std::size_t at, std::optional<kvs::ValRef> val) -> Result<void> {
    const std::size_t i = from + at;
    if (bytes >= kScanPageBytes) {
      end = i;
      stopped = true;
      return fail(err::Ignore{});  // ends this read; the next one starts at this record
    }
    if (!val) return {};
    if (b.by_id && answered_by_id(*val, *b.records[i].thing)) {
      b.answered[i] = true;
      return {};
    }
    auto value = decode_record_measured(*val, *b.records[i].thing, &stm, bytes);
    if (!value) {
      stopped = true;
      b.failed = std::move(value).error();
      b.records.resize(i);
      b.keys.resize(i);
      end = i;
      return fail(err::Ignore{});  // the failure is reported after the records before it
    }
    b.records[i].value = std::move(*value);
    return {};
  };
  Result<void> got;
  {
    auto tx = txn.lock();
    got = tx->get_many(std::span<const kvs::Key>(b.keys).subspan(from), read);
  }
  if (!got && !stopped) return fail(std::move(got).error());
  return end;
}

}  // namespace

Result<void> Processor::drain_index_iterator(const Frame& frame, const IterationStatement& stm, const std::string& table,
                                             std::uint16_t iterator_ref, IndexIterator& index) {
  const bool by_id = filter_ == nullptr && iterator_->takes_default_pipeline() &&
                     TRY(answers_matched_ids(frame, stm, table, iterator_ref));
  while (true) {
    std::vector<IndexHit> batch = TRY(index.next_batch(frame.txn(), kIndexBatch));
    if (batch.empty() || frame.ctx().should_stop()) return {};
    // Nothing a read-only statement does can change the records it has yet to read, so a batch's
    // records are read together; a writable one reads each record right before its turn.
    if (!frame.txn().lock()->is_writable()) {
      BatchRecords read = batch_records(frame, table, iterator_ref, batch);
      read.by_id = by_id;
      for (std::size_t from = 0; from < read.records.size();) {
        const std::size_t end = TRY(read_records(stm, frame.txn(), read, from));
        for (; from < end; ++from) {
          if (frame.ctx().should_stop()) return {};
          if (read.answered[from]) {
            iterator_->collect_result(matched_id_answer(stm, std::move(*read.records[from].thing)), stm);
            continue;
          }
          // Taken out of the batch, so it is let go once processed: the pipeline reads a record
          // without consuming it, and the batch would otherwise keep every record it answered.
          ProcessedRecord record = std::move(read.records[from]);
          TRY(process_record(frame, stm, std::move(record)));
        }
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
