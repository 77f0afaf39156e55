/*
 * Reads a mock value strictly left to right without skipping space: bar, table, colon and first
 * number, after which a bar ends a count and anything else goes to mock_range_tail as a range.
 */
#include "engine/syn/literal/mock_literal.h"

#include "engine/sql/value/mock.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/literal/number_literal.h"

namespace tolvane::syn {

Outcome<std::uint64_t> mock_range_tail(Input in) {
  if (!in.starts_with('.')) return plain(in);
  // Points past the first dot, so "|person:1.2|" misses at column 11, on the 2.
  if (!in.substr(1).starts_with('.')) return plain(in.substr(1));
  auto [after, to] = PARSE(unsigned_integer(in.substr(2)));
  if (!after.starts_with('|')) return plain(after);
  return success(after.substr(1), to);
}

Outcome<sql::Mock> mock(Input in) {
  if (!in.starts_with('|')) return plain(in);
  auto [after_table, tb] = PARSE(ident_raw(in.substr(1)));
  if (!after_table.starts_with(':')) return plain(after_table);
  auto [after_count, count] = PARSE(unsigned_integer(after_table.substr(1)));
  if (after_count.starts_with('|')) return success(after_count.substr(1), sql::Mock(sql::Mock::Count{std::move(tb), count}));
  auto [rest, to] = PARSE(mock_range_tail(after_count));
  return success(rest, sql::Mock(sql::Mock::Range{std::move(tb), count, to}));
}

}  // namespace tolvane::syn
