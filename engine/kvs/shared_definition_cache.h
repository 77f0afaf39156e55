// SharedDefinitionCache: the definitions that transactions of one open store read from committed
// state, kept for the transactions that come after them, so that a run of small transactions
// (one CREATE each) does not read and decode its table's definitions again every time.
//
// Generations: every commit of a transaction that wrote a definition key (anything but records,
// graph edges, index data, change feeds, versionstamps, heartbeats and node registrations; see
// key_holds_definitions) starts a new generation and drops every entry. A transaction takes the
// generation under the same hold as its snapshot, and such a commit runs under an exclusive hold,
// so two transactions of one generation see the same definitions. A transaction reads and fills
// only entries of its own generation; one begun before a change of definitions neither sees the
// entries read after it nor leaves its older reads behind.
//
// A transaction stops using the shared entries (and filling them) from its first write of a
// definition key, or the first clear or removal in its private cache, on: from there its view of
// the definitions is its own. Id generators' working states are never shared.
//
// Threads: any; every operation is safe to call from several transactions at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "engine/key/kv.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/cache_entry.h"

namespace tolvane::kvs {

// Whether a write of `key` can change what the definition cache answers: false only for the keys
// of plain data listed above.
bool key_holds_definitions(KeyRef key);

class SharedDefinitionCache {
 public:
  SharedDefinitionCache() = default;
  SharedDefinitionCache(const SharedDefinitionCache&) = delete;
  SharedDefinitionCache& operator=(const SharedDefinitionCache&) = delete;

  // Runs `take_snapshot` and answers the generation it belongs to.
  template <class F>
  std::uint64_t begin(F&& take_snapshot) {
    std::shared_lock turn(turn_);
    std::forward<F>(take_snapshot)();
    std::lock_guard lock(entries_mutex_);
    return generation_;
  }

  // Runs the commit of a transaction that wrote definitions, then starts a new generation, whatever
  // the commit answered (a refused commit only costs the entries).
  template <class F>
  auto commit_definitions(F&& commit) {
    std::unique_lock turn(turn_);
    auto out = std::forward<F>(commit)();
    std::lock_guard lock(entries_mutex_);
    ++generation_;
    entries_.clear();
    return out;
  }

  // The entry under `key` when it was read in `generation` and that is still the current one.
  std::optional<CacheEntry> get(std::uint64_t generation, KeyRef key) const;
  // Keeps the entry when `generation` is the current one; else (or for an id generator) nothing.
  void publish(std::uint64_t generation, KeyRef key, const CacheEntry& entry);

  std::uint64_t generation() const;
  std::size_t size() const;

 private:
  std::shared_mutex turn_;  // shared: begins; exclusive: commits of definitions
  mutable std::mutex entries_mutex_;
  std::uint64_t generation_ = 0;
  DefinitionCache entries_;
};

}  // namespace tolvane::kvs
