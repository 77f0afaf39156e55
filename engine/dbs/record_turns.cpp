#include "engine/dbs/record_turns.h"

#include <utility>

#include "engine/dbs/frame.h"
#include "engine/dbs/processor_reads.h"
#include "engine/sql/stored/record_bytes.h"

namespace tolvane::dbs {
namespace {

const sql::Thing* named_record(const Iterable& item) {
  return std::visit(
      [](const auto& it) -> const sql::Thing* {
        if constexpr (requires { it.thing; }) {
          return &it.thing;
        } else {
          return nullptr;
        }
      },
      static_cast<const Iterable::variant&>(item));
}

}  // namespace

RecordTurns::RecordTurns(const std::vector<Iterable>& items) {
  std::map<std::vector<std::uint8_t>, std::uint32_t> named;
  for (const Iterable& item : items) {
    const sql::Thing* thing = named_record(item);
    if (thing == nullptr) continue;
    auto key = sql::stored::thing_key_bytes(*thing);
    if (key) ++named[std::move(*key)];
  }
  for (auto& [key, count] : named) {
    if (count > 1) shared_.emplace(key, State{});
  }
}

RecordTurns::State* RecordTurns::take(const ProcessedRecord& record) {
  if (shared_.empty() || !record.thing) return nullptr;
  auto key = sql::stored::thing_key_bytes(*record.thing);
  if (!key) return nullptr;
  auto found = shared_.find(*key);
  if (found == shared_.end()) return nullptr;
  State& state = found->second;
  std::unique_lock g(mu_);
  turn_.wait(g, [&] { return !state.running; });
  state.running = true;
  ++state.runs;
  return &state;
}

void RecordTurns::give_back(State& state) {
  {
    std::lock_guard g(mu_);
    state.running = false;
  }
  turn_.notify_all();
}

Result<void> RecordTurns::reread(const Frame& frame, const IterationStatement& stm, ProcessedRecord& record) {
  return reread_record(frame.opt(), frame.txn(), stm, record);
}

}  // namespace tolvane::dbs
