// RecordTurns: in a parallel iteration, the documents of one record run one at a time, as they
// would one after another in a sequential iteration. The producers read each record before it
// waits in the document channel, so a second document of the same record (INSERT INTO t [{id: 1},
// {id: 1}], UPDATE t:1, t:1) may have read it before the first one stored it; the worker that
// runs it after another document of that record therefore reads the record again first, and
// meets what the one before it wrote. CREATE never reads the record (its store refuses a key that
// exists), so its documents only wait for their turn.
//
// Only the records that more than one work item names by its id, or that one names beside a scan
// of its table (UPDATE t, t:1), found before the iteration starts, and every record of a table
// that more than one item scans (UPDATE t, t), take turns; every other record passes without a
// lock.
//
// Threads: shared by the record workers of one iteration; each turn is held by one worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/dbs/iterable.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"

namespace tolvane::dbs {

class RecordTurns {
 public:
  // The records named by more than one of `items`.
  explicit RecordTurns(const std::vector<Iterable>& items);

  // Whether any record takes turns.
  bool empty() const { return shared_.empty() && turn_tables_.empty(); }

  // Waits until no other document of the record runs, then runs this one: reads the record again
  // when another document of it ran before, runs `run`, and lets the next one go.
  template <class Run>
  Result<sql::Value> run_in_turn(const Frame& frame, const IterationStatement& stm, ProcessedRecord& record, Run&& run) {
    State* state = take(record);
    if (state == nullptr) return run();
    const Held held(*this, *state);
    if (state->runs > 1 && !stm.is_create()) TRY(reread(frame, stm, record));
    return run();
  }

 private:
  struct State {
    bool running = false;
    std::uint32_t runs = 0;
  };

  // A turn taken, given back when the run ends whichever way.
  class Held {
   public:
    Held(RecordTurns& turns, State& state) : turns_(turns), state_(state) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { turns_.give_back(state_); }

   private:
    RecordTurns& turns_;
    State& state_;
  };

  // The record's state once its turn came (counted among the runs), or none when it takes no turns.
  State* take(const ProcessedRecord& record);
  void give_back(State& state);
  // The record's current value read again from the store.
  static Result<void> reread(const Frame& frame, const IterationStatement& stm, ProcessedRecord& record);

  std::mutex mu_;
  std::condition_variable turn_;
  std::map<std::vector<std::uint8_t>, State> shared_;  // under mu_ once the iteration runs
  std::set<std::string> turn_tables_;                  // tables scanned by more than one item
};

}  // namespace tolvane::dbs
