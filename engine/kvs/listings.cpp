// The definition listings of Transaction: one range read per kind and owner, decoded, shared and
// (all but the root users) cached under the range's begin key.
#include <memory>
#include <utility>

#include "engine/key/database.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/kvs/cached_read.h"
#include "engine/kvs/definition_ranges.h"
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

namespace tolvane::kvs {
namespace {

// Every definition of [begin, end) decoded into one new shared list.
template <class T>
Result<SharedDefs<T>> read_list(Transaction& tx, KeyRef begin, KeyRef end) {
  // Reads the whole range in one go, so the memory used grows with the number of definitions the
  // owner has.
  std::vector<KeyVal> pairs = TRY(tx.get_range(begin, end));
  // One pair that fails to decode fails the listing as a whole: the error is returned and no
  // partial list is handed out.
  std::vector<T> defs = TRY(definitions_from_kv<T>(std::move(pairs)));
  // The list is built as const because the cache and several callers may hold the same one; a
  // caller that wants to change it has to copy it.
  return std::make_shared<const std::vector<T>>(std::move(defs));
}

// The listing of kind E over [begin, end), cached under begin. The end key is built only on a miss.
template <class E, class End>
Result<typename E::Handle> cached_list(Transaction& tx, Result<Key> begin, End&& end) {
  // The begin key arrives as a Result so that callers can pass the key builder's outcome straight
  // in. A key that could not be encoded ends the call here, before the cache is consulted.
  Key from = TRY(std::move(begin));
  // Two copies are needed: one is moved into the cache lookup, while `from` must stay intact for
  // the range read that follows a miss.
  Key cache_key = from;
  // The loader captures `tx`, `from` and `end` by reference, which holds only while this call
  // runs; it must not be stored for later. As an example, the first list_tables("n", "d") of a
  // transaction builds both keys, reads and decodes the range; a second one builds the begin key
  // and is answered from the cache.
  return detail::read_through<E>(tx.cache(), std::move(cache_key), [&]() -> Result<typename E::Handle> {
    // `end` is forwarded, so it may be consumed by this call and must be called at most once for
    // each listing.
    const Key to = TRY(std::forward<End>(end)());
    return read_list<typename E::Def>(tx, from, to);
  });
}

}  // namespace

// Goes to the store on every call, so two calls in one transaction give two separate lists, and
// the second sees user changes made in between.
Result<SharedDefs<sql::DefineUserStatement>> Transaction::list_root_users() {
  // The keys made here are temporaries that `read_list` only refers to; they live until the end of
  // this full expression, which covers the whole read.
  return read_list<sql::DefineUserStatement>(*this, key::key_us_prefix(), key::key_us_suffix());
}

Result<SharedDefs<sql::DefineNamespaceStatement>> Transaction::list_namespaces() {
  // The range has no owner and its end key cannot fail to build, so the lambda wraps it in a
  // Result only to fit the TRY in `cached_list`.
  return cached_list<entry::Namespaces>(*this, key::key_ns_prefix(), [] { return Result<Key>(key::key_ns_suffix()); });
}

Result<SharedDefs<sql::DefineUserStatement>> Transaction::list_namespace_users(std::string_view ns) {
  // The lambda refers to this method's parameters, which outlive the call. Begin and end must be
  // built from the same owner: with mismatched arguments the range would take in other owners'
  // keys, and the wrong list would be cached under a valid begin key.
  return cached_list<entry::NamespaceUsers>(*this, namespace_user_key_prefix(ns),
                                            [&] { return namespace_user_key_suffix(ns); });
}

Result<SharedDefs<sql::DefineTokenStatement>> Transaction::list_namespace_tokens(std::string_view ns) {
  return cached_list<entry::NamespaceTokens>(*this, namespace_token_key_prefix(ns),
                                             [&] { return namespace_token_key_suffix(ns); });
}

Result<SharedDefs<sql::DefineDatabaseStatement>> Transaction::list_databases(std::string_view ns) {
  // The namespace name is part of the begin key, so listings of different namespaces are cached
  // apart.
  return cached_list<entry::Databases>(*this, namespace_database_key_prefix(ns),
                                       [&] { return namespace_database_key_suffix(ns); });
}

Result<SharedDefs<sql::DefineUserStatement>> Transaction::list_database_users(std::string_view ns,
                                                                               std::string_view db) {
  // Root, namespace and database users share one definition type. The entry kind and the key range
  // are what keep the three levels apart, so both must change together when a listing is copied
  // for a new level.
  return cached_list<entry::DatabaseUsers>(*this, database_user_key_prefix(ns, db),
                                           [&] { return database_user_key_suffix(ns, db); });
}

Result<SharedDefs<sql::DefineTokenStatement>> Transaction::list_database_tokens(std::string_view ns,
                                                                                std::string_view db) {
  // Only the tokens defined on the database itself; those of its scopes have a range of their own
  // in `list_scope_tokens`.
  return cached_list<entry::DatabaseTokens>(*this, database_token_key_prefix(ns, db),
                                            [&] { return database_token_key_suffix(ns, db); });
}

Result<SharedDefs<sql::DefineAnalyzerStatement>> Transaction::list_analyzers(std::string_view ns,
                                                                              std::string_view db) {
  // From here on the key builders come from the key headers and not from definition_ranges.h; the
  // contract is the same, a begin key that is in the listing's range or just before it and an
  // exclusive end.
  return cached_list<entry::Analyzers>(*this, key::key_az_prefix(ns, db), [&] { return key::key_az_suffix(ns, db); });
}

Result<SharedDefs<sql::DefineFunctionStatement>> Transaction::list_functions(std::string_view ns,
                                                                              std::string_view db) {
  return cached_list<entry::Functions>(*this, key::key_fc_prefix(ns, db), [&] { return key::key_fc_suffix(ns, db); });
}

Result<SharedDefs<sql::DefineParamStatement>> Transaction::list_params(std::string_view ns, std::string_view db) {
  return cached_list<entry::Params>(*this, key::key_pa_prefix(ns, db), [&] { return key::key_pa_suffix(ns, db); });
}

Result<SharedDefs<sql::DefineModelStatement>> Transaction::list_models(std::string_view ns, std::string_view db) {
  return cached_list<entry::Models>(*this, key::key_ml_prefix(ns, db), [&] { return key::key_ml_suffix(ns, db); });
}

Result<SharedDefs<sql::DefineScopeStatement>> Transaction::list_scopes(std::string_view ns, std::string_view db) {
  return cached_list<entry::Scopes>(*this, key::key_sc_prefix(ns, db), [&] { return key::key_sc_suffix(ns, db); });
}

Result<SharedDefs<sql::DefineTokenStatement>> Transaction::list_scope_tokens(std::string_view ns, std::string_view db,
                                                                             std::string_view sc) {
  // All three names go into both keys, since scopes of the same name may exist in several
  // databases.
  return cached_list<entry::ScopeTokens>(*this, scope_token_key_prefix(ns, db, sc),
                                         [&] { return scope_token_key_suffix(ns, db, sc); });
}

Result<SharedDefs<sql::DefineTableStatement>> Transaction::list_tables(std::string_view ns, std::string_view db) {
  return cached_list<entry::Tables>(*this, key::key_tb_prefix(ns, db), [&] { return key::key_tb_suffix(ns, db); });
}

Result<SharedDefs<sql::DefineEventStatement>> Transaction::list_table_events(std::string_view ns, std::string_view db,
                                                                             std::string_view tb) {
  return cached_list<entry::Events>(*this, key::key_ev_prefix(ns, db, tb),
                                    [&] { return key::key_ev_suffix(ns, db, tb); });
}

Result<SharedDefs<sql::DefineFieldStatement>> Transaction::list_table_fields(std::string_view ns, std::string_view db,
                                                                             std::string_view tb) {
  // Fields belong to one table, so a statement that touches several tables makes one range read
  // for each of them, on first use.
  return cached_list<entry::Fields>(*this, key::table_field_key_prefix(ns, db, tb),
                                    [&] { return key::table_field_key_suffix(ns, db, tb); });
}

Result<SharedDefs<sql::DefineIndexStatement>> Transaction::list_table_indexes(std::string_view ns,
                                                                              std::string_view db,
                                                                              std::string_view tb) {
  return cached_list<entry::Indexes>(*this, key::table_index_key_prefix(ns, db, tb),
                                     [&] { return key::table_index_key_suffix(ns, db, tb); });
}

Result<SharedDefs<sql::DefineTableStatement>> Transaction::list_foreign_tables(std::string_view ns,
                                                                               std::string_view db,
                                                                               std::string_view tb) {
  // Returns the same definition type as `list_tables`, but reads a range kept per source table
  // `tb`. The separate entry kind matters: the cached handle has the same type, and only the kind
  // and the key tell the two listings apart.
  return cached_list<entry::ForeignTables>(*this, key::key_ft_prefix(ns, db, tb),
                                           [&] { return key::key_ft_suffix(ns, db, tb); });
}

Result<SharedDefs<sql::LiveStatement>> Transaction::list_table_live_queries(std::string_view ns, std::string_view db,
                                                                            std::string_view tb) {
  // The elements are the live statements themselves, decoded like definitions, so they share the
  // caching of the other listings.
  return cached_list<entry::LiveQueries>(*this, key::table_lq_key_prefix(ns, db, tb),
                                         [&] { return key::table_lq_key_suffix(ns, db, tb); });
}

}  // namespace tolvane::kvs
