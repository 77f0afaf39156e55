/*
 * Defines the special members and equality of Statements where Statement is complete, because a
 * std::vector cannot copy, destroy or compare elements of a type that is only declared.
 */
#include "engine/sql/ast/statement.h"

namespace tolvane::sql {

Statements::Statements() = default;
Statements::Statements(std::vector<Statement> statements) : statements(std::move(statements)) {}
Statements::Statements(const Statements&) = default;
Statements::Statements(Statements&&) noexcept = default;
Statements& Statements::operator=(const Statements&) = default;
Statements& Statements::operator=(Statements&&) noexcept = default;
Statements::~Statements() = default;
bool Statements::operator==(const Statements& other) const {
  return statements == other.statements;
}

}  // namespace tolvane::sql
