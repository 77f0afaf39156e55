// IterationStatement: the data statement an iteration serves, as the iterator and the document
// pipeline see it: its kind and a borrowed reference to the statement, through which they read
// its clauses, and the names its projection derives once for all its records (eval/field_names.h).
// The statement must outlive the view (the statement's compute owns both).
// Threads: read-only but for the names, which the thread running the statement's records fills.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "engine/eval/field_names.h"
#include "engine/sql/ast/statements/create.h"
#include "engine/sql/ast/statements/delete.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/ast/statements/relate.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/ast/statements/update.h"

namespace tolvane::dbs {

enum class IterationKind : std::uint8_t { Select, Create, Update, Relate, Delete, Insert };

class IterationStatement {
 public:
  IterationStatement(const sql::SelectStatement& s) : stm_(&s) {}  // NOLINT: a view of it
  IterationStatement(const sql::CreateStatement& s) : stm_(&s) {}  // NOLINT
  IterationStatement(const sql::UpdateStatement& s) : stm_(&s) {}  // NOLINT
  IterationStatement(const sql::RelateStatement& s) : stm_(&s) {}  // NOLINT
  IterationStatement(const sql::DeleteStatement& s) : stm_(&s) {}  // NOLINT
  IterationStatement(const sql::InsertStatement& s) : stm_(&s) {}  // NOLINT

  IterationKind kind() const { return static_cast<IterationKind>(stm_.index()); }
  bool is_create() const { return kind() == IterationKind::Create; }

  // The SELECT itself, or null for the other kinds (whose result clauses count as absent).
  const sql::SelectStatement* select() const {
    const auto* s = std::get_if<const sql::SelectStatement*>(&stm_);
    return s != nullptr ? *s : nullptr;
  }
  // The data clause: CREATE, UPDATE and RELATE when they carry one, INSERT always; null otherwise.
  const sql::Data* data() const;
  // A SELECT with a GROUP or an ORDER clause needs every record before it can answer; so does
  // one with SPLIT, where a record with an empty array gives no value and an early stop on the
  // records counted would come up short.
  bool needs_all_records() const {
    const auto* s = select();
    return s != nullptr && (s->group.has_value() || s->order.has_value() || s->split.has_value());
  }
  // The statement's query text, for diagnostics.
  std::string text() const;

  // The names the statement's projection derives for its items without an alias, kept for all
  // its records.
  eval::FieldNames* field_names() const { return &field_names_; }

  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit([&](const auto* s) -> decltype(auto) { return f(*s); }, stm_);
  }

 private:
  std::variant<const sql::SelectStatement*, const sql::CreateStatement*, const sql::UpdateStatement*,
               const sql::RelateStatement*, const sql::DeleteStatement*, const sql::InsertStatement*>
      stm_;
  mutable eval::FieldNames field_names_;
};

}  // namespace tolvane::dbs
