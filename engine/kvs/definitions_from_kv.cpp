/*
 * Converts definitions between their stored bytes and typed statements. A scan result enters one
 * of the named *_from_kv functions, which runs definitions_from_kv for its type, and that calls
 * definition_from_bytes once per value until the first failure. The other direction is a set of
 * definition_to_bytes overloads, one for each DEFINE statement type. The actual encodings live in
 * sql::stored; this code only picks the right one and carries its errors on.
 */
#include "engine/kvs/definitions_from_kv.h"

#include <type_traits>
#include <utility>

#include "engine/sql/ast/statements/define/analyzer.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/event.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/function.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/statements/define/model.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/sql/ast/statements/define/scope.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/define/token.h"
#include "engine/sql/ast/statements/define/user.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/stored/revisioned.h"

namespace tolvane::kvs {

namespace stored = sql::stored;

// The decoder is picked at compile time: if constexpr keeps one branch per instantiation, so T
// never reaches a decoder of another type. The DEFINE branches hand the buffer over by move. A new
// definition type needs a branch here and a TOLVANE_FROM_KV line below.
template <class T>
Result<T> definition_from_bytes(Val b) {
  using namespace sql;
  // clang-format off
  if constexpr (std::is_same_v<T, DefineNamespaceStatement>) return stored::namespace_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineDatabaseStatement>) return stored::database_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineUserStatement>) return stored::define_user_from_stored_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineTokenStatement>) return stored::token_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineAnalyzerStatement>) return stored::analyzer_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineFunctionStatement>) return stored::function_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineParamStatement>) return stored::param_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineModelStatement>) return stored::model_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineScopeStatement>) return stored::define_scope_from_stored_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineTableStatement>) return stored::table_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineEventStatement>) return stored::event_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineFieldStatement>) return stored::field_definition_from_bytes(std::move(b));
  else if constexpr (std::is_same_v<T, DefineIndexStatement>) return stored::index_definition_from_bytes(std::move(b));
  // clang-format on
  else {
    // The condition depends on T, so it is checked only when this last branch is instantiated. A
    // type without a branch then stops the build with this message instead of being read as a live
    // query.
    static_assert(std::is_same_v<T, LiveStatement>, "not a stored definition type");
    // A live query is stored as its LIVE statement.
    stored::StoredReader in(b);
    // The reader works on b, a parameter that lives until the return, so the bytes outlast the
    // read.
    auto s = stored::stored_read<LiveStatement>(in);
    // stored_read reports errors in its own type; converting them gives callers the same error
    // type as the DEFINE branches.
    if (!s) return fail(stored::to_engine_error(std::move(s).error()));
    // Moves the statement out of the reader's result; a plain *s would copy it.
    return std::move(*s);
  }
}

// Takes the pairs by value so that their buffers can be given up one by one during the loop. The
// caller's vector is untouched unless it was moved in.
template <class T>
Result<std::vector<T>> definitions_from_kv(std::vector<KeyVal> pairs) {
  // One slot per pair is reserved up front, since a successful run yields exactly pairs.size()
  // entries and push_back then never reallocates.
  std::vector<T> out;
  out.reserve(pairs.size());
  for (auto& [key, val] : pairs) {
    Key().swap(key);  // keys play no part; give their bytes back early
    // TRY returns from the whole function at the first value that fails, dropping what was decoded
    // so far. With a damaged second value out of four, the last two are not decoded at all.
    out.push_back(TRY(definition_from_bytes<T>(std::move(val))));
  }
  return out;
}

// The header only declares the two templates, so other translation units link against the explicit
// instantiations made here. Each use of the macro emits both of them for T, plus the plain
// function NAME that forwards its pairs.
#define TOLVANE_FROM_KV(NAME, T)                                              \
  template Result<T> definition_from_bytes<T>(Val);                          \
  template Result<std::vector<T>> definitions_from_kv<T>(std::vector<KeyVal>); \
  Result<std::vector<T>> NAME(std::vector<KeyVal> pairs) { return definitions_from_kv<T>(std::move(pairs)); }

// Each line must match a declaration in the header; the type named here decides which decoder
// runs.
TOLVANE_FROM_KV(namespaces_from_kv, sql::DefineNamespaceStatement)
TOLVANE_FROM_KV(databases_from_kv, sql::DefineDatabaseStatement)
TOLVANE_FROM_KV(users_from_kv, sql::DefineUserStatement)
TOLVANE_FROM_KV(tokens_from_kv, sql::DefineTokenStatement)
TOLVANE_FROM_KV(analyzers_from_kv, sql::DefineAnalyzerStatement)
TOLVANE_FROM_KV(functions_from_kv, sql::DefineFunctionStatement)
TOLVANE_FROM_KV(params_from_kv, sql::DefineParamStatement)
TOLVANE_FROM_KV(models_from_kv, sql::DefineModelStatement)
TOLVANE_FROM_KV(scopes_from_kv, sql::DefineScopeStatement)
TOLVANE_FROM_KV(tables_from_kv, sql::DefineTableStatement)
TOLVANE_FROM_KV(events_from_kv, sql::DefineEventStatement)
TOLVANE_FROM_KV(fields_from_kv, sql::DefineFieldStatement)
TOLVANE_FROM_KV(indexes_from_kv, sql::DefineIndexStatement)
TOLVANE_FROM_KV(lives_from_kv, sql::LiveStatement)

#undef TOLVANE_FROM_KV

// clang-format off
Result<Val> definition_to_bytes(const sql::DefineNamespaceStatement& d) { return stored::namespace_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineDatabaseStatement& d) { return stored::database_definition_to_bytes(d); }
// The decoder and encoder names for users and scopes do not mirror each other: this pairs with
// define_user_from_stored_bytes, and the scope overload with define_scope_from_stored_bytes.
Result<Val> definition_to_bytes(const sql::DefineUserStatement& d) { return stored::user_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineTokenStatement& d) { return stored::token_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineAnalyzerStatement& d) { return stored::analyzer_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineFunctionStatement& d) { return stored::function_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineParamStatement& d) { return stored::param_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineModelStatement& d) { return stored::model_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineScopeStatement& d) { return stored::scope_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineTableStatement& d) { return stored::table_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineEventStatement& d) { return stored::event_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineFieldStatement& d) { return stored::field_definition_to_bytes(d); }
Result<Val> definition_to_bytes(const sql::DefineIndexStatement& d) { return stored::index_definition_to_bytes(d); }
// clang-format on

}  // namespace tolvane::kvs
