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
// whose bytes are never 0xFF: range_begin / range_end of the kind (field_table.h). Records
// borrow their names. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/field_table.h"

namespace tolvane::key {

struct DatabaseRoot {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseRoot;
  std::string_view ns, db;
  static constexpr auto kFields = field::fields(field::db_head(&DatabaseRoot::ns, &DatabaseRoot::db));
  Result<Key> encode() const;
};

struct DatabaseAnalyzer {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseAnalyzer;
  std::string_view ns, db, az;
  static constexpr auto kFields = field::fields(field::db_head(&DatabaseAnalyzer::ns, &DatabaseAnalyzer::db), field::lit("!az"),
                                                field::cut, field::name(&DatabaseAnalyzer::az));
  Result<Key> encode() const;
};

struct DatabaseFunction {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseFunction;
  std::string_view ns, db, fc;
  static constexpr auto kFields = field::fields(field::db_head(&DatabaseFunction::ns, &DatabaseFunction::db), field::lit("!fn"),
                                                field::cut, field::name(&DatabaseFunction::fc));
  Result<Key> encode() const;
};

struct DatabaseModel {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseModel;
  std::string_view ns, db, ml, vn;
  static constexpr auto kFields =
      field::fields(field::db_head(&DatabaseModel::ns, &DatabaseModel::db), field::lit("!ml"), field::cut,
                    field::name(&DatabaseModel::ml), field::name(&DatabaseModel::vn));
  Result<Key> encode() const;
};

struct DatabaseParameter {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseParameter;
  std::string_view ns, db, pa;
  static constexpr auto kFields = field::fields(field::db_head(&DatabaseParameter::ns, &DatabaseParameter::db), field::lit("!pa"),
                                                field::cut, field::name(&DatabaseParameter::pa));
  Result<Key> encode() const;
};

struct DatabaseScope {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseScope;
  std::string_view ns, db, sc;
  static constexpr auto kFields = field::fields(field::db_head(&DatabaseScope::ns, &DatabaseScope::db), field::lit("!sc"),
                                                field::cut, field::name(&DatabaseScope::sc));
  Result<Key> encode() const;
};

struct DatabaseTable {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseTable;
  std::string_view ns, db, tb;
  static constexpr auto kFields = field::fields(field::db_head(&DatabaseTable::ns, &DatabaseTable::db), field::lit("!tb"),
                                                field::cut, field::name(&DatabaseTable::tb));
  Result<Key> encode() const;
};

struct DatabaseToken {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseToken;
  std::string_view ns, db, tk;
  static constexpr auto kFields = field::fields(field::db_head(&DatabaseToken::ns, &DatabaseToken::db), field::lit("!tk"),
                                                field::cut, field::name(&DatabaseToken::tk));
  Result<Key> encode() const;
};

struct DatabaseUser {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseUser;
  std::string_view ns, db, user;
  static constexpr auto kFields = field::fields(field::db_head(&DatabaseUser::ns, &DatabaseUser::db), field::lit("!us"),
                                                field::cut, field::name(&DatabaseUser::user));
  Result<Key> encode() const;
};

struct DatabaseVersionstamp {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseVersionstamp;
  std::string_view ns, db;
  static constexpr auto kFields =
      field::fields(field::db_head(&DatabaseVersionstamp::ns, &DatabaseVersionstamp::db), field::lit("!vs"));
  Result<Key> encode() const;
};

struct ScopeRoot {
  static constexpr KeyCategory kCategory = KeyCategory::ScopeRoot;
  std::string_view ns, db, sc;
  static constexpr auto kFields = field::fields(field::db_head(&ScopeRoot::ns, &ScopeRoot::db), field::lit("\xB1"),
                                                field::name(&ScopeRoot::sc));
  Result<Key> encode() const;
};

struct ScopeToken {
  static constexpr KeyCategory kCategory = KeyCategory::ScopeToken;
  std::string_view ns, db, sc, tk;
  static constexpr auto kFields =
      field::fields(field::db_head(&ScopeToken::ns, &ScopeToken::db), field::lit("\xB1"), field::name(&ScopeToken::sc),
                    field::lit("!tk"), field::cut, field::name(&ScopeToken::tk));
  Result<Key> encode() const;
};

struct DatabaseTableIdentifier {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseTableIdentifier;
  std::uint32_t ns = 0;
  std::uint32_t db = 0;
  static constexpr auto kFields =
      field::fields(field::lit("/+"), field::u32(&DatabaseTableIdentifier::ns), field::lit("*"),
                    field::u32(&DatabaseTableIdentifier::db), field::lit("!ti"));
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
