#include "engine/sql/stored/definitions.h"

#include <utility>

#include "engine/sql/permission.h"
#include "engine/sql/statements/analyze.h"
#include "engine/sql/statements/define.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/with.h"

namespace tolvane::sql::stored {
namespace {

template <class T>
Result<DefinitionBytes> to_bytes(const T& d) {
  DefinitionBytes out;
  if (auto r = stored_write(d, out); !r) return fail(to_engine_error(std::move(r).error()));
  return out;
}

template <class T>
Result<T> from_bytes(DefinitionBytes bytes) {
  const std::span<const std::uint8_t> view(bytes);
  StoredReader in(view);
  auto d = stored_read<T>(in);
  if (!d) return fail(to_engine_error(std::move(d).error()));
  return std::move(*d);
}

// The consuming forms encode, then let the record go.
template <class T>
Result<DefinitionBytes> to_bytes_consuming(T&& d) {
  T owned = std::move(d);
  return to_bytes(owned);
}

}  // namespace

Result<DefinitionBytes> namespace_definition_to_bytes(const DefineNamespaceStatement& d) { return to_bytes(d); }
Result<DefinitionBytes> namespace_definition_to_bytes(DefineNamespaceStatement&& d) {
  return to_bytes_consuming(std::move(d));
}
Result<DefineNamespaceStatement> namespace_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineNamespaceStatement>(std::move(bytes));
}

Result<DefinitionBytes> database_definition_to_bytes(const DefineDatabaseStatement& d) { return to_bytes(d); }
Result<DefinitionBytes> database_definition_to_bytes(DefineDatabaseStatement&& d) {
  return to_bytes_consuming(std::move(d));
}
Result<DefineDatabaseStatement> database_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineDatabaseStatement>(std::move(bytes));
}

Result<DefinitionBytes> function_definition_to_bytes(const DefineFunctionStatement& d) { return to_bytes(d); }
Result<DefineFunctionStatement> function_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineFunctionStatement>(std::move(bytes));
}

Result<DefinitionBytes> analyzer_definition_to_bytes(const DefineAnalyzerStatement& d) { return to_bytes(d); }
Result<DefineAnalyzerStatement> analyzer_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineAnalyzerStatement>(std::move(bytes));
}

Result<DefinitionBytes> token_definition_to_bytes(const DefineTokenStatement& d) { return to_bytes(d); }
Result<DefineTokenStatement> token_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineTokenStatement>(std::move(bytes));
}

Result<DefinitionBytes> scope_definition_to_bytes(const DefineScopeStatement& d) { return to_bytes(d); }
Result<DefineScopeStatement> define_scope_from_stored_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineScopeStatement>(std::move(bytes));
}

Result<DefinitionBytes> param_definition_to_bytes(const DefineParamStatement& d) { return to_bytes(d); }
Result<DefinitionBytes> param_definition_to_bytes(DefineParamStatement&& d) { return to_bytes_consuming(std::move(d)); }
Result<DefineParamStatement> param_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineParamStatement>(std::move(bytes));
}

Result<DefinitionBytes> table_definition_to_bytes(const DefineTableStatement& d) { return to_bytes(d); }
Result<DefineTableStatement> table_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineTableStatement>(std::move(bytes));
}

Result<DefinitionBytes> event_definition_to_bytes(const DefineEventStatement& d) { return to_bytes(d); }
Result<DefineEventStatement> event_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineEventStatement>(std::move(bytes));
}

Result<DefinitionBytes> field_definition_to_bytes(const DefineFieldStatement& d) { return to_bytes(d); }
Result<DefinitionBytes> field_definition_to_bytes(DefineFieldStatement&& d) { return to_bytes_consuming(std::move(d)); }
Result<DefineFieldStatement> field_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineFieldStatement>(std::move(bytes));
}

Result<DefinitionBytes> index_definition_to_bytes(const DefineIndexStatement& d) { return to_bytes(d); }
Result<DefineIndexStatement> index_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineIndexStatement>(std::move(bytes));
}

Result<DefinitionBytes> user_definition_to_bytes(const DefineUserStatement& d) { return to_bytes(d); }
Result<DefineUserStatement> define_user_from_stored_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineUserStatement>(std::move(bytes));
}

Result<DefinitionBytes> model_definition_to_bytes(const DefineModelStatement& d) { return to_bytes(d); }
Result<DefineModelStatement> model_definition_from_bytes(DefinitionBytes bytes) {
  return from_bytes<DefineModelStatement>(std::move(bytes));
}

RevisionResult<void> define_statement_revisioned_write(const DefineStatement& s, StoredBytes& out) {
  return stored_write(s, out);
}
RevisionResult<DefineStatement> define_statement_revisioned_read(StoredReader& in) {
  return stored_read<DefineStatement>(in);
}
RevisionResult<void> analyze_statement_revisioned_write(const AnalyzeStatement& s, StoredBytes& out) {
  return stored_write(s, out);
}
RevisionResult<AnalyzeStatement> analyze_statement_revisioned_read(StoredReader& in) {
  return stored_read<AnalyzeStatement>(in);
}
RevisionResult<void> with_revisioned_write(const With& w, StoredBytes& out) { return stored_write(w, out); }
RevisionResult<With> with_revisioned_read(StoredReader& in) { return stored_read<With>(in); }
RevisionResult<void> permission_revisioned_write(const Permission& p, StoredBytes& out) {
  return stored_write(p, out);
}
RevisionResult<Permission> permission_revisioned_read(StoredReader& in) { return stored_read<Permission>(in); }
RevisionResult<void> permissions_revisioned_write(const Permissions& p, StoredBytes& out) {
  return stored_write(p, out);
}
RevisionResult<Permissions> permissions_revisioned_read(StoredReader& in) { return stored_read<Permissions>(in); }

}  // namespace tolvane::sql::stored
