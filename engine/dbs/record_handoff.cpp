// The record hand-off: the duplicate filter, the document pipeline, and the collection of its
// answers into the statement's iterator.
#include <utility>

#include "engine/dbs/distinct.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/iterator_group.h"
#include "engine/dbs/processor.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/record_bytes.h"

namespace tolvane::dbs {

const sql::Value& RecordValue::current() const {
  if (const auto* m = std::get_if<Merge>(this)) return m->current;
  if (const auto* r = std::get_if<Relate>(this)) return r->current;
  return std::get<sql::Value>(*this);
}

bool DistinctFilter::check_processed(const ProcessedRecord& record) {
  // A record without an id, or whose id yields no key bytes, can't be compared, so it passes as
  // new instead of being dropped.
  if (!record.thing) return false;
  auto bytes = sql::stored::thing_key_bytes(*record.thing);
  if (!bytes) return false;
  // insert reports false in `second` when the key was already there, so one call both tests and
  // remembers: the first sight of a key returns false, a later one true.
  return !seen_.insert(std::move(*bytes)).second;
}

Result<void> Processor::process_record(const Frame& frame, const IterationStatement& stm, ProcessedRecord&& record) {
  // A duplicate is dropped before the pipeline runs and still counts as success. A failed document
  // isn't returned from here either: the iterator keeps it in `error`.
  if (filter_ != nullptr && filter_->check_processed(record)) return {};
  iterator_->process(frame, stm, std::move(record));
  return {};
}

void Iterator::process(const Frame& frame, const IterationStatement& stm, ProcessedRecord&& record) {
  Result<sql::Value> answer = pipeline_->process(frame, stm, std::move(record));
  // Only successful answers reach the groups. A failed one falls through to collect_result, which
  // tells an ignored record from a real error.
  if (grouping_ != nullptr && answer) {
    // Copied before the move below empties the answer; pass_unread later adds this row again for
    // records that are counted without being read.
    if (counting_ && !count_row_) count_row_.emplace(*answer);
    grouping_->add(frame, std::move(*answer));
    return;
  }
  collect_result(std::move(answer), stm);
}

void Iterator::collect_result(Result<sql::Value> answer, const IterationStatement& stm) {
  if (!answer) {
    if (answer.error().kind() == EngineErrorKind::Ignore) return;
    error = std::move(answer).error();
    cancel();
    return;
  }
  const std::uint64_t s = start.value_or(0);
  if (!stm.needs_all_records()) {
    if (skipped < s) {
      ++skipped;  // before START: never part of the answer
      return;
    }
    results.push_back(std::move(*answer));
    if (!limit) return;
    // Saturating: a huge LIMIT plus START never wraps to a small target.
    const std::uint64_t target = *limit > UINT64_MAX - s ? UINT64_MAX : *limit + s;
    // `skipped` equals START by now. With LIMIT 10 START 5 the target is 15, so the tenth result
    // (10 + 5) stops the iteration.
    if (results.size() + skipped == target) cancel();
    return;
  }
  const std::optional<std::uint64_t> keep = ordered_top(stm);
  if (keep && *keep == 0) return;
  if (held_) {
    hold(std::move(*answer), keep);
    return;
  }
  results.push_back(std::move(*answer));
  // Sorting only at twice the bound spreads its cost over many answers. LIMIT 10 START 5 keeps 15
  // and cuts at 30; START's rows stay in, as nothing was skipped on this path.
  if (keep && results.size() >= 2 * *keep) {
    output_order(*stm.select()->order);
    results.resize(static_cast<std::size_t>(*keep));
  }
}

// How many further records may be passed without reading them: with START 100 and 30 skipped, 70.
// A counting group has no bound once it holds a sample row, and needs that row first.
std::uint64_t Iterator::unread_quota(const IterationStatement& stm) const {
  if (grouping_ != nullptr) return counting_ && count_row_ ? UINT64_MAX : 0;
  if (stm.select() == nullptr || stm.needs_all_records() || !start || *start <= skipped) return 0;
  return *start - skipped;
}

// Call with `n` within unread_quota: the grouped branch dereferences count_row_, which is empty
// until a first answer came.
void Iterator::pass_unread(const Frame& frame, std::uint64_t n) {
  if (grouping_ == nullptr) {
    skipped += n;
    return;
  }
  grouping_->add_repeated(frame, *count_row_, n);
}

void Iterator::hold(sql::Value value, std::optional<std::uint64_t> keep) {
  if (keep && *keep == 0) return;
  held_->add(std::move(value));
  if (keep && held_->size() >= 2 * *keep) {
    held_->sort();
    held_->keep_first(static_cast<std::size_t>(*keep));
  }
}

std::optional<std::uint64_t> Iterator::ordered_top(const IterationStatement& stm) const {
  const sql::SelectStatement* select = stm.select();
  // Grouping and splitting make other rows out of the collected ones, so cutting early could lose
  // rows the final answer needs.
  if (select == nullptr || !select->order || select->group || select->split) return std::nullopt;
  return top_of(*select->order);
}

std::optional<std::uint64_t> Iterator::top_of(const sql::Orders& orders) const {
  if (!limit) return std::nullopt;
  for (const sql::Order& o : orders.orders) {
    if (o.random) return std::nullopt;  // draws are made once, over every value
  }
  const std::uint64_t s = start.value_or(0);
  // Past half the range the doubling below would wrap: such a LIMIT keeps everything.
  if (*limit > (UINT64_MAX / 2) - s) return std::nullopt;
  return *limit + s;
}

}  // namespace tolvane::dbs
