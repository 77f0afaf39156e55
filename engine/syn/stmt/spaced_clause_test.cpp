// Small trailing clauses: SHOW's LIMIT and a spaced keyword.
#include "engine/syn/stmt/spaced_clause.h"

#include <gtest/gtest.h>

#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_stmt_spaced_clause_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// The tables show unsigned numbers as 64-bit ones.
template <Outcome<std::uint32_t> (*Rule)(Input)>
Outcome<std::uint64_t> widened(Input in) {
  auto [rest, v] = PARSE(Rule(in));
  // Brace initialisation admits no narrowing, so this can only widen the value.
  return success(rest, std::uint64_t{v});
}

TEST(SpacedClause, ShowLimit) {
  // Positions count from 1: in " LIMIT x" the x is the eighth character. fail_at marks errors past
  // the cut and rec_at the misses before it; " LIMIT" and " LIMIT10" still miss at 7, where the
  // second white space has to stand.
  run_table("spaced_show_limit", widened<spaced_show_limit>,
            {
                {" LIMIT 10", "ok 10 | "},
                {" limit\t4294967295;", "ok 4294967295 | ;"},
                {" /* c */ LIMIT 0", "ok 0 | "},
                // Once LIMIT and its space are read, a number must follow.
                {" LIMIT 4294967296", fail_at(8)},
                {" LIMIT x", fail_at(8)},
                {" LIMIT -1", fail_at(8)},
                {" LIMIT", rec_at(7)},
                {" LIMIT10", rec_at(7)},
                {"LIMIT 10", rec_at(1)},
                {" START 1", rec_at(2)},
            });
}

TEST(SpacedClause, Keyword) {
  auto unique = [](Input in) { return spaced_keyword(in, "UNIQUE"); };
  // spaced_keyword asks for no word boundary, so UNIQUELY gives UNIQUE and leaves LY to whoever
  // reads next.
  run_table("spaced_keyword", unique,
            {
                {" UNIQUE", "ok \"UNIQUE\" | "},
                {"\n unique;", "ok \"unique\" | ;"},
                {" UNIQUELY", "ok \"UNIQUE\" | LY"},
                {"UNIQUE", rec_at(1)},
                {" ONLY", rec_at(2)},
            });
}

TEST(SpacedClause, UnsignedInteger32) {
  // 4294967296 fits in 64 bits and falls to the range check, while 99999999999999999999 is too
  // large even for 64 bits; both must miss at the first digit.
  run_table("unsigned_integer_32", widened<unsigned_integer_32>,
            {
                {"0", "ok 0 | "},
                {"4294967295x", "ok 4294967295 | x"},
                {"4294967296", rec_at(1)},
                {"99999999999999999999", rec_at(1)},
                {"+1", rec_at(1)},
                {"", rec_at(1)},
            });
}

}  // namespace engine_syn_stmt_spaced_clause_test
}  // namespace tolvane::syn
