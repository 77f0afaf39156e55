// The stored bytes of every definition record: what lies under a definition key.
//
//   auto bytes = TRY(namespace_definition_to_bytes(ns));   // 01 00 01 04 "test" 00 for ns test
//   auto back = TRY(namespace_definition_from_bytes(std::move(bytes)));
//
// Each record is its revisioned form (revisioned.h): revision 1, then its fields in stored order.
// Writing fails only for a value nested deeper than the codec allows; reading fails on bytes no
// writer produced. Both failures are EngineError Revision ("Versioned error: ..."), never aborts,
// so a damaged definition fails the lookup that read it. Bytes after the record are ignored.
//
// The revisioned writes and reads of the whole DEFINE statement, the ANALYZE statement, the WITH
// clause and the permissions are the typed entry points of the same codec, for the stored forms of
// the statements that hold them. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/fwd.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::sql::stored {

using DefinitionBytes = std::vector<std::uint8_t>;

Result<DefinitionBytes> namespace_definition_to_bytes(const DefineNamespaceStatement& d);
Result<DefinitionBytes> namespace_definition_to_bytes(DefineNamespaceStatement&& d);
Result<DefineNamespaceStatement> namespace_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> database_definition_to_bytes(const DefineDatabaseStatement& d);
Result<DefinitionBytes> database_definition_to_bytes(DefineDatabaseStatement&& d);
Result<DefineDatabaseStatement> database_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> function_definition_to_bytes(const DefineFunctionStatement& d);
Result<DefineFunctionStatement> function_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> analyzer_definition_to_bytes(const DefineAnalyzerStatement& d);
Result<DefineAnalyzerStatement> analyzer_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> token_definition_to_bytes(const DefineTokenStatement& d);
Result<DefineTokenStatement> token_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> scope_definition_to_bytes(const DefineScopeStatement& d);
Result<DefineScopeStatement> define_scope_from_stored_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> param_definition_to_bytes(const DefineParamStatement& d);
Result<DefinitionBytes> param_definition_to_bytes(DefineParamStatement&& d);
Result<DefineParamStatement> param_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> table_definition_to_bytes(const DefineTableStatement& d);
Result<DefineTableStatement> table_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> event_definition_to_bytes(const DefineEventStatement& d);
Result<DefineEventStatement> event_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> field_definition_to_bytes(const DefineFieldStatement& d);
Result<DefinitionBytes> field_definition_to_bytes(DefineFieldStatement&& d);
Result<DefineFieldStatement> field_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> index_definition_to_bytes(const DefineIndexStatement& d);
Result<DefineIndexStatement> index_definition_from_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> user_definition_to_bytes(const DefineUserStatement& d);
Result<DefineUserStatement> define_user_from_stored_bytes(DefinitionBytes bytes);

Result<DefinitionBytes> model_definition_to_bytes(const DefineModelStatement& d);
Result<DefineModelStatement> model_definition_from_bytes(DefinitionBytes bytes);

// Typed entry points of the revisioned codec.
RevisionResult<void> define_statement_revisioned_write(const DefineStatement& s, StoredBytes& out);
RevisionResult<DefineStatement> define_statement_revisioned_read(StoredReader& in);
RevisionResult<void> analyze_statement_revisioned_write(const AnalyzeStatement& s, StoredBytes& out);
RevisionResult<AnalyzeStatement> analyze_statement_revisioned_read(StoredReader& in);
RevisionResult<void> with_revisioned_write(const With& w, StoredBytes& out);
RevisionResult<With> with_revisioned_read(StoredReader& in);
RevisionResult<void> permission_revisioned_write(const Permission& p, StoredBytes& out);
RevisionResult<Permission> permission_revisioned_read(StoredReader& in);
RevisionResult<void> permissions_revisioned_write(const Permissions& p, StoredBytes& out);
RevisionResult<Permissions> permissions_revisioned_read(StoredReader& in);

}  // namespace tolvane::sql::stored
