/*
 * Builds the definitions that the ensures write for missing namespaces, databases and tables, and
 * answers repeated lookups of a table's definitions with as little work as possible. The cached
 * functions first ask the transaction's cache for the answer it kept last, then go through the
 * keyed cache, which reads the store on a miss, and finally keep what they found for the next ask.
 * Failures are never kept. A table's five listings are also bundled into one shared set, which is
 * answered only while the cache is sharing; otherwise the caller falls back to listing one kind.
 */
#include "engine/kvs/catalogue.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/table.h"

namespace tolvane::kvs {

// Created definitions carry their name alone: no id (none is drawn for them), no comment, no
// change feed, and a table grants nothing of its own (NONE for every action).
sql::DefineNamespaceStatement def::Namespace::fresh(const KeyKind& k) {
  sql::DefineNamespaceStatement d;
  d.name.value = std::string(k.ns);
  return d;
}

// Only the database name goes into the record; the namespace counts through the key that
// ensure_defined writes it under.
sql::DefineDatabaseStatement def::Database::fresh(const KeyKind& k) {
  sql::DefineDatabaseStatement d;
  d.name.value = std::string(k.db);
  return d;
}

sql::DefineTableStatement def::Table::fresh(const KeyKind& k) {
  sql::DefineTableStatement d;
  d.name.value = std::string(k.tb);
  d.permissions = sql::Permissions{sql::Permission::None{}, sql::Permission::None{}, sql::Permission::None{},
                                   sql::Permission::None{}};
  return d;
}

namespace {

// Listings are cached under their ranges' begin keys, which start with '/'; no storage key starts
// with 0x00, so the set's key (0x00, then the fields' key) is nobody else's.
constexpr std::uint8_t kTableListsMark = 0x00;

// This has to build the same key as catalogue::list, which caches a listing under its range's
// begin key.
template <class K>
Result<Key> listing_key(std::string_view ns, std::string_view db, std::string_view tb) {
  return key::range_begin(catalogue::detail::key_of<K>(ns, db, tb));
}

// Each listing goes through catalogue::list, so kinds with a List entry may be answered from the
// cache or leave their own entries there. The set holds the shared handles, not copies of the
// definitions. The first listing or key that fails abandons the whole set.
Result<SharedDef<TableLists>> list_table(Transaction& tx, std::string_view ns, std::string_view db,
                                         std::string_view tb) {
  TableLists all;
  all.fields = TRY(catalogue::list<def::Field>(tx, ns, db, tb));
  all.indexes = TRY(catalogue::list<def::Index>(tx, ns, db, tb));
  all.events = TRY(catalogue::list<def::Event>(tx, ns, db, tb));
  all.views = TRY(catalogue::list<def::View>(tx, ns, db, tb));
  all.lives = TRY(catalogue::list<def::LiveQuery>(tx, ns, db, tb));
  all.fields_key = TRY(listing_key<def::Field>(ns, db, tb));
  all.indexes_key = TRY(listing_key<def::Index>(ns, db, tb));
  all.events_key = TRY(listing_key<def::Event>(ns, db, tb));
  all.views_key = TRY(listing_key<def::View>(ns, db, tb));
  all.lives_key = TRY(listing_key<def::LiveQuery>(ns, db, tb));
  return std::make_shared<const TableLists>(std::move(all));
}

}  // namespace

std::optional<SharedDef<TableLists>> catalogue::table_lists(Transaction& tx, std::string_view ns,
                                                             std::string_view db, std::string_view tb) {
  DefinitionCache& cache = tx.cache();
  // This test comes before the kept set is consulted, so a transaction whose cache is not sharing
  // never gets a set.
  if (!cache.sharing()) return std::nullopt;
  if (const SharedDef<TableLists>* last = cache.last_table_lists(ns, db, tb)) return *last;
  auto fields = listing_key<def::Field>(ns, db, tb);
  // The error is dropped on purpose: list_of_table then lists its kind alone and reports the
  // failure itself.
  if (!fields) return std::nullopt;
  Key key;
  // One byte more than the fields' key, for the mark in front: a key of 40 bytes makes one of 41.
  key.reserve(fields->size() + 1);
  key.push_back(kTableListsMark);
  key.insert(key.end(), fields->begin(), fields->end());
  // The loader fills entries of the same cache while this lookup is under way; the set's own entry
  // is stored after they are done.
  auto got = kvs::detail::read_through<entry::TableListings>(cache, std::move(key), [&] { return list_table(tx, ns, db, tb); });
  if (!got) return std::nullopt;
  cache.keep_table_lists(ns, db, tb, *got);
  // The handle is moved out last, since keep_table_lists above still needs it.
  return *std::move(got);
}

Result<SharedDef<sql::DefineDatabaseStatement>> catalogue::database_cached(Transaction& tx, std::string_view ns,
                                                                           std::string_view db) {
  if (const auto* last = tx.cache().last_database_def(ns, db)) return *last;
  auto found = get_cached<def::Database>(tx, ns, db);
  // A miss changes the cache by storing the entry, so the handle is kept only after the lookup is
  // over.
  if (found) tx.cache().keep_database_def(ns, db, *found);
  return found;
}

Result<SharedDef<sql::DefineTableStatement>> catalogue::table_cached(Transaction& tx, std::string_view ns,
                                                                     std::string_view db, std::string_view tb) {
  if (const auto* last = tx.cache().last_table_def(ns, db, tb)) return *last;
  auto found = get_cached<def::Table>(tx, ns, db, tb);
  // Kept after the lookup, which may itself have replaced an entry (of another kind) under the key.
  if (found) tx.cache().keep_table_def(ns, db, tb, *found);
  return found;
}

// Uses get_cached at each level, so the definitions kept by database_cached and table_cached are
// neither consulted nor replaced here.
Result<void> catalogue::check_target_defined(Transaction& tx, std::string_view ns, std::string_view db,
                                             std::string_view tb, bool strict) {
  if (!strict) return {};
  TRY(get_cached<def::Namespace>(tx, ns));
  TRY(get_cached<def::Database>(tx, ns, db));
  TRY(get_cached<def::Table>(tx, ns, db, tb));
  return {};
}

}  // namespace tolvane::kvs
