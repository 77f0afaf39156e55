/*
 * Makes documents of the same record take turns when several work items can reach it. The
 * constructor works out from the item list which records and tables need this, before any worker
 * runs. A worker then enters through run_in_turn, where take blocks until the record is free and
 * give_back wakes the waiters. The per-record states live in one map under one mutex.
 */
#include "engine/dbs/record_turns.h"

#include <set>
#include <string>
#include <utility>

#include "engine/dbs/frame.h"
#include "engine/dbs/processor_reads.h"
#include "engine/sql/stored/record_bytes.h"

namespace tolvane::dbs {
namespace {

const sql::Thing* named_record(const Iterable& item) {
  return std::visit(
      [](const auto& it) -> const sql::Thing* {
        // Chosen at compile time by the presence of a `thing` member, so a new kind of item that
        // has one is counted without a change here.
        if constexpr (requires { it.thing; }) {
          return &it.thing;
        } else {
          return nullptr;
        }
      },
      static_cast<const Iterable::variant&>(item));
}

// The table whose records the item reads by scanning (the whole table, an index of it, or a range
// of its ids); none for an item that names its records.
const std::string* scanned_table(const Iterable& item) {
  if (const auto* t = std::get_if<Iterable::Table>(&item)) return &t->table;
  if (const auto* ix = std::get_if<Iterable::Index>(&item)) return &ix->table;
  if (const auto* r = std::get_if<Iterable::Range>(&item)) return &r->range.tb;
  return nullptr;
}

}  // namespace

RecordTurns::RecordTurns(const std::vector<Iterable>& items) {
  std::set<std::string> scanned;
  for (const Iterable& item : items) {
    const std::string* table = scanned_table(item);
    if (table != nullptr && !scanned.insert(*table).second) turn_tables_.insert(*table);
  }
  std::map<std::vector<std::uint8_t>, std::uint32_t> named;
  // Needs the finished `scanned` set, since a scan may stand after the named record in the list.
  // For t:1 beside a scan of t the count is 2, enough alone to pass the test below.
  for (const Iterable& item : items) {
    const sql::Thing* thing = named_record(item);
    if (thing == nullptr) continue;
    auto key = sql::stored::thing_key_bytes(*thing);
    if (!key) continue;
    // A record named beside a scan of its table may meet that scan's document of it.
    named[std::move(*key)] += scanned.contains(thing->tb) ? 2 : 1;
  }
  for (auto& [key, count] : named) {
    if (count > 1) shared_.emplace(key, State{});
  }
}

RecordTurns::State* RecordTurns::take(const ProcessedRecord& record) {
  if (empty() || !record.thing) return nullptr;
  const bool whole_table = turn_tables_.contains(record.thing->tb);
  if (!whole_table && shared_.empty()) return nullptr;
  auto key = sql::stored::thing_key_bytes(*record.thing);
  if (!key) return nullptr;
  std::unique_lock g(mu_);
  auto found = shared_.find(*key);
  if (found == shared_.end()) {
    if (!whole_table) return nullptr;
    // Records of a table scanned twice get their state on first meeting. Map nodes don't move, so
    // a reference to a state outlives later inserts.
    found = shared_.emplace(std::move(*key), State{}).first;
  }
  State& state = found->second;
  turn_.wait(g, [&] { return !state.running; });
  state.running = true;
  // The first turn sees 1 and later ones more, which is how run_in_turn knows to read again.
  ++state.runs;
  return &state;
}

void RecordTurns::give_back(State& state) {
  {
    std::lock_guard g(mu_);
    state.running = false;
  }
  // All records share this condition variable, so waking a single waiter might pick one waiting
  // for another record and leave the right one asleep.
  turn_.notify_all();
}

Result<void> RecordTurns::reread(const Frame& frame, const IterationStatement& stm, ProcessedRecord& record) {
  return reread_record(frame.opt(), frame.txn(), stm, record);
}

}  // namespace tolvane::dbs
