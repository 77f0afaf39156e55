// The plain definition lookups of Transaction: one point read each, a value the caller owns, the
// definition cache left alone.
#include <string>

#include "engine/key/database.h"
#include "engine/key/namespace.h"
#include "engine/key/root.h"
#include "engine/kvs/cached_read.h"
#include "engine/sql/ast/statements/define/analyzer.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/scope.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/define/user.h"

namespace tolvane::kvs {

using detail::read_definition;

// The not-found error is passed as a callable, so the name is copied into it only if it is called.
// The callable holds the view by reference and must not be kept beyond this call.
Result<sql::DefineUserStatement> Transaction::get_root_user_def(std::string_view user) {
  const Key key = TRY(key::User{user}.encode());
  return read_definition<sql::DefineUserStatement>(*this, key,
                                                   [&] { return err::UserRootNotFound{std::string(user)}; });
}

Result<sql::DefineUserStatement> Transaction::get_namespace_user_def(std::string_view ns, std::string_view user) {
  // The preprocessor does not group by braces, so without the extra parentheses the comma between
  // the fields would split the argument of TRY. The single-field keys in this file do without
  // them.
  const Key key = TRY((key::NamespaceUser{ns, user}.encode()));
  return read_definition<sql::DefineUserStatement>(
      *this, key, [&] { return err::UserNsNotFound{std::string(user), std::string(ns)}; });
}

Result<sql::DefineUserStatement> Transaction::get_database_user_def(std::string_view ns, std::string_view db,
                                                                    std::string_view user) {
  // The key runs from the outermost name to the innermost, while the error below starts with the
  // user.
  const Key key = TRY((key::DatabaseUser{ns, db, user}.encode()));
  return read_definition<sql::DefineUserStatement>(
      *this, key, [&] { return err::UserDbNotFound{std::string(user), std::string(ns), std::string(db)}; });
}

Result<sql::DefineScopeStatement> Transaction::get_scope_def(std::string_view ns, std::string_view db,
                                                             std::string_view sc) {
  const Key key = TRY((key::DatabaseScope{ns, db, sc}.encode()));
  // The error carries the scope's name alone, so a caller that needs the namespace or database in
  // its message must add them.
  return read_definition<sql::DefineScopeStatement>(*this, key, [&] { return err::ScNotFound{std::string(sc)}; });
}

Result<sql::DefineTableStatement> Transaction::get_table_def(std::string_view ns, std::string_view db,
                                                             std::string_view tb) {
  const Key key = TRY((key::DatabaseTable{ns, db, tb}.encode()));
  // Here too only the innermost name, the table's, reaches the error.
  return read_definition<sql::DefineTableStatement>(*this, key, [&] { return err::TbNotFound{std::string(tb)}; });
}

Result<sql::DefineNamespaceStatement> Transaction::get_namespace_def(std::string_view ns) {
  const Key key = TRY(key::Namespace{ns}.encode());
  return read_definition<sql::DefineNamespaceStatement>(*this, key, [&] { return err::NsNotFound{std::string(ns)}; });
}

Result<sql::DefineDatabaseStatement> Transaction::get_database_def(std::string_view ns, std::string_view db) {
  // The definition is looked up under the DatabaseAlias key, so whatever writes or deletes it must
  // use that same key type.
  const Key key = TRY((key::DatabaseAlias{ns, db}.encode()));
  return read_definition<sql::DefineDatabaseStatement>(*this, key, [&] { return err::DbNotFound{std::string(db)}; });
}

Result<sql::DefineAnalyzerStatement> Transaction::get_analyzer_def(std::string_view ns, std::string_view db,
                                                                   std::string_view az) {
  const Key key = TRY((key::DatabaseAnalyzer{ns, db, az}.encode()));
  // As with scopes and tables, the error leaves out the namespace and database searched.
  return read_definition<sql::DefineAnalyzerStatement>(*this, key,
                                                       [&] { return err::AzNotFound{std::string(az)}; });
}

}  // namespace tolvane::kvs
