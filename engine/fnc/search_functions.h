// The four search built-ins, reached from async_dispatch with their arguments undecoded:
//   search::analyze(analyzer, text)            the analyzer's terms of the text; NONE for non-texts
//   search::score(ref)                          the record's BM25 score for the MATCHES condition ref
//   search::highlight(prefix, suffix, ref)      the record's indexed text with the matches marked
//   search::offsets(ref)                        where the matched terms lie in the record's texts
// The last three answer NONE outside a statement whose planner serves the current record's table
// with that condition's full-text index, and for a record the index does not hold. All four need a
// selected namespace and database (NsEmpty, DbEmpty). Nothing is written.
#pragma once

#include <string_view>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {

Result<sql::Value> search_analyze(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args);
Result<sql::Value> search_score(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args);
Result<sql::Value> search_highlight(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args);
Result<sql::Value> search_offsets(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args);

}  // namespace tolvane::fnc
