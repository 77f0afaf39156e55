// Index work items: the records that one index access of the statement's query executor finds.
#include <utility>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/processor.h"
#include "engine/dbs/processor_reads.h"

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

Result<void> Processor::drain_index_iterator(const Frame& frame, const IterationStatement& stm, const std::string& table,
                                             std::uint16_t iterator_ref, IndexIterator& index) {
  while (true) {
    std::vector<IndexHit> batch = TRY(index.next_batch(frame.txn(), kIndexBatch));
    if (batch.empty() || frame.ctx().should_stop()) return {};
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
