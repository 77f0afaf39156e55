// The parse entries: the only way the rest of the engine turns text into statements and values.
// Each runs one rule over the whole text and requires it to use the text up:
//   blank text (Unicode white space only, or nothing)  -> QueryEmpty
//   a grammar error, recoverable or not                 -> InvalidQuery with the rendered error
//   text left over: a query                             -> InvalidQuery "... expected query to end"
//                                                          with the hint about a missing semicolon
//                   any other entry                     -> QueryRemaining
// Leading and trailing white space is accepted only where the entry's rule reads it.
//
// An entry runs on the calling thread from start to result; it resets that thread's nesting-depth
// counter first and keeps nothing between calls, so entries on different threads do not interact.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::syn {

Result<sql::Query> query_to_end(std::string_view text);
// query_to_end, noting in `starts` the byte offset at which each statement of the query begins.
Result<sql::Query> query_to_end_noting_starts(std::string_view text, std::vector<std::size_t>& starts);
Result<sql::Value> json_to_end(std::string_view text);
Result<sql::Idiom> idiom_to_end(std::string_view text);
Result<sql::Thing> parse_thing(std::string_view text);
Result<sql::Duration> parse_duration(std::string_view text);
Result<sql::Datetime> parse_datetime(std::string_view text);

// The first three inside the debug span "parser" with the field "length" (bytes of the text).
Result<sql::Query> parse_query(std::string_view text);
Result<sql::Value> parse_json(std::string_view text);
Result<sql::Idiom> parse_idiom(std::string_view text);

}  // namespace tolvane::syn
