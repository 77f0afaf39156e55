// DefinitionCache: the private cache of one Transaction, from the exact bytes of a storage key to
// one CacheEntry (cache_entry.h).
//
// What lies under which key is up to its users: a single definition under its own definition key,
// a listing under the begin key of its range, an id generator's state under the generator's key.
// Users follow one pattern: build the key; a hit of their own kind answers; otherwise (a miss, or
// an entry of another kind, which they treat as a miss) they compute the answer from the store and
// store it, replacing whatever was there. A failed computation stores nothing.
//
// The first entries (kShortEntries, as many as one CREATE of a table uses) are kept in a short
// list searched in order, which needs no hashing and no node per entry; later ones go into a keyed
// hash map. Which of the two holds an entry changes no answer.
//
// Memory: an entry outlives the statement that read it, so it is read, decoded and kept outside the
// statement's memory account (cached_read.h) and released outside it (a replacement, a clear, the
// cache's end); the statement holds what it reads of an entry in place.
//
// No bound and no eviction: an entry stays until it is replaced or removed, the cache is cleared
// (every DEFINE and REMOVE clears it before it writes), or the transaction is released. Commit and
// cancel leave it alone, so answers cached before them stay available. Handles taken out of the
// cache outlive it as long as their holders keep them.
//
// A transaction's cache is linked to its store's shared cache (kvs/shared_definition_cache.h): a
// miss here is looked up there before the caller reads the store, and what the caller stores is
// offered there too, until the first clear or removal (or a write of a definition key by the
// transaction) ends the link for good.
//
// Threads: none of its own; it is reached only through a Transaction its caller holds
// exclusively. The operations cannot fail.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/key/kv.h"
#include "engine/kvs/cache_entry.h"
#include "engine/kvs/fwd.h"

namespace tolvane::kvs {

class DefinitionCache {
 public:
  // Empty, with hash keys of its own; nothing is allocated before the first entry.
  DefinitionCache();
  // Releases its entries outside any memory account: they were kept outside one.
  ~DefinitionCache();

  // A copy of the entry under exactly these bytes (one more reference to a shared payload; a deep
  // copy of an id generator's state), or nothing.
  std::optional<CacheEntry> get(KeyRef key) const;
  // Stores the entry, replacing and releasing an earlier one under the same key.
  void set(Key key, CacheEntry entry);
  // Takes the entry out, or nothing when there is none.
  std::optional<CacheEntry> remove(KeyRef key);
  // Releases every entry; the table keeps its storage for reuse. Ends the shared link.
  void clear();

  // Links the cache to the shared one for a transaction of `generation`.
  void share(SharedDefinitionCache* shared, std::uint64_t generation) {
    shared_ = shared;
    generation_ = generation;
  }
  // Ends the shared link for the rest of this cache's life. A table's listings held together
  // (entry::TableListings) are then stored under their own keys, before the next operation.
  void stop_sharing();
  bool sharing() const { return shared_ != nullptr; }

  // Counts the replacements and removals of entries and the clears; a new entry or a lookup counts
  // nothing. While it stays the same, every entry the cache held is still the one it answers, so a
  // handle taken from it earlier is what a lookup under the same key would answer now.
  std::uint64_t changes() const { return changes_; }

  // The table whose definition and listings kvs::catalogue answered last (table_cached,
  // table_lists), and its database's definition (database_cached), kept by their names: the
  // records of one statement ask for the same table's again and again, and find them without
  // building and hashing their keys. A definition holds while changes() stays what it was when
  // kept, the listings while the cache shares its store's (they are kept only then); a clear drops
  // them all. Kept and released outside any memory account, as the entries are.
  struct LastTable {
    std::string ns, db;
    std::optional<std::string> tb;  // none: only the database is kept
    std::uint64_t table_changes = 0;  // changes() when `def` was kept
    std::optional<SharedDef<sql::DefineTableStatement>> def;
    std::optional<SharedDef<TableLists>> lists;
    std::uint64_t database_changes = 0;  // changes() when `database` was kept
    std::optional<SharedDef<sql::DefineDatabaseStatement>> database;
    // Asked for every step of every record: the lengths first, then the bytes.
    static bool same(const std::string& a, std::string_view b) {
      return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
    }
    bool in(std::string_view n, std::string_view d) const { return same(db, d) && same(ns, n); }
    bool of(std::string_view n, std::string_view d, std::string_view t) const { return tb && same(*tb, t) && in(n, d); }
  };
  const SharedDef<sql::DefineTableStatement>* last_table_def(std::string_view ns, std::string_view db,
                                                             std::string_view tb) const {
    return last_.def && last_.table_changes == changes_ && last_.of(ns, db, tb) ? &*last_.def : nullptr;
  }
  const SharedDef<TableLists>* last_table_lists(std::string_view ns, std::string_view db, std::string_view tb) const {
    return last_.lists && shared_ != nullptr && last_.of(ns, db, tb) ? &*last_.lists : nullptr;
  }
  const SharedDef<sql::DefineDatabaseStatement>* last_database_def(std::string_view ns, std::string_view db) const {
    return last_.database && last_.database_changes == changes_ && last_.in(ns, db) ? &*last_.database : nullptr;
  }
  void keep_table_def(std::string_view ns, std::string_view db, std::string_view tb,
                      SharedDef<sql::DefineTableStatement> def);
  void keep_table_lists(std::string_view ns, std::string_view db, std::string_view tb, SharedDef<TableLists> lists);
  void keep_database_def(std::string_view ns, std::string_view db, SharedDef<sql::DefineDatabaseStatement> def);

  std::size_t size() const {
    settle();
    return short_.size() + map_.size();
  }
  bool empty() const {
    settle();
    return short_.empty() && map_.empty();
  }

  // Entries kept in the short list before the map takes the rest: their room (reserved at the
  // first entry) stays under the size the allocator's per-thread cache serves.
  static constexpr std::size_t kShortEntries = 8;

 private:
  // Keyed per cache: definition names come from queries, so keys chosen to collide must not be
  // able to slow the map down.
  struct KeyHash {
    using is_transparent = void;
    std::uint64_t k0 = 0, k1 = 0;
    std::size_t operator()(KeyRef key) const;
  };
  struct KeyEq {
    using is_transparent = void;
    bool operator()(KeyRef a, KeyRef b) const { return std::ranges::equal(a, b); }
  };
  using ShortEntry = std::pair<Key, CacheEntry>;
  // The entry under `key` in either of the two, or null.
  CacheEntry* find(KeyRef key) const;
  // Stores a new entry (none under `key` yet) in the short list while it has room, else the map.
  void add(Key key, CacheEntry entry) const;
  // Each list of each entry::TableListings under its own key, where no entry is yet. Left until
  // the cache is used again after the sharing ended: a committed transaction's cache mostly is not.
  void spread_table_listings() const;
  void settle() const {
    if (spread_pending_) spread_table_listings();
  }
  // Mutable: a shared hit is kept here, so that the next lookup takes no lock.
  mutable std::vector<ShortEntry> short_;
  mutable std::unordered_map<Key, CacheEntry, KeyHash, KeyEq> map_;
  SharedDefinitionCache* shared_ = nullptr;
  std::uint64_t generation_ = 0;
  std::uint64_t changes_ = 0;
  mutable bool spread_pending_ = false;
  LastTable last_;
  // last_ for these names: kept as they are (the database's answer while the database is the
  // same), or emptied and named anew.
  LastTable& last_for(std::string_view ns, std::string_view db, std::optional<std::string_view> tb);
};

// The cache operations under their usual names.
std::optional<CacheEntry> tx_cache_get(const DefinitionCache& cache, KeyRef key);
void tx_cache_set(DefinitionCache& cache, Key key, CacheEntry entry);
std::optional<CacheEntry> tx_cache_remove(DefinitionCache& cache, KeyRef key);
// Empties the transaction's cache (DEFINE and REMOVE, before they write).
void transaction_cache_clear(Transaction& tx);

}  // namespace tolvane::kvs
