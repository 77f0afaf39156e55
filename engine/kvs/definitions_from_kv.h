// Definitions to and from their stored bytes, and decoded from what a key-range scan returned.
//
//   auto pairs = TRY(tx.get_range(begin, end));
//   std::vector<sql::DefineTableStatement> tables = TRY(tables_from_kv(std::move(pairs)));
//
// One definition per pair, in the pairs' order (the scan's key order). Keys are not looked at:
// which definitions appear is decided by the range the caller read. A value that does not decode
// fails the whole conversion with the decoder's error (Revision): a list is never built with an
// entry left out. Pure functions; any thread.
#pragma once

#include <vector>

#include "engine/err/result.h"
#include "engine/kvs/definition_handles.h"
#include "engine/key/kv.h"

namespace tolvane::kvs {

// The stored bytes of one definition decoded; defined for the fourteen definition types below.
template <class T>
Result<T> definition_from_bytes(Val bytes);

// The stored form of one definition, for every definition type but the live query.
Result<Val> definition_to_bytes(const sql::DefineNamespaceStatement& d);
Result<Val> definition_to_bytes(const sql::DefineDatabaseStatement& d);
Result<Val> definition_to_bytes(const sql::DefineUserStatement& d);
Result<Val> definition_to_bytes(const sql::DefineTokenStatement& d);
Result<Val> definition_to_bytes(const sql::DefineAnalyzerStatement& d);
Result<Val> definition_to_bytes(const sql::DefineFunctionStatement& d);
Result<Val> definition_to_bytes(const sql::DefineParamStatement& d);
Result<Val> definition_to_bytes(const sql::DefineModelStatement& d);
Result<Val> definition_to_bytes(const sql::DefineScopeStatement& d);
Result<Val> definition_to_bytes(const sql::DefineTableStatement& d);
Result<Val> definition_to_bytes(const sql::DefineEventStatement& d);
Result<Val> definition_to_bytes(const sql::DefineFieldStatement& d);
Result<Val> definition_to_bytes(const sql::DefineIndexStatement& d);

// Every pair's value decoded as a T.
template <class T>
Result<std::vector<T>> definitions_from_kv(std::vector<KeyVal> pairs);

Result<std::vector<sql::DefineNamespaceStatement>> namespaces_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineDatabaseStatement>> databases_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineUserStatement>> users_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineTokenStatement>> tokens_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineAnalyzerStatement>> analyzers_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineFunctionStatement>> functions_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineParamStatement>> params_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineModelStatement>> models_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineScopeStatement>> scopes_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineTableStatement>> tables_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineEventStatement>> events_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineFieldStatement>> fields_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::DefineIndexStatement>> indexes_from_kv(std::vector<KeyVal> pairs);
Result<std::vector<sql::LiveStatement>> lives_from_kv(std::vector<KeyVal> pairs);

}  // namespace tolvane::kvs
