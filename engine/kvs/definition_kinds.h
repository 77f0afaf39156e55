// The definition kinds of the catalogue (kvs/catalogue.h), one traits row each:
//
//   Def       the definition record the kind stores
//   KeyKind   its key kind (engine/key): the key of one definition, and through the kind's field
//             table the range that lists them
//   kLevel    the owning level, whose names come first: Root (none), Namespace (ns), Database
//             (ns, db), Scope (ns, db, sc), Table (ns, db, tb)
//   One       the cache entry of a single definition looked up through the cache; void: none
//   List      the cache entry of the kind's listing; void: listed from the store on every call
//   not_found the error of a lookup that finds nothing (kinds without a lookup have none)
//   fresh     the definition created on demand (namespaces, databases and tables only)
//
// Adding a definition kind is one row here, beside its key kind and its cache entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/err/engine_error.h"
#include "engine/key/database.h"
#include "engine/key/namespace.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/kvs/cache_entry.h"
#include "engine/sql/fwd.h"

namespace tolvane::kvs::def {

enum class Level : std::uint8_t { Root, Namespace, Database, Scope, Table };

// How many names name an owner of the level.
constexpr std::size_t owner_names(Level level) {
  switch (level) {
    case Level::Root: return 0;
    case Level::Namespace: return 1;
    case Level::Database: return 2;
    case Level::Scope:
    case Level::Table: return 3;
  }
  return 0;
}

struct Namespace {
  using Def = sql::DefineNamespaceStatement;
  using KeyKind = key::Namespace;
  static constexpr Level kLevel = Level::Root;
  using One = entry::NamespaceDef;
  using List = entry::Namespaces;
  static err::NsNotFound not_found(const KeyKind& k) { return {std::string(k.ns)}; }
  static Def fresh(const KeyKind& k);
};

struct RootUser {
  using Def = sql::DefineUserStatement;
  using KeyKind = key::User;
  static constexpr Level kLevel = Level::Root;
  using One = void;
  using List = void;
  static err::UserRootNotFound not_found(const KeyKind& k) { return {std::string(k.user)}; }
};

struct NamespaceUser {
  using Def = sql::DefineUserStatement;
  using KeyKind = key::NamespaceUser;
  static constexpr Level kLevel = Level::Namespace;
  using One = void;
  using List = entry::NamespaceUsers;
  static err::UserNsNotFound not_found(const KeyKind& k) { return {std::string(k.user), std::string(k.ns)}; }
};

struct NamespaceToken {
  using Def = sql::DefineTokenStatement;
  using KeyKind = key::NamespaceToken;
  static constexpr Level kLevel = Level::Namespace;
  using One = void;
  using List = entry::NamespaceTokens;
  static err::NtNotFound not_found(const KeyKind& k) { return {std::string(k.tk)}; }
};

struct Database {
  using Def = sql::DefineDatabaseStatement;
  using KeyKind = key::DatabaseAlias;
  static constexpr Level kLevel = Level::Namespace;
  using One = entry::DatabaseDef;
  using List = entry::Databases;
  static err::DbNotFound not_found(const KeyKind& k) { return {std::string(k.db)}; }
  static Def fresh(const KeyKind& k);
};

struct DatabaseUser {
  using Def = sql::DefineUserStatement;
  using KeyKind = key::DatabaseUser;
  static constexpr Level kLevel = Level::Database;
  using One = void;
  using List = entry::DatabaseUsers;
  static err::UserDbNotFound not_found(const KeyKind& k) {
    return {std::string(k.user), std::string(k.ns), std::string(k.db)};
  }
};

struct DatabaseToken {
  using Def = sql::DefineTokenStatement;
  using KeyKind = key::DatabaseToken;
  static constexpr Level kLevel = Level::Database;
  using One = void;
  using List = entry::DatabaseTokens;
  static err::DtNotFound not_found(const KeyKind& k) { return {std::string(k.tk)}; }
};

struct Analyzer {
  using Def = sql::DefineAnalyzerStatement;
  using KeyKind = key::DatabaseAnalyzer;
  static constexpr Level kLevel = Level::Database;
  using One = void;
  using List = entry::Analyzers;
  static err::AzNotFound not_found(const KeyKind& k) { return {std::string(k.az)}; }
};

struct Function {
  using Def = sql::DefineFunctionStatement;
  using KeyKind = key::DatabaseFunction;
  static constexpr Level kLevel = Level::Database;
  using One = entry::FunctionDef;
  using List = entry::Functions;
  static err::FcNotFound not_found(const KeyKind& k) { return {std::string(k.fc)}; }
};

struct Param {
  using Def = sql::DefineParamStatement;
  using KeyKind = key::DatabaseParameter;
  static constexpr Level kLevel = Level::Database;
  using One = entry::ParamDef;
  using List = entry::Params;
  static err::PaNotFound not_found(const KeyKind& k) { return {std::string(k.pa)}; }
};

struct Model {
  using Def = sql::DefineModelStatement;
  using KeyKind = key::DatabaseModel;
  static constexpr Level kLevel = Level::Database;
  using One = void;
  using List = entry::Models;
};

struct Scope {
  using Def = sql::DefineScopeStatement;
  using KeyKind = key::DatabaseScope;
  static constexpr Level kLevel = Level::Database;
  using One = void;
  using List = entry::Scopes;
  static err::ScNotFound not_found(const KeyKind& k) { return {std::string(k.sc)}; }
};

struct ScopeToken {
  using Def = sql::DefineTokenStatement;
  using KeyKind = key::ScopeToken;
  static constexpr Level kLevel = Level::Scope;
  using One = void;
  using List = entry::ScopeTokens;
  static err::StNotFound not_found(const KeyKind& k) { return {std::string(k.tk)}; }
};

struct Table {
  using Def = sql::DefineTableStatement;
  using KeyKind = key::DatabaseTable;
  static constexpr Level kLevel = Level::Database;
  using One = entry::TableDef;
  using List = entry::Tables;
  static err::TbNotFound not_found(const KeyKind& k) { return {std::string(k.tb)}; }
  static Def fresh(const KeyKind& k);
};

struct Event {
  using Def = sql::DefineEventStatement;
  using KeyKind = key::TableEvent;
  static constexpr Level kLevel = Level::Table;
  using One = void;
  using List = entry::Events;
};

struct Field {
  using Def = sql::DefineFieldStatement;
  using KeyKind = key::TableField;
  static constexpr Level kLevel = Level::Table;
  using One = void;
  using List = entry::Fields;
};

struct Index {
  using Def = sql::DefineIndexStatement;
  using KeyKind = key::IndexDefinition;
  static constexpr Level kLevel = Level::Table;
  using One = entry::IndexDef;
  using List = entry::Indexes;
  static err::IxNotFound not_found(const KeyKind& k) { return {std::string(k.ix)}; }
};

// The table views fed by a table, stored as table definitions.
struct View {
  using Def = sql::DefineTableStatement;
  using KeyKind = key::TableView;
  static constexpr Level kLevel = Level::Table;
  using One = void;
  using List = entry::ForeignTables;
};

// The live queries on a table, stored as their LIVE statements.
struct LiveQuery {
  using Def = sql::LiveStatement;
  using KeyKind = key::TableLq;
  static constexpr Level kLevel = Level::Table;
  using One = void;
  using List = entry::LiveQueries;
};

}  // namespace tolvane::kvs::def
