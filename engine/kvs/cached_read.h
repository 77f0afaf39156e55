// The two shapes of every definition read, for the catalogue (kvs/catalogue.h) only.
//
// read_definition: one point read of a definition key; absent is the kind's not-found error,
// present is decoded (bytes that do not decode: Revision).
//
// read_through: the one pattern of the definition cache's users (listings, cached lookups).
// A hit of the user's own kind E answers its handle (one more reference, nothing read). Anything
// else under the key (nothing, or an entry of another kind, which only an unexpected key clash
// can put there) is a miss: `load` computes the handle, which is stored under the key, replacing
// the other entry, and answered. A failed `load` is answered unchanged and stores nothing. The
// load and the entry are outside the statement's memory account (below).
#pragma once

#include <utility>
#include <variant>

#include "engine/err/result.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/memory_account.h"

namespace tolvane::kvs::detail {

// `not_found` makes the error for an absent key.
template <class T, class NotFound>
Result<T> read_definition(Transaction& tx, KeyRef key, NotFound&& not_found) {
  std::optional<Val> bytes = TRY(tx.get(key));
  if (!bytes) return fail(std::forward<NotFound>(not_found)());
  return definition_from_bytes<T>(std::move(*bytes));
}

template <class E, class Load>
Result<typename E::Handle> read_through(DefinitionCache& cache, Key key, Load&& load) {
  if (std::optional<CacheEntry> hit = cache.get(key)) {
    if (E* mine = std::get_if<E>(&*hit)) return std::move(mine->value);
  }
  // What the cache keeps outlives the statement that reads it first (later statements and
  // transactions answer from it): it is read, decoded and kept outside the statement's account,
  // as the store's own caches are, and the cache releases it outside any account. Nothing is
  // stored until the whole entry is made, so a failure leaves the cache as it was.
  const rt::OutsideAccount outside;
  typename E::Handle handle = TRY(std::forward<Load>(load)());
  cache.set(std::move(key), CacheEntry(E{handle}));
  return handle;
}

}  // namespace tolvane::kvs::detail
