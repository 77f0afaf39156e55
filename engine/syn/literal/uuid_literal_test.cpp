// UUID literals and the UUID text: input -> outcome.
#include "engine/syn/literal/uuid_literal.h"

#include <gtest/gtest.h>

#include "engine/sql/value/uuid.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_uuid_literal_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// Expected text on success: "ok uuid ", the 32 digits in lower case without hyphens, then the
// unread rest after the bar, which is empty here. The upper-case input shares it, so letter case
// is lost in the value.
constexpr const char* kId = "ok uuid 0189d6e38eac703a9a481730aa2d9e85 | ";

// Columns count from 1. In u'0189d6e3-8eac-903a… the prefix takes 2 columns and the first two
// groups with their hyphens 14, so the bad version digit is at 17; a missing closing quote is at 2
// + 36 + 1 = 39. Among the plain forms the last alternative's miss is the one reported: an
// unclosed single-quoted text gives column 1, where the double-quoted form misses, while an
// unclosed double-quoted one gives 38.
TEST(UuidLiteral, Table) {
  run_table("uuid_literal", uuid_literal,
            {
                {"u'0189d6e3-8eac-703a-9a48-1730aa2d9e85'", kId},
                {"'0189d6e3-8eac-703a-9a48-1730aa2d9e85'", kId},
                {"u\"0189d6e3-8eac-703a-9a48-1730aa2d9e85\"", kId},
                {"\"0189d6e3-8eac-703a-9a48-1730aa2d9e85\"", kId},
                {"u'0189D6E3-8EAC-703A-9A48-1730AA2D9E85'", kId},
                {"u'0189d6e3-8eac-703a-9a48-1730aa2d9e85')", "ok uuid 0189d6e38eac703a9a481730aa2d9e85 | )"},
                // The prefix is a lower-case u.
                {"U'0189d6e3-8eac-703a-9a48-1730aa2d9e85'", rec_at(1)},
                // After it everything is final.
                {"u'hello'", fail_at(3)},
                {"u'0189d6e3-8eac-703a-9a48-1730aa2d9e85\"", fail_at(39)},
                {"u'0189d6e3-8eac-703a-9a48-1730aa2d9e85", fail_at(39)},
                {"u'0189d6e3-8eac-903a-9a48-1730aa2d9e85'", fail_at(17)},
                // Without it a miss is recoverable.
                {"'hello'", rec_at(1)},
                {"'0189d6e3-8eac-003a-9a48-1730aa2d9e85'", rec_at(1)},
                {"'0189d6e3-8eac-703a-9a48-1730aa2d9e85", rec_at(1)},
                {"\"0189d6e3-8eac-703a-9a48-1730aa2d9e85", rec_at(38)},
                {"", rec_at(1)},
            });
}

// Without quotes the version digit is column 15 (8 + 1 + 4 + 1 characters before it), and 1 and 8
// are its accepted limits. The first digit of the fourth group is not restricted, as the 0fd4 row
// shows. A 37th character is left as the rest, and a last group of 11 digits is reported at its
// start, column 25.
TEST(UuidLiteral, TextTable) {
  run_table("uuid_raw", uuid_raw,
            {
                {"e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11", "ok uuid e2b1ad244bd64bd69fd4c1a48d3a4a11 | "},
                {"E2B1AD24-4BD6-4BD6-9FD4-C1A48D3A4A11", "ok uuid e2b1ad244bd64bd69fd4c1a48d3a4a11 | "},
                {"e2b1ad24-4bd6-1bd6-9fd4-c1a48d3a4a11", "ok uuid e2b1ad244bd61bd69fd4c1a48d3a4a11 | "},
                {"e2b1ad24-4bd6-8bd6-0fd4-c1a48d3a4a11", "ok uuid e2b1ad244bd68bd60fd4c1a48d3a4a11 | "},
                {"e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a112", "ok uuid e2b1ad244bd64bd69fd4c1a48d3a4a11 | 2"},
                {"e2b1ad24-4bd6-0bd6-9fd4-c1a48d3a4a11", rec_at(15)},
                {"e2b1ad24-4bd6-9bd6-9fd4-c1a48d3a4a11", rec_at(15)},
                {"e2b1ad244bd64bd69fd4c1a48d3a4a11", rec_at(9)},
                {"{e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11}", rec_at(1)},
                {"e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a1", rec_at(25)},
                {"e2b1ad245-4bd6-4bd6-9fd4-c1a48d3a4a11", rec_at(9)},
                {"e2b1ad2g-4bd6-4bd6-9fd4-c1a48d3a4a11", rec_at(1)},
                {"", rec_at(1)},
            });
}

}  // namespace engine_syn_literal_uuid_literal_test
}  // namespace tolvane::syn
