// Mock values: input -> outcome.
#include "engine/syn/literal/mock_literal.h"

#include <gtest/gtest.h>

#include "engine/sql/value/mock.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_mock_literal_test {

using test::rec_at;
using test::run_table;

// Each miss is recoverable and names the column, counted from 1, where the next piece was sought:
// "|person:1...3|" misses at 12, the third dot, where the upper number was due. A number too large
// for 64 bits is pointed at by its first digit, so 18446744073709551616 gives column 9, while the
// value one lower is accepted.
TEST(MockLiteral, Table) {
  // An ok row ends with the unread input, so "|person:1| x" leaves " x".
  run_table("mock", mock,
            {
                {"|person:3|", R"(ok count "person" 3 | )"},
                {"|person:1..3|", R"(ok range "person" 1 3 | )"},
                {"|person:3..1|", R"(ok range "person" 3 1 | )"},
                {"|person:0|", R"(ok count "person" 0 | )"},
                {"|person:1| x", R"(ok count "person" 1 |  x)"},
                {"|`a b`:2|", R"(ok count "a b" 2 | )"},
                {"|person:18446744073709551615|", R"(ok count "person" 18446744073709551615 | )"},
                {"|person:1...3|", rec_at(12)},
                {"|person:1..|", rec_at(12)},
                {"|person:1.2|", rec_at(11)},
                {"|person:1..3", rec_at(13)},
                {"|person:1", rec_at(10)},
                {"|person: 3|", rec_at(9)},
                {"| person:3|", rec_at(2)},
                {"|person :3|", rec_at(8)},
                {"|person:-1|", rec_at(9)},
                {"|person:18446744073709551616|", rec_at(9)},
                {"person:1", rec_at(1)},
                {"", rec_at(1)},
            });
}

}  // namespace engine_syn_literal_mock_literal_test
}  // namespace tolvane::syn
