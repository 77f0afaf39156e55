// The DEFINE kinds, each read from its kind keyword (DEFINE and its space are already consumed).
// Each checks, without consuming it, that the statement ends after its last clause.
#pragma once

#include <cstdint>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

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
Outcome<sql::DefineIndexStatement> define_index(Input in);
Outcome<sql::DefineFunctionStatement> define_function(Input in);
// ANALYZE INDEX index ON table, from ANALYZE; a statement of its own, not a DEFINE kind. Past
// INDEX every miss is final. The statement end is left to the caller.
Outcome<sql::AnalyzeStatement> analyze_statement(Input in);
// One analyzer filter: ASCII, EDGENGRAM(min,max), LOWERCASE, NGRAM(min,max), SNOWBALL(language),
// UPPERCASE; after an argument-taking keyword every miss is final.
Outcome<sql::Filter> analyzer_filter(Input in);
// A stemming language by its name or its three- or two-letter code (any case, prefix only).
Outcome<sql::Language> snowball_language(Input in);

}  // namespace tolvane::syn
