// Query files: statement text with the answer each statement must give, run on a temporary store.
//
//   # a comment (outside a case)
//   query
//   CREATE ONLY person:1 CONTENT { name: 'Ann' };
//   SELECT * FROM person;
//   ----
//   {"id": "person:1", "name": "Ann"}
//   [{"id": "person:1", "name": "Ann"}]
//
// A case is the line "query", the query text (any number of lines and statements), the line
// "----", then one line per response of the query, in order: the expected value as JSON (record
// ids as their "table:id" text, durations as their text), or "error: " and the exact error text
// (of an error of several lines, as a parse error with its snippet is, the first line).
// A blank line ends the case. All cases of a file run in order on one store, with namespace and
// database "test" selected; each case is one run of the executor, so a block must end in its case.
//
// Threads: plain functions; run_query_cases uses the calling thread only.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::test {

struct QueryCase {
  std::size_t line = 0;  // of the "query" line, from 1
  std::string query;
  std::vector<std::string> expected;
};

// The cases of a file's text, or a text naming the line that breaks the layout.
std::expected<std::vector<QueryCase>, std::string> parse_query_file(std::string_view text);

// The answer as a query file writes it: the value's JSON on one line, or "error: " and the text.
std::string answer_text(const Result<sql::Value>& answer);
// Whether the answer is the expected line: the same error text (or its first line), or JSON equal
// to the value's (object members in any order). An expected line that is not JSON matches no value.
bool answer_matches(std::string_view expected, const Result<sql::Value>& answer);

// Runs the cases in order on a new store in `store_dir`; one report line per mismatch, naming the
// case's line (none when every answer matches).
std::vector<std::string> run_query_cases(const std::vector<QueryCase>& cases, const std::string& store_dir);

}  // namespace tolvane::test
