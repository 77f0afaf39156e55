// CacheEntry: one value of a transaction's definition cache (kvs/cache.h).
//
// A tagged union of 27 kinds in this fixed order (the order is the variant index):
//
//    0 DatabaseDef      one database           13 Fields           fields of a table
//    1 FunctionDef      one function           14 ForeignTables    views fed by a table
//    2 IndexDef         one index              15 Indexes          indexes of a table
//    3 ModelDef         one model              16 LiveQueries      live queries of a table
//    4 NamespaceDef     one namespace          17 Models           models of a database
//    5 ParamDef         one parameter          18 Namespaces       all namespaces
//    6 TableDef         one table              19 NamespaceTokens  tokens of a namespace
//    7 Analyzers        analyzers of a db      20 NamespaceUsers   users of a namespace
//    8 Databases        databases of a ns      21 Params           parameters of a database
//    9 DatabaseTokens   tokens of a database   22 Scopes           scopes of a database
//   10 DatabaseUsers    users of a database    23 ScopeTokens      tokens of a scope
//   11 Events           events of a table      24 Tables           tables of a database
//   12 Functions        functions of a db      25 IdGenerator      an id generator's working state
//                                              26 TableListings    the listings of a table at once
//
// Kinds 0 to 24 and 26 hold one shared handle (definition_handles.h): copying an entry takes one more
// reference and never copies a definition. Kinds with the same payload type (9, 19, 23; 10, 20;
// 6 aside, 14 and 24) are distinct types here, so an entry of one is never taken for another.
// Kind 25 is a plain value: a copy is a deep copy that can be changed without touching the cached
// state until it is stored back.
//
// Header of forward declarations only: the variant never needs a complete definition type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "engine/kvs/definition_handles.h"
#include "engine/key/kv.h"

namespace tolvane::kvs {

// The listings of one table that a record's steps read, with the cache keys each is listed under.
struct TableLists {
  SharedDefs<sql::DefineFieldStatement> fields;
  SharedDefs<sql::DefineIndexStatement> indexes;
  SharedDefs<sql::DefineEventStatement> events;
  SharedDefs<sql::DefineTableStatement> views;  // the views the table feeds
  SharedDefs<sql::LiveStatement> lives;
  Key fields_key, indexes_key, events_key, views_key, lives_key;
};

namespace entry {

// One shared definition of type T; N tells kinds with the same T apart.
template <class T, int N>
struct One {
  using Def = T;
  using Handle = SharedDef<T>;
  Handle value;
};

// A shared list of definitions of type T in key order; N tells kinds with the same T apart.
template <class T, int N>
struct List {
  using Def = T;
  using Handle = SharedDefs<T>;
  Handle value;
};

using DatabaseDef = One<sql::DefineDatabaseStatement, 0>;
using FunctionDef = One<sql::DefineFunctionStatement, 1>;
using IndexDef = One<sql::DefineIndexStatement, 2>;
using ModelDef = One<sql::DefineModelStatement, 3>;
using NamespaceDef = One<sql::DefineNamespaceStatement, 4>;
using ParamDef = One<sql::DefineParamStatement, 5>;
using TableDef = One<sql::DefineTableStatement, 6>;
using Analyzers = List<sql::DefineAnalyzerStatement, 7>;
using Databases = List<sql::DefineDatabaseStatement, 8>;
using DatabaseTokens = List<sql::DefineTokenStatement, 9>;
using DatabaseUsers = List<sql::DefineUserStatement, 10>;
using Events = List<sql::DefineEventStatement, 11>;
using Functions = List<sql::DefineFunctionStatement, 12>;
using Fields = List<sql::DefineFieldStatement, 13>;
using ForeignTables = List<sql::DefineTableStatement, 14>;
using Indexes = List<sql::DefineIndexStatement, 15>;
using LiveQueries = List<sql::LiveStatement, 16>;
using Models = List<sql::DefineModelStatement, 17>;
using Namespaces = List<sql::DefineNamespaceStatement, 18>;
using NamespaceTokens = List<sql::DefineTokenStatement, 19>;
using NamespaceUsers = List<sql::DefineUserStatement, 20>;
using Params = List<sql::DefineParamStatement, 21>;
using Scopes = List<sql::DefineScopeStatement, 22>;
using ScopeTokens = List<sql::DefineTokenStatement, 23>;
using Tables = List<sql::DefineTableStatement, 24>;

// The working state of an identifier generator, kept under the generator's own key ("/!ni", the
// database and table id keys).
struct IdGenerator {
  Key key;                                             // the generator's storage key
  std::optional<std::vector<std::uint32_t>> available;  // ids free for reuse, ascending; none: no such id
  std::uint32_t next = 0;                              // the next never-used id
  bool updated = false;                                // an id was taken since the state was loaded
  friend bool operator==(const IdGenerator&, const IdGenerator&) = default;
};

// Fields, indexes, events, views and live queries of one table together (catalogue::table_lists).
// Only a cache that shares its store's cache holds one; when the sharing ends, its lists are
// stored under their own keys (those not holding an entry already), as the five listings would
// have left them.
struct TableListings {
  using Handle = SharedDef<TableLists>;
  Handle value;
};

}  // namespace entry

using CacheEntry =
    std::variant<entry::DatabaseDef, entry::FunctionDef, entry::IndexDef, entry::ModelDef, entry::NamespaceDef,
                 entry::ParamDef, entry::TableDef, entry::Analyzers, entry::Databases, entry::DatabaseTokens,
                 entry::DatabaseUsers, entry::Events, entry::Functions, entry::Fields, entry::ForeignTables,
                 entry::Indexes, entry::LiveQueries, entry::Models, entry::Namespaces, entry::NamespaceTokens,
                 entry::NamespaceUsers, entry::Params, entry::Scopes, entry::ScopeTokens, entry::Tables,
                 entry::IdGenerator, entry::TableListings>;

inline constexpr std::size_t kCacheEntryKinds = 27;
static_assert(std::variant_size_v<CacheEntry> == kCacheEntryKinds);

}  // namespace tolvane::kvs
