// The catalogue: the definitions stored in a transaction, by kind (kvs/definition_kinds.h), above
// the transaction's bytes and beside its definition cache.
//
//   catalogue::list<def::Table>(tx, ns, db)             every table of a database
//   catalogue::list_each<def::Param>(tx, each, ns, db)  the same one at a time, none kept
//   catalogue::get<def::Table>(tx, ns, db, tb)          one table, owned, read from the store
//   catalogue::get_cached<def::Table>(tx, ns, db, tb)   one table, shared, through the cache
//   catalogue::ensure<def::Table>(tx, ns, db, tb, strict)          the table, created when missing
//   catalogue::ensure_cached<def::Table>(tx, ns, db, tb, strict)   the same through the cache
//
// Listings: every definition of the kind under one owner, in key order (the byte order of the
// names; of the ids for live queries), read from the kind's range. Kinds with a List entry are
// cached under the range's begin key: a second call in the same transaction returns the same
// shared list without reading the store, whatever the transaction wrote since, until the entry is
// cleared. A value in the range that does not decode fails the listing (Revision); nothing is
// cached then.
//
// get: one point read, a fresh value the caller owns, the cache neither read nor filled. Absent:
// the kind's not-found error naming what is missing. Bytes that do not decode: Revision.
//
// get_cached (kinds with a One entry): through the cache, under the definition's own key; a hit
// answers the shared record without reading the store (also once the transaction has ended); a
// miss reads, decodes and caches it. Absent definitions are not cached.
//
// ensure (kinds with `fresh`): the stored definition; when it is missing and `strict` is off, a
// fresh one carrying only its name (a table also NONE for all four permissions; no id) is written
// with put_new (so a read-only transaction refuses it with TxReadonly) and returned. Strict and
// missing: the not-found error, nothing written. Each level creates only itself. ensure_cached
// looks up through the cache; a created definition is returned in a new handle and not cached (the
// next cached lookup reads it back). Neither changes the cache.
//
// The definition records come with this header, complete, so that callers can hold what they get.
// A name the key encoding refuses (empty, or holding 0x00) is Encode. Threads: one caller at a
// time per transaction, as the transaction itself.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/field_table.h"
#include "engine/kvs/cached_read.h"
#include "engine/kvs/definition_kinds.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/analyzer.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/event.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/function.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/statements/define/model.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/sql/ast/statements/define/scope.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/define/token.h"
#include "engine/sql/ast/statements/define/user.h"
#include "engine/sql/ast/statements/live.h"

namespace tolvane::kvs::catalogue {

namespace detail {

template <class K>
concept Cached = !std::is_void_v<typename K::One>;
template <class K>
concept Lookup = requires(const typename K::KeyKind& k) { K::not_found(k); };
template <class K>
concept Creatable = Lookup<K> && requires(const typename K::KeyKind& k) { K::fresh(k); };

// The kind's key record from its names; `strict` after them for the ensures.
template <class K, class... S>
  requires(sizeof...(S) <= key::field::name_count<typename K::KeyKind>())
typename K::KeyKind key_of(const S&... names) {
  return key::with_names<typename K::KeyKind>(names...);
}

template <class K, class... A>
std::pair<typename K::KeyKind, bool> key_and_flag(const A&... args) {
  constexpr std::size_t n = sizeof...(A) - 1;
  const auto all = std::forward_as_tuple(args...);
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::pair<typename K::KeyKind, bool>(key_of<K>(std::get<I>(all)...), std::get<n>(all));
  }(std::make_index_sequence<n>{});
}

// The listing range's end: the key kind's own when it has one, else the generic one.
template <class KK>
Result<Key> listing_end(const KK& owner) {
  if constexpr (requires { KK::listing_end(owner); }) {
    return KK::listing_end(owner);
  } else {
    return key::range_end(owner);
  }
}

template <class T>
Result<SharedDefs<T>> read_list(Transaction& tx, KeyRef begin, KeyRef end) {
  std::vector<KeyVal> pairs = TRY(tx.get_range(begin, end));
  std::vector<T> defs = TRY(definitions_from_kv<T>(std::move(pairs)));
  return std::make_shared<const std::vector<T>>(std::move(defs));
}

template <class K>
Result<SharedDef<typename K::Def>> cached_lookup(Transaction& tx, const typename K::KeyKind& k) {
  using Def = typename K::Def;
  const Key key = TRY(k.encode());
  return kvs::detail::read_through<typename K::One>(tx.cache(), key, [&]() -> Result<SharedDef<Def>> {
    Def def = TRY(kvs::detail::read_definition<Def>(tx, key, [&] { return K::not_found(k); }));
    return std::make_shared<const Def>(std::move(def));
  });
}

// The lookup's answer when it found the definition, failed otherwise than with the kind's
// not-found error, or missed in strict mode; else the fresh definition, written with put_new.
template <class K, class Found, class Wrap>
Result<Found> ensure_defined(Transaction& tx, Result<Found> found, bool strict, const typename K::KeyKind& k,
                             Wrap&& wrap) {
  using NotFound = decltype(K::not_found(k));
  if (found.has_value() || !found.error().template is<NotFound>() || strict) return found;
  const Key key = TRY(k.encode());
  typename K::Def fresh = K::fresh(k);
  const Val bytes = TRY(definition_to_bytes(fresh));
  TRY(tx.put_new(K::KeyKind::kCategory, key, bytes));
  return std::forward<Wrap>(wrap)(std::move(fresh));
}

}  // namespace detail

template <class K, class... S>
  requires(sizeof...(S) == def::owner_names(K::kLevel))
Result<SharedDefs<typename K::Def>> list(Transaction& tx, const S&... owner) {
  using Def = typename K::Def;
  const typename K::KeyKind of = detail::key_of<K>(owner...);
  Key begin = TRY(key::range_begin(of));
  if constexpr (std::is_void_v<typename K::List>) {
    const Key end = TRY(detail::listing_end(of));
    return detail::read_list<Def>(tx, begin, end);
  } else {
    Key cache_key = begin;
    return kvs::detail::read_through<typename K::List>(tx.cache(), std::move(cache_key),
                                                       [&]() -> Result<SharedDefs<Def>> {
                                                         const Key end = TRY(detail::listing_end(of));
                                                         return detail::read_list<Def>(tx, begin, end);
                                                       });
  }
}

// Every definition `list` would list, handed to `each` (a callable taking the definition and
// answering Result<void>) one at a time in key order, decoded from the store a few pairs at a
// time and let go after its call: a listing of large definitions (parameters holding long values)
// never holds them all at once. The cache is neither read nor filled. The first failure ends it.
template <class K, class Each, class... S>
  requires(sizeof...(S) == def::owner_names(K::kLevel))
Result<void> list_each(Transaction& tx, Each&& each, const S&... owner) {
  using Def = typename K::Def;
  constexpr std::uint32_t kPairsPerRead = 8;
  const typename K::KeyKind of = detail::key_of<K>(owner...);
  std::optional<RangeCursor> cursor = RangeCursor{TRY(key::range_begin(of)), TRY(detail::listing_end(of))};
  while (cursor) {
    ScanBatch batch = TRY(tx.scan(*cursor, kPairsPerRead));
    cursor = std::move(batch.next);
    for (KeyVal& pair : batch.pairs) {
      Val bytes = std::move(pair.second);
      TRY(each(TRY(definition_from_bytes<Def>(std::move(bytes)))));
    }
    if (batch.pairs.empty()) break;
  }
  return {};
}

// The five listings of one table a record's steps read (fields, indexes, events, views fed, live
// queries), taken with one cache lookup: only while the transaction's cache shares its store's
// (there every entry is what the committed definitions of its generation answer, so the set is
// what each listing answers). The first call of a generation lists all five and keeps the set.
// Not sharing, or one of the listings failed: nothing, and the caller lists its kind alone.
std::optional<SharedDef<TableLists>> table_lists(Transaction& tx, std::string_view ns, std::string_view db,
                                                 std::string_view tb);

// The table's definition as get_cached<def::Table> answers it, kept for the next ask of the same
// names while the transaction's cache changes nothing (DefinitionCache::last_table_def): the
// records of a statement ask for their table's again and again.
Result<SharedDef<sql::DefineTableStatement>> table_cached(Transaction& tx, std::string_view ns, std::string_view db,
                                                          std::string_view tb);

// The database's definition as get_cached<def::Database> answers it, kept likewise.
Result<SharedDef<sql::DefineDatabaseStatement>> database_cached(Transaction& tx, std::string_view ns,
                                                                std::string_view db);

// The list of kind K in a set of table_lists.
template <class K>
const SharedDefs<typename K::Def>& pick(const TableLists& all) {
  if constexpr (std::is_same_v<K, def::Field>) return all.fields;
  else if constexpr (std::is_same_v<K, def::Index>) return all.indexes;
  else if constexpr (std::is_same_v<K, def::Event>) return all.events;
  else if constexpr (std::is_same_v<K, def::View>) return all.views;
  else {
    static_assert(std::is_same_v<K, def::LiveQuery>);
    return all.lives;
  }
}

// The table's listing of kind K from a set table_lists answered, or listed alone without one.
template <class K>
Result<SharedDefs<typename K::Def>> list_of_table(Transaction& tx, const std::optional<SharedDef<TableLists>>& all,
                                                  std::string_view ns, std::string_view db, std::string_view tb) {
  if (all) return pick<K>(**all);
  return list<K>(tx, ns, db, tb);
}

template <class K, class... S>
  requires detail::Lookup<K> && (sizeof...(S) == key::field::name_count<typename K::KeyKind>())
Result<typename K::Def> get(Transaction& tx, const S&... names) {
  const typename K::KeyKind k = detail::key_of<K>(names...);
  const Key key = TRY(k.encode());
  return kvs::detail::read_definition<typename K::Def>(tx, key, [&] { return K::not_found(k); });
}

template <class K, class... S>
  requires detail::Lookup<K> && detail::Cached<K> && (sizeof...(S) == key::field::name_count<typename K::KeyKind>())
Result<SharedDef<typename K::Def>> get_cached(Transaction& tx, const S&... names) {
  return detail::cached_lookup<K>(tx, detail::key_of<K>(names...));
}

// ensure<K>(tx, names..., strict)
template <class K, class... A>
  requires detail::Creatable<K> && (sizeof...(A) == key::field::name_count<typename K::KeyKind>() + 1)
Result<typename K::Def> ensure(Transaction& tx, const A&... names_then_strict) {
  using Def = typename K::Def;
  const auto [k0, strict] = detail::key_and_flag<K>(names_then_strict...);
  const typename K::KeyKind& k = k0;
  const Key key = TRY(k.encode());
  Result<Def> found = kvs::detail::read_definition<Def>(tx, key, [&] { return K::not_found(k); });
  return detail::ensure_defined<K>(tx, std::move(found), strict, k, [](Def d) { return d; });
}

// ensure_cached<K>(tx, names..., strict)
template <class K, class... A>
  requires detail::Creatable<K> && detail::Cached<K> &&
           (sizeof...(A) == key::field::name_count<typename K::KeyKind>() + 1)
Result<SharedDef<typename K::Def>> ensure_cached(Transaction& tx, const A&... names_then_strict) {
  using Def = typename K::Def;
  const auto [k0, strict] = detail::key_and_flag<K>(names_then_strict...);
  const typename K::KeyKind& k = k0;
  return detail::ensure_defined<K>(tx, detail::cached_lookup<K>(tx, k), strict, k,
                                   [](Def d) { return std::make_shared<const Def>(std::move(d)); });
}

// In strict mode, that the namespace, the database and the table are defined (the first
// not-found error, namespace first); otherwise success at once, nothing read. The cache entries
// filled stay for the record steps that follow.
Result<void> check_target_defined(Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                                  bool strict);

}  // namespace tolvane::kvs::catalogue
