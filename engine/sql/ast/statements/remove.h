// RemoveStatement: REMOVE of one of the 13 definition kinds of DefineStatement, in the same order.
// Every kind names what it removes; Token and User also their level, Event, Field and Index their
// table, Model its version.
#pragma once

#include <string>
#include <variant>

#include "engine/sql/ast/base.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/ast/idiom.h"

namespace tolvane::sql {

// The kinds that hold only a name still get a type each: the variant tells them apart by type, so
// removing a namespace "a" never equals removing a database "a".
struct RemoveNamespaceStatement {
  Ident name;
  bool operator==(const RemoveNamespaceStatement&) const = default;
};

struct RemoveDatabaseStatement {
  Ident name;
  bool operator==(const RemoveDatabaseStatement&) const = default;
};

struct RemoveFunctionStatement {
  Ident name;
  bool operator==(const RemoveFunctionStatement&) const = default;
};

struct RemoveAnalyzerStatement {
  Ident name;
  bool operator==(const RemoveAnalyzerStatement&) const = default;
};

struct RemoveTokenStatement {
  Ident name;
  // Part of the identity: the same token name at two levels makes two unequal statements.
  Base base;
  bool operator==(const RemoveTokenStatement&) const = default;
};

struct RemoveScopeStatement {
  Ident name;
  bool operator==(const RemoveScopeStatement&) const = default;
};

struct RemoveParamStatement {
  Ident name;
  bool operator==(const RemoveParamStatement&) const = default;
};

struct RemoveTableStatement {
  Ident name;
  bool operator==(const RemoveTableStatement&) const = default;
};

struct RemoveEventStatement {
  Ident name;
  // The table the event belongs to; two tables may each have an event of this name, so the name
  // alone does not identify it.
  Ident what;
  bool operator==(const RemoveEventStatement&) const = default;
};

struct RemoveFieldStatement {
  // A path rather than a single Ident, matching DefineFieldStatement::name, so a nested field can
  // be named.
  Idiom name;
  Ident what;
  bool operator==(const RemoveFieldStatement&) const = default;
};

struct RemoveIndexStatement {
  Ident name;
  Ident what;
  bool operator==(const RemoveIndexStatement&) const = default;
};

struct RemoveUserStatement {
  Ident name;
  Base base;
  bool operator==(const RemoveUserStatement&) const = default;
};

struct RemoveModelStatement {
  Ident name;
  // Compared as plain text, so "1.0" and "1.0.0" are different versions here.
  std::string version;
  bool operator==(const RemoveModelStatement&) const = default;
};

using RemoveStatementVariant =
    std::variant<RemoveNamespaceStatement, RemoveDatabaseStatement, RemoveFunctionStatement,
                 RemoveAnalyzerStatement, RemoveTokenStatement, RemoveScopeStatement,
                 RemoveParamStatement, RemoveTableStatement, RemoveEventStatement,
                 RemoveFieldStatement, RemoveIndexStatement, RemoveUserStatement,
                 RemoveModelStatement>;

// Converts from any of the kinds above through the inherited constructors. Code that branches on
// the kind visits the variant base; statement_writeable does not look inside and counts each
// RemoveStatement as writing.
struct RemoveStatement : RemoveStatementVariant {
  using variant::variant;
  bool operator==(const RemoveStatement&) const = default;
};

}  // namespace tolvane::sql
