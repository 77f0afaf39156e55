// Test helper: the credentials a scope's sign-up takes ({NS, DB, SC, email}), as the record-user
// tests sign their user up with.
#pragma once

#include <string>
#include <string_view>

#include "engine/sql/value/value.h"

namespace tolvane::test {

inline sql::Object signup_credentials(std::string_view ns, std::string_view db, std::string_view scope,
                                      std::string_view email) {
  sql::Object creds;
  creds.entries.insert_or_assign("NS", sql::Value(sql::Strand{std::string(ns)}));
  creds.entries.insert_or_assign("DB", sql::Value(sql::Strand{std::string(db)}));
  creds.entries.insert_or_assign("SC", sql::Value(sql::Strand{std::string(scope)}));
  creds.entries.insert_or_assign("email", sql::Value(sql::Strand{std::string(email)}));
  return creds;
}

}  // namespace tolvane::test
