// The record hand-off: the duplicate filter, the document pipeline, and the collection of its
// answers into the statement's iterator.
#include <utility>

#include "engine/cnf/value_budget.h"
#include "engine/dbs/distinct.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/processor.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/value_ops/built_size.h"

namespace tolvane::dbs {

const sql::Value& RecordValue::current() const {
  if (const auto* m = std::get_if<Merge>(this)) return m->current;
  if (const auto* r = std::get_if<Relate>(this)) return r->current;
  return std::get<sql::Value>(*this);
}

bool DistinctFilter::check_processed(const ProcessedRecord& record) {
  if (!record.thing) return false;
  auto bytes = sql::stored::thing_key_bytes(*record.thing);
  if (!bytes) return false;
  return !seen_.insert(std::move(*bytes)).second;
}

Result<void> Processor::process_record(const Frame& frame, const IterationStatement& stm, ProcessedRecord&& record) {
  if (filter_ != nullptr && filter_->check_processed(record)) return {};
  iterator_->process(frame, stm, std::move(record));
  return {};
}

void Iterator::process(const Frame& frame, const IterationStatement& stm, ProcessedRecord&& record) {
  collect_result(pipeline_->process(frame, stm, std::move(record)), stm);
}

void Iterator::collect_result(Result<sql::Value> answer, const IterationStatement& stm) {
  if (!answer) {
    if (answer.error().kind() == EngineErrorKind::Ignore) return;
    error = std::move(answer).error();
    cancel();
    return;
  }
  // What a statement collects is counted like a value it builds: a SELECT of one large value for
  // every element of a long list would otherwise hold their product.
  if (!sql::built_size_add(results_size, *answer, 0, cnf::value_budget())) {
    error = EngineError(err::TxValueTooLarge{});
    cancel();
    return;
  }
  results.push_back(std::move(*answer));
  if (stm.needs_all_records() || !limit) return;
  // Saturating: a huge LIMIT plus START never wraps to a small target.
  const std::uint64_t s = start.value_or(0);
  const std::uint64_t target = *limit > UINT64_MAX - s ? UINT64_MAX : *limit + s;
  if (results.size() == target) cancel();
}

}  // namespace tolvane::dbs
