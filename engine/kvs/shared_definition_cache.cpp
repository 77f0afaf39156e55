/*
 * Tells from a key's bytes whether writing it can change cached definitions, and holds the cached
 * entries of the current generation. Lookups and fills carry the generation their transaction
 * began in, and a mismatch makes either do nothing. Both compare it under the mutex that also
 * covers the generation's increment and the clearing of entries.
 */
#include "engine/kvs/shared_definition_cache.h"

#include <cstddef>
#include <string_view>
#include <variant>

namespace tolvane::kvs {

namespace {

// Reads the bytes of a name and its closing 0x00 from `at`; false when no 0x00 closes it.
bool skip_key_name(KeyRef key, std::size_t& at) {
  while (at < key.size() && key[at] != 0x00) ++at;
  if (at >= key.size()) return false;
  ++at;
  return true;
}

bool key_continues_with(KeyRef key, std::size_t at, std::string_view text) {
  // Callers pass `at` no greater than the key's size; beyond it this unsigned subtraction would
  // wrap.
  if (key.size() - at < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (key[at + i] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

}  // namespace

bool key_holds_definitions(KeyRef key) {
  // Unrecognised or cut-off keys answer true: that costs at most the shared entries, while a wrong
  // false could leave stale ones.
  if (key.size() < 2 || key[0] != '/') return true;
  if (key_continues_with(key, 1, "!hb") || key_continues_with(key, 1, "!nd")) return false;
  if (key[1] != '*') return true;
  std::size_t at = 2;  // the namespace's name
  if (!skip_key_name(key, at) || at >= key.size()) return true;
  if (key[at] != '*') return true;
  ++at;  // the database's name
  if (!skip_key_name(key, at) || at >= key.size()) return true;
  const std::uint8_t in_database = key[at];
  if (in_database == '#') return false;  // change feeds
  if (in_database == '!') return !(key_continues_with(key, at + 1, "vs") || key_continues_with(key, at + 1, "ts"));
  if (in_database != '*') return true;
  ++at;  // the table's name
  if (!skip_key_name(key, at) || at >= key.size()) return true;
  switch (key[at]) {
    case '*':  // records
    case '~':  // graph edges
    case '+':  // index entries and index structures
      return false;
    case '!': return !key_continues_with(key, at + 1, "bs");  // a full-text index's state
    default: return true;
  }
}

std::optional<CacheEntry> SharedDefinitionCache::get(std::uint64_t generation, KeyRef key) const {
  std::lock_guard lock(entries_mutex_);
  if (generation != generation_) return std::nullopt;
  return entries_.get(key);
}

void SharedDefinitionCache::publish(std::uint64_t generation, KeyRef key, const CacheEntry& entry) {
  if (std::holds_alternative<entry::IdGenerator>(entry)) return;
  std::lock_guard lock(entries_mutex_);
  // A transaction older than the last definitions commit may arrive here late; storing its read
  // would hand old definitions to newer transactions.
  if (generation != generation_) return;
  entries_.set(Key(key.begin(), key.end()), entry);
}

std::uint64_t SharedDefinitionCache::generation() const {
  std::lock_guard lock(entries_mutex_);
  return generation_;
}

std::size_t SharedDefinitionCache::size() const {
  std::lock_guard lock(entries_mutex_);
  return entries_.size();
}

}  // namespace tolvane::kvs
