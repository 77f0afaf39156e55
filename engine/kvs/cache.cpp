/*
 * Answers lookups from a transaction's own entries first and the linked shared cache second,
 * keeping a shared hit among its own. Lookups, stores and removals settle before they search, so
 * that listings held as one set get entries of their own once the sharing has ended. A store is
 * offered to the shared cache while the link lasts; a removal or a clear ends it. The last table
 * and database are remembered beside the entries, and changes_ decides whether the definitions
 * kept there may still be answered.
 */
#include "engine/kvs/cache.h"

#include <algorithm>
#include <utility>

#include "engine/kvs/shared_definition_cache.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/util/sip_hash.h"

namespace tolvane::kvs {

std::size_t DefinitionCache::KeyHash::operator()(KeyRef key) const {
  return static_cast<std::size_t>(
      util::sip_hash13(k0, k1, std::string_view(reinterpret_cast<const char*>(key.data()), key.size())));
}

// Every transaction has a cache: its keys come from the thread's random pair (sql::HashKeys), not
// from two reads of the system's randomness each.
DefinitionCache::DefinitionCache() : map_(0, [] {
  const sql::HashKeys keys = sql::HashKeys::next();
  return KeyHash{keys.k0, keys.k1};
}()) {}

namespace {

// The short list's entry under `key`, or its end.
template <class List>
auto short_entry(List& list, KeyRef key) {
  return std::ranges::find_if(list, [&](const auto& e) { return e.first.size() == key.size() && std::ranges::equal(e.first, key); });
}

}  // namespace

// Does not settle, because the spreading itself calls it; public callers settle first. Use the
// pointer at once: a removal from the short list moves the later entries to other places.
CacheEntry* DefinitionCache::find(KeyRef key) const {
  if (auto it = short_entry(short_, key); it != short_.end()) return &it->second;
  if (map_.empty()) return nullptr;  // the common case: no hashing
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

void DefinitionCache::add(Key key, CacheEntry entry) const {
  // A place freed by a removal is filled again even while the map holds entries.
  if (short_.size() < kShortEntries) {
    if (short_.capacity() == 0) short_.reserve(kShortEntries);
    short_.emplace_back(std::move(key), std::move(entry));
    return;
  }
  // emplace would leave an earlier entry under the key and drop this one, so callers first make
  // sure that find has none.
  map_.emplace(std::move(key), std::move(entry));
}

std::optional<CacheEntry> DefinitionCache::get(KeyRef key) const {
  settle();
  if (const CacheEntry* mine = find(key)) return *mine;
  if (shared_ == nullptr) return std::nullopt;
  std::optional<CacheEntry> hit = shared_->get(generation_, key);
  if (hit) {
    const rt::OutsideAccount outside;  // kept beyond the statement, as what the cache reads is
    add(Key(key.begin(), key.end()), *hit);
  }
  return hit;
}

void DefinitionCache::set(Key key, CacheEntry entry) {
  settle();
  // Offered before the moves below, while key and entry still have their contents.
  if (shared_ != nullptr) shared_->publish(generation_, key, entry);
  if (CacheEntry* mine = find(key)) {
    {
      const rt::OutsideAccount outside;  // what the cache kept, released where it was taken
      *mine = std::move(entry);
    }
    // Ends the validity of definitions kept in last_: one kept at count 4 is no longer answered at
    // count 5.
    ++changes_;
    return;
  }
  add(std::move(key), std::move(entry));
}

void DefinitionCache::stop_sharing() {
  if (shared_ == nullptr) return;
  shared_ = nullptr;
  // Only marked as due here. A second call returns above, so the sets are not spread twice.
  spread_pending_ = true;
}

void DefinitionCache::spread_table_listings() const {
  spread_pending_ = false;
  // The handles are gathered first because add may grow the containers and invalidate the
  // iterators of the loops below.
  std::vector<entry::TableListings::Handle> together;
  const auto collect = [&](const CacheEntry& e) {
    if (const auto* t = std::get_if<entry::TableListings>(&e)) together.push_back(t->value);
  };
  for (const ShortEntry& e : short_) collect(e.second);
  for (const auto& e : map_) collect(e.second);
  const auto spread = [&](const Key& key, CacheEntry entry) {
    if (find(key) == nullptr) add(key, std::move(entry));
  };
  for (const auto& t : together) {
    spread(t->fields_key, entry::Fields{t->fields});
    spread(t->indexes_key, entry::Indexes{t->indexes});
    spread(t->events_key, entry::Events{t->events});
    spread(t->views_key, entry::ForeignTables{t->views});
    spread(t->lives_key, entry::LiveQueries{t->lives});
  }
}

std::optional<CacheEntry> DefinitionCache::remove(KeyRef key) {
  // The link must end before settle: only then are the sets spread, and a listing held only in a
  // set can be found below. It ends even when nothing is found.
  stop_sharing();
  settle();
  if (auto it = short_entry(short_, key); it != short_.end()) {
    // Moved out before the erase, which closes the gap with the later entries.
    CacheEntry out = std::move(it->second);
    short_.erase(it);
    ++changes_;
    return out;
  }
  if (map_.empty()) return std::nullopt;
  const auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  CacheEntry out = std::move(it->second);
  map_.erase(it);
  ++changes_;
  return out;
}

DefinitionCache::LastTable& DefinitionCache::last_for(std::string_view ns, std::string_view db,
                                                      std::optional<std::string_view> tb) {
  if (!last_.in(ns, db)) {
    // A table of the same name in another database is a different table, so everything kept goes.
    last_ = LastTable{};
    last_.ns = std::string(ns);
    last_.db = std::string(db);
  }
  // Only the table's part is emptied: going from table a to b in one database keeps the database
  // definition. Without tb the table's part stays as it is.
  if (tb && !last_.of(ns, db, *tb)) {
    last_.tb = std::string(*tb);
    last_.def.reset();
    last_.lists.reset();
  }
  return last_;
}

void DefinitionCache::keep_database_def(std::string_view ns, std::string_view db,
                                        SharedDef<sql::DefineDatabaseStatement> def) {
  // Taken before last_for, which may release earlier names and definitions as well as store new
  // names.
  const rt::OutsideAccount outside;
  LastTable& last = last_for(ns, db, std::nullopt);
  last.database = std::move(def);
  last.database_changes = changes_;
}

void DefinitionCache::keep_table_def(std::string_view ns, std::string_view db, std::string_view tb,
                                     SharedDef<sql::DefineTableStatement> def) {
  const rt::OutsideAccount outside;  // kept beyond the statement, as the entries are
  LastTable& last = last_for(ns, db, tb);
  last.def = std::move(def);
  last.table_changes = changes_;
}

void DefinitionCache::keep_table_lists(std::string_view ns, std::string_view db, std::string_view tb,
                                       SharedDef<TableLists> lists) {
  if (shared_ == nullptr) return;
  const rt::OutsideAccount outside;
  last_for(ns, db, tb).lists = std::move(lists);
}

void DefinitionCache::clear() {
  shared_ = nullptr;
  // The entries are dropped below, so a spread still due would have nothing to store.
  spread_pending_ = false;
  {
    const rt::OutsideAccount outside;  // what the cache kept, released where it was taken
    short_.clear();
    map_.clear();
    last_ = LastTable{};
  }
  ++changes_;
}

DefinitionCache::~DefinitionCache() {
  // The contents are released by hand because members are destroyed after this body, when
  // `outside` is already gone.
  const rt::OutsideAccount outside;
  last_ = LastTable{};
  short_.clear();
  map_.clear();
}

std::optional<CacheEntry> tx_cache_get(const DefinitionCache& cache, KeyRef key) { return cache.get(key); }
void tx_cache_set(DefinitionCache& cache, Key key, CacheEntry entry) { cache.set(std::move(key), std::move(entry)); }
std::optional<CacheEntry> tx_cache_remove(DefinitionCache& cache, KeyRef key) { return cache.remove(key); }
void transaction_cache_clear(Transaction& tx) { tx.cache().clear(); }

}  // namespace tolvane::kvs
