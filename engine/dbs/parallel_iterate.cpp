// Iterator::parallel_iterate: the iteration of a PARALLEL statement. Producer workers read the
// work items into a bounded document channel, record workers run the document pipeline on each
// record and send its answer into a bounded result channel, and the statement's own thread
// collects the answers in the order they arrive. The pool is small and fixed: it bounds the
// threads one statement starts, whatever the number of work items or records. Memory that runs
// out on a worker ends its work item or record with the statement's out-of-memory error, as on
// the statement's own thread, and the worker goes on.
//
// A row that meets another record through a unique index may meet one that another document is
// still writing (its entries in, the record not yet stored). Such a record is set aside and run
// again on the statement's thread after every other record is done, one after another, so that
// it meets the record as a sequential iteration would have. Its first attempt wrote nothing but
// its own index entries, which it took out again: a statement whose documents may write anything
// else never gets here (parallel_fit.h).
//
// The first failure is the statement's answer, as in sequence; the waits it withdraws from the
// other workers answer nothing.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/dbs/distinct.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/planner_calls.h"
#include "engine/dbs/processor.h"
#include "engine/dbs/processor_reads.h"
#include "engine/dbs/record_turns.h"
#include "engine/err/conversions.h"
#include "engine/err/engine_error.h"
#include "engine/err/within_memory.h"
#include "engine/rt/channel.h"
#include "engine/rt/task.h"

namespace tolvane::dbs {
namespace {

constexpr std::size_t kParallelChannelSlots = 64;
constexpr std::size_t kParallelProducers = 2;
constexpr std::size_t kParallelRecordWorkers = 4;

// The first failure of any producer, kept once; later ones are dropped as the sequential path
// would never have reached them.
class ProducerFailure {
 public:
  void keep(EngineError e) {
    std::lock_guard g(mu_);
    if (!first_) first_ = std::move(e);
  }
  std::optional<EngineError> take() {
    std::lock_guard g(mu_);
    return std::exchange(first_, std::nullopt);
  }

 private:
  std::mutex mu_;
  std::optional<EngineError> first_;
};

}  // namespace

Result<void> Iterator::parallel_iterate(const Frame& frame, const IterationStatement& stm,
                                        std::vector<Iterable> items) {
  const Context& ctx = frame.ctx();
  // A wait for the transaction withdrawn because the statement already stopped: the failure or
  // the limit that stopped it answers, as in sequence, where the records after it never run.
  const auto stopped_wait = [&](const EngineError& e) { return e.is<err::QueryCancelled>() && ctx.should_stop(); };
  std::optional<DistinctFilter> filter;
  if (const auto* planner = ctx.query_planner()) {
    if (TRY(planner_requires_distinct(*planner))) filter.emplace();
  }
  std::mutex filter_lock;
  DistinctFilter* shared_filter = filter ? &*filter : nullptr;

  // Reads take no turns: only the statements that write may meet what another document wrote.
  std::optional<RecordTurns> turns;
  if (stm.kind() != IterationKind::Select) {
    turns.emplace(items);
    if (turns->empty()) turns.reset();
  }

  auto documents = rt::Channel<ProcessedRecord>::bounded(kParallelChannelSlots);
  auto outcomes = rt::Channel<Result<sql::Value>>::bounded(kParallelChannelSlots);
  ProducerFailure failure;
  std::mutex set_aside_lock;
  std::vector<ProcessedRecord> set_aside;
  std::atomic<std::size_t> next_item{0};
  std::vector<rt::Task> tasks;

  // Producers take the next work item until none is left or the statement stops. Each holds a
  // sender of the document channel, which closes once every producer has ended.
  const std::size_t producers = std::min(kParallelProducers, items.size());
  for (std::size_t p = 0; p < producers; ++p) {
    tasks.push_back(rt::spawn([&, out = documents.sender]() mutable {
      Processor processor(out, shared_filter, &filter_lock);
      for (;;) {
        const std::size_t i = next_item.fetch_add(1);
        if (i >= items.size() || ctx.should_stop()) return;
        auto done = err::within_memory([&] { return processor.process(frame, stm, std::move(items[i])); });
        if (!done) {
          if (!stopped_wait(done.error())) failure.keep(std::move(done).error());
          cancel();
          return;
        }
      }
    }));
  }
  documents.sender = {};

  // Record workers: a record that arrives after the statement stopped is passed over; every
  // answer is sent, and the collector reads until the channel closes, so a send never stalls. The
  // documents of a record that several items name run in turn.
  for (std::size_t w = 0; w < kParallelRecordWorkers; ++w) {
    tasks.push_back(rt::spawn([&, in = documents.receiver, out = outcomes.sender]() mutable {
      while (auto record = in.recv()) {
        if (ctx.should_stop()) continue;
        record->side_by_side = true;
        const auto run = [&] { return pipeline_->process(frame, stm, std::move(*record)); };
        Result<sql::Value> answer =
            err::within_memory([&] { return turns ? turns->run_in_turn(frame, stm, *record, run) : run(); });
        if (!answer && stopped_wait(answer.error())) continue;
        if (!answer && answer.error().is<err::RetryWithId>()) {
          std::lock_guard g(set_aside_lock);
          set_aside.push_back(std::move(*record));
          continue;
        }
        (void)out.send(std::move(answer));
      }
    }));
  }
  documents.receiver = {};
  outcomes.sender = {};

  // The collector: the only writer of results, error and the cancellation flag's raising. The
  // first failure is the statement's, as in sequence, where nothing runs after it.
  while (auto outcome = outcomes.receiver.recv()) {
    if (!*outcome && error) continue;
    collect_result(std::move(*outcome), stm);
  }

  std::optional<EngineError> lost;
  for (rt::Task& task : tasks) {
    if (auto ended = task.join(); !ended && !lost) lost = err::Channel{ended.error().text};
  }
  if (auto e = failure.take()) return fail(std::move(*e));
  if (lost) return fail(std::move(*lost));
  for (ProcessedRecord& record : set_aside) {
    if (ctx.should_stop()) break;
    record.side_by_side = false;
    if (auto read = reread_record(frame.opt(), frame.txn(), stm, record); !read) {
      collect_result(fail(std::move(read).error()), stm);
      continue;
    }
    collect_result(pipeline_->process(frame, stm, std::move(record)), stm);
  }
  return {};
}

}  // namespace tolvane::dbs
