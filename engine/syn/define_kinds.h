// The DEFINE kinds, each read from its kind keyword (DEFINE and its space are already consumed).
// Each checks, without consuming it, that the statement ends after its last clause.
#pragma once

#include <cstdint>

#include "engine/syn/outcome.h"

namespace tolvane::sql {
struct DefineNamespaceStatement;
struct DefineDatabaseStatement;
struct DefineTableStatement;
struct DefineFieldStatement;
struct DefineEventStatement;
struct DefineParamStatement;
struct DefineTokenStatement;
struct DefineScopeStatement;
struct DefineAnalyzerStatement;
struct DefineUserStatement;
enum class Algorithm : std::uint8_t;
}  // namespace tolvane::sql

namespace tolvane::syn {

Outcome<sql::DefineNamespaceStatement> define_namespace(Input in);
Outcome<sql::DefineDatabaseStatement> define_database(Input in);
Outcome<sql::DefineTableStatement> define_table(Input in);
Outcome<sql::DefineFieldStatement> define_field(Input in);
Outcome<sql::DefineEventStatement> define_event(Input in);
Outcome<sql::DefineParamStatement> define_param(Input in);
Outcome<sql::DefineTokenStatement> define_token(Input in);
Outcome<sql::DefineScopeStatement> define_scope(Input in);
Outcome<sql::DefineAnalyzerStatement> define_analyzer(Input in);
Outcome<sql::DefineUserStatement> define_user(Input in);
// One of the 13 signature algorithm names, upper case only; else a recoverable Plain.
Outcome<sql::Algorithm> token_algorithm(Input in);

}  // namespace tolvane::syn
