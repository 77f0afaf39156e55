// Test helper: writes namespace, database and table definitions straight into a transaction, with
// an optional CHANGEFEED retention, as the DEFINE statements would store them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/key/database.h"
#include "engine/key/namespace.h"
#include "engine/key/root.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/stored/definitions.h"

namespace tolvane::test {

// An absent expiry stays absent, so the definition is stored with no change feed at all rather
// than one with a zero retention.
inline std::optional<sql::ChangeFeed> changefeed_of(std::optional<sql::Duration> expiry) {
  if (!expiry) return std::nullopt;
  return sql::ChangeFeed{*expiry};
}

// ASSERT_TRUE needs a void function and on failure leaves only this helper; a caller that must not
// go on has to check HasFatalFailure itself. Like the other helpers here it does not commit, which
// is left to the owner of the transaction.
inline void define_namespace(kvs::Transaction& tx, std::string_view ns) {
  sql::DefineNamespaceStatement d;
  d.name.value = std::string(ns);
  ASSERT_TRUE(tx.set(key::Namespace{ns}.encode().value(), sql::stored::namespace_definition_to_bytes(d).value())
                  .has_value());
}

// The namespace too, when it is not there yet.
inline void define_database(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                            std::optional<sql::Duration> changefeed = std::nullopt) {
  // Built from the name alone, so a second database in the same namespace stores an equal
  // definition under the same key.
  define_namespace(tx, ns);
  sql::DefineDatabaseStatement d;
  d.name.value = std::string(db);
  d.changefeed = changefeed_of(changefeed);
  ASSERT_TRUE(tx.set(key::DatabaseAlias{ns, db}.encode().value(), sql::stored::database_definition_to_bytes(d).value())
                  .has_value());
}

// Writes the table's definition only: a test that also needs the namespace and database entries
// calls define_database first. The retention given here is independent of the database's own.
inline void define_table(kvs::Transaction& tx, std::string_view ns, std::string_view db, std::string_view tb,
                         std::optional<sql::Duration> changefeed = std::nullopt) {
  sql::DefineTableStatement d;
  d.name.value = std::string(tb);
  d.changefeed = changefeed_of(changefeed);
  ASSERT_TRUE(tx.set(key::DatabaseTable{ns, db, tb}.encode().value(), sql::stored::table_definition_to_bytes(d).value())
                  .has_value());
}

}  // namespace tolvane::test
