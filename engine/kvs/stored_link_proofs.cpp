/*
 * Finds the table part of a record key and keeps proofs per table, ordering transactions by one
 * counter that both begins and write ends draw from. A writer calls writing and later written; in
 * between, and for transactions stamped before the last written, find answers none and keep stores
 * nothing.
 */
#include "engine/kvs/stored_link_proofs.h"

#include <algorithm>

namespace tolvane::kvs {
namespace {

// Steps over a name inside a key, and its 0x00 end.
bool skip_name(KeyRef key, std::size_t& at) {
  while (at < key.size() && key[at] != 0x00) ++at;
  if (at >= key.size()) return false;
  ++at;
  return true;
}

// A key's bytes from `at` are `c`, and a name follows it.
bool then_named(KeyRef key, std::size_t& at, std::uint8_t c) {
  if (at >= key.size() || key[at] != c) return false;
  ++at;
  return skip_name(key, at);
}

}  // namespace

std::optional<std::size_t> record_key_head_length(KeyRef key) {
  // "/" "*" ns 0x00 "*" db 0x00 "*" tb 0x00 "*" id
  if (key.size() < 2 || key[0] != '/') return std::nullopt;
  std::size_t at = 1;
  if (!then_named(key, at, '*') || !then_named(key, at, '*') || !then_named(key, at, '*')) return std::nullopt;
  // For app, main and tp the three names end at 1 + 5 + 6 + 4 = 16; the '*' there counts too, so
  // the head is 17 bytes.
  if (at >= key.size() || key[at] != '*') return std::nullopt;
  return at + 1;
}

// The first stamp is 1, so a table never written, with last_write 0, turns no transaction away.
std::uint64_t StoredLinkProofs::begin() { return stamp_.fetch_add(1) + 1; }

std::optional<bool> StoredLinkProofs::find(std::uint64_t began, KeyRef table, const LinkProofKey& key) const {
  const std::lock_guard lock(mutex_);
  const auto at = tables_.find(Key(table.begin(), table.end()));
  if (at == tables_.end() || at->second.writers > 0 || began <= at->second.last_write) return std::nullopt;
  for (const Kept& kept : at->second.proofs) {
    if (kept.key == key) return kept.holds;
  }
  return std::nullopt;
}

void StoredLinkProofs::keep(std::uint64_t began, KeyRef table, const LinkProofKey& key, bool holds) {
  const std::lock_guard lock(mutex_);
  Table& t = tables_[Key(table.begin(), table.end())];
  if (t.writers > 0 || began <= t.last_write) return;
  const auto same = std::ranges::find(t.proofs, key, &Kept::key);
  if (same != t.proofs.end()) {
    same->holds = holds;
  } else {
    t.proofs.push_back(Kept{key, holds});
  }
}

void StoredLinkProofs::writing(KeyRef table) {
  const std::lock_guard lock(mutex_);
  Table& t = tables_[Key(table.begin(), table.end())];
  ++t.writers;
  t.proofs.clear();
}

void StoredLinkProofs::written(KeyRef table) {
  const std::lock_guard lock(mutex_);
  const auto at = tables_.find(Key(table.begin(), table.end()));
  if (at == tables_.end()) return;
  Table& t = at->second;
  if (t.writers > 0) --t.writers;
  // Stamped even while other writers are open: after an end stamped 5, a transaction begun at 4 is
  // refused, and one begun at 6 passes once writers is 0.
  t.last_write = stamp_.fetch_add(1) + 1;
}

void StoredLinkProofs::definitions_changed() {
  const std::lock_guard lock(mutex_);
  // The entries stay, since they hold the writer counts and last stamps that find and keep still
  // need.
  for (auto& [table, t] : tables_) t.proofs.clear();
}

std::size_t StoredLinkProofs::size() const {
  const std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [table, t] : tables_) n += t.proofs.size();
  return n;
}

}  // namespace tolvane::kvs
