// The keys of one database, D = "/" "*" ns 0x00 "*" db 0x00, and the ranges that list them.
//
//   DatabaseRoot             D                              nothing stored: head of the database
//   DatabaseAnalyzer         D "!az" az 0x00                an analyzer definition
//   DatabaseFunction         D "!fn" fc 0x00                a function definition
//   DatabaseModel            D "!ml" ml 0x00 vn 0x00        a model definition, name and version
//   DatabaseParameter        D "!pa" pa 0x00                a parameter definition
//   DatabaseScope            D "!sc" sc 0x00                a scope definition
//   DatabaseTable            D "!tb" tb 0x00                a table definition
//   DatabaseToken            D "!tk" tk 0x00                a database-level token definition
//   DatabaseUser             D "!us" user 0x00              a database-level user definition
//   DatabaseVersionstamp     D "!vs"                        the latest versionstamp (10 bytes)
//   ScopeRoot                D 0xB1 sc 0x00                 nothing stored: head of the scope
//   ScopeToken               D 0xB1 sc 0x00 "!tk" tk 0x00   a scope-level token definition
//   DatabaseTableIdentifier  "/" "+" ns-id(u32) "*" db-id(u32) "!ti"
//                                                           the table id generator's state
// The timestamp key (Ts) is in ts.h, the change-feed key (Cf) in change.h.
//
// A listing reads [D marker 0x00, D marker 0xFF): every child continues with a non-empty name,
// whose bytes are never 0xFF. Records borrow their names. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/key_writer.h"

namespace tolvane::key {

struct DatabaseRoot {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseRoot;
  std::string_view ns, db;
  Result<Key> encode() const;
};

struct DatabaseAnalyzer {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseAnalyzer;
  std::string_view ns, db, az;
  Result<Key> encode() const;
};

struct DatabaseFunction {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseFunction;
  std::string_view ns, db, fc;
  Result<Key> encode() const;
};

struct DatabaseModel {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseModel;
  std::string_view ns, db, ml, vn;
  Result<Key> encode() const;
};

struct DatabaseParameter {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseParameter;
  std::string_view ns, db, pa;
  Result<Key> encode() const;
};

struct DatabaseScope {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseScope;
  std::string_view ns, db, sc;
  Result<Key> encode() const;
};

struct DatabaseTable {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseTable;
  std::string_view ns, db, tb;
  Result<Key> encode() const;
};

struct DatabaseToken {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseToken;
  std::string_view ns, db, tk;
  Result<Key> encode() const;
};

struct DatabaseUser {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseUser;
  std::string_view ns, db, user;
  Result<Key> encode() const;
};

struct DatabaseVersionstamp {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseVersionstamp;
  std::string_view ns, db;
  Result<Key> encode() const;
};

struct ScopeRoot {
  static constexpr KeyCategory kCategory = KeyCategory::ScopeRoot;
  std::string_view ns, db, sc;
  Result<Key> encode() const;
};

struct ScopeToken {
  static constexpr KeyCategory kCategory = KeyCategory::ScopeToken;
  std::string_view ns, db, sc, tk;
  Result<Key> encode() const;
};

struct DatabaseTableIdentifier {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseTableIdentifier;
  std::uint32_t ns = 0;
  std::uint32_t db = 0;
  Result<Key> encode() const;
};

// --- ranges [prefix, suffix) of the definitions of one database ---

Result<Key> key_ml_prefix(std::string_view ns, std::string_view db);
Result<Key> key_ml_suffix(std::string_view ns, std::string_view db);
Result<Key> key_pa_prefix(std::string_view ns, std::string_view db);
Result<Key> key_pa_suffix(std::string_view ns, std::string_view db);
Result<Key> key_tb_prefix(std::string_view ns, std::string_view db);
Result<Key> key_tb_suffix(std::string_view ns, std::string_view db);
Result<Key> key_az_prefix(std::string_view ns, std::string_view db);
Result<Key> key_az_suffix(std::string_view ns, std::string_view db);
Result<Key> key_fc_prefix(std::string_view ns, std::string_view db);  // marker "!fn"
Result<Key> key_fc_suffix(std::string_view ns, std::string_view db);
Result<Key> key_sc_prefix(std::string_view ns, std::string_view db);
Result<Key> key_sc_suffix(std::string_view ns, std::string_view db);

}  // namespace tolvane::key
