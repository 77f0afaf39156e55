/*
 * Generates the public functions that turn definition records into bytes and back, by expanding
 * tables of type and function names over a few templates. A writer runs stored_write into a fresh
 * buffer; a reader wraps the bytes in a StoredReader and runs stored_read. The definition
 * functions turn a codec failure into an engine error, while the revisioned entry points pass it
 * on unchanged and work on the caller's buffer or reader, so they can serve in the middle of a
 * larger record.
 */
#include "engine/sql/stored/definitions.h"

#include <utility>

#include "engine/iam/types/access_forms.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/ast/statements/analyze.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/ast/with.h"

namespace tolvane::sql::stored {
namespace {

template <class T>
Result<DefinitionBytes> to_bytes(const T& d) {
  // On failure only the error is returned, so bytes written before it are dropped with this
  // buffer.
  DefinitionBytes out;
  if (auto r = stored_write(d, out); !r) return fail(to_engine_error(std::move(r).error()));
  return out;
}

template <class T>
Result<T> from_bytes(DefinitionBytes bytes) {
  // The by-value parameter outlives the reader that looks into it. Nothing asks the reader what is
  // left at the end, which is why trailing bytes go unnoticed.
  const std::span<const std::uint8_t> view(bytes);
  StoredReader in(view);
  auto d = stored_read<T>(in);
  if (!d) return fail(to_engine_error(std::move(d).error()));
  return std::move(*d);
}

// The consuming forms encode, then let the record go.
template <class T>
Result<DefinitionBytes> to_bytes_consuming(T&& d) {
  // T is a plain type here because the callers pass an rvalue; for an lvalue it would be a
  // reference and nothing would be moved. The record is destroyed on return, whether or not
  // encoding worked.
  T owned = std::move(d);
  return to_bytes(owned);
}

}  // namespace

// Every definition record: X(record, writer, reader).
#define TOLVANE_DEFINITIONS(X)                                                                \
  X(DefineNamespaceStatement, namespace_definition_to_bytes, namespace_definition_from_bytes) \
  X(DefineDatabaseStatement, database_definition_to_bytes, database_definition_from_bytes)    \
  X(DefineFunctionStatement, function_definition_to_bytes, function_definition_from_bytes)    \
  X(DefineAnalyzerStatement, analyzer_definition_to_bytes, analyzer_definition_from_bytes)    \
  X(DefineTokenStatement, token_definition_to_bytes, token_definition_from_bytes)             \
  X(DefineScopeStatement, scope_definition_to_bytes, define_scope_from_stored_bytes)          \
  X(DefineParamStatement, param_definition_to_bytes, param_definition_from_bytes)             \
  X(DefineTableStatement, table_definition_to_bytes, table_definition_from_bytes)             \
  X(DefineEventStatement, event_definition_to_bytes, event_definition_from_bytes)             \
  X(DefineFieldStatement, field_definition_to_bytes, field_definition_from_bytes)             \
  X(DefineIndexStatement, index_definition_to_bytes, index_definition_from_bytes)             \
  X(DefineUserStatement, user_definition_to_bytes, define_user_from_stored_bytes)             \
  X(DefineModelStatement, model_definition_to_bytes, model_definition_from_bytes)

// The records whose writer also has a consuming form: X(record, writer).
#define TOLVANE_CONSUMING_DEFINITIONS(X)                     \
  X(DefineNamespaceStatement, namespace_definition_to_bytes) \
  X(DefineDatabaseStatement, database_definition_to_bytes)   \
  X(DefineParamStatement, param_definition_to_bytes)         \
  X(DefineFieldStatement, field_definition_to_bytes)

// The typed entry points of the revisioned codec: X(type, write, read).
#define TOLVANE_REVISIONED_ENTRY_POINTS(X)                                                   \
  X(DefineStatement, define_statement_revisioned_write, define_statement_revisioned_read)    \
  X(AnalyzeStatement, analyze_statement_revisioned_write, analyze_statement_revisioned_read) \
  X(With, with_revisioned_write, with_revisioned_read)                                       \
  X(Permission, permission_revisioned_write, permission_revisioned_read)                     \
  X(Permissions, permissions_revisioned_write, permissions_revisioned_read)

// Names come from the table row, not from the type: the DefineUserStatement row gives
// user_definition_to_bytes and define_user_from_stored_bytes. A name that differs from the
// header's still compiles here, but the declared function then has no definition to link to.
#define X(T, write, read)                                           \
  Result<DefinitionBytes> write(const T& d) { return to_bytes(d); } \
  Result<T> read(DefinitionBytes bytes) { return from_bytes<T>(std::move(bytes)); }
TOLVANE_DEFINITIONS(X)
#undef X

#define X(T, write) \
  Result<DefinitionBytes> write(T&& d) { return to_bytes_consuming(std::move(d)); }
TOLVANE_CONSUMING_DEFINITIONS(X)
#undef X

#define X(T, write, read)                                                                   \
  RevisionResult<void> write(const T& x, StoredBytes& out) { return stored_write(x, out); } \
  RevisionResult<T> read(StoredReader& in) { return stored_read<T>(in); }
TOLVANE_REVISIONED_ENTRY_POINTS(X)
#undef X

#undef TOLVANE_REVISIONED_ENTRY_POINTS
#undef TOLVANE_CONSUMING_DEFINITIONS
#undef TOLVANE_DEFINITIONS

}  // namespace tolvane::sql::stored

namespace tolvane::iam {

// Written out by hand because the tables expand inside sql::stored and this function belongs to
// iam. It returns the codec's own error, not an engine error.
sql::stored::RevisionResult<void> actor_revisioned_write(const Actor& actor, sql::stored::StoredBytes& out) {
  return sql::stored::stored_write(actor, out);
}
// Leaves the reader just behind the actor, so the caller can read on from there.
sql::stored::RevisionResult<Actor> actor_revisioned_read(sql::stored::StoredReader& in) {
  return sql::stored::stored_read<Actor>(in);
}

}  // namespace tolvane::iam
