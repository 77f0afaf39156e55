// Record ranges and their bounds: input -> outcome.
#include "engine/syn/literal/range_literal.h"

#include <gtest/gtest.h>

#include "engine/sql/value/range.h"
#include "engine/sql/value/value.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_range_literal_test {

using test::rec_at;
using test::run_table;

// The columns of the refused rows show how far the range got. "person:1" lacks both dots, so it
// stops at 9; "person:1.5" has the first dot and misses the second at 10. In "person:rand().." the
// key is just "rand", and the "(" at column 12 is no dot.
TEST(RangeLiteral, Table) {
  run_table("record_range", record_range,
            {
                {"person:1..100", R"(ok "person": incl 1 .. excl 100 | )"},
                {"person:a>..=z", R"(ok "person": excl "a" .. incl "z" | )"},
                {"person:1..=5", R"(ok "person": incl 1 .. incl 5 | )"},
                {"person:..", R"(ok "person": unbounded .. unbounded | )"},
                {"person:..=5", R"(ok "person": unbounded .. incl 5 | )"},
                {"person:..5", R"(ok "person": unbounded .. excl 5 | )"},
                {"person:5..", R"(ok "person": incl 5 .. unbounded | )"},
                {"person:a..z", R"(ok "person": incl "a" .. excl "z" | )"},
                {"person:-5..-1", R"(ok "person": incl -5 .. excl -1 | )"},
                {"person:1..100 x", R"(ok "person": incl 1 .. excl 100 |  x)"},
                {"person:.. x", R"(ok "person": unbounded .. unbounded |  x)"},
                // No ranges.
                {"person:1", rec_at(9)},
                {"person:1.5", rec_at(10)},
                {"person:1.", rec_at(10)},
                {"person : 1..2", rec_at(7)},
                {"person:rand()..", rec_at(12)},
                {"person:1 ..2", rec_at(9)},
                {":1..2", rec_at(1)},
            });
}

// Called directly, a missing bound is a recoverable miss; it is record_range that turns it into an
// unbounded side.
TEST(RangeLiteral, Bounds) {
  // The ">" must touch the key. In "1 >..5" the excluding alternative misses, so the key alone is
  // read as included and " >..5" is left over.
  run_table("range_start_bound", range_start_bound,
            {
                {"a>..5", R"(ok excl "a" | ..5)"},
                {"1..5", "ok incl 1 | ..5"},
                {"1 >..5", "ok incl 1 |  >..5"},
                {"..5", rec_at(1)},
            });
  // The default is the reverse of the start: a bare key is excluded and "=" includes it. A space
  // after "=" spoils the bound.
  run_table("range_end_bound", range_end_bound,
            {
                {"=5", "ok incl 5 | "},
                {"5", "ok excl 5 | "},
                {"= 5", rec_at(1)},
                {"", rec_at(1)},
            });
}

TEST(RangeLiteral, ValueWrapsTheRange) {
  const std::string text = "person:1..2";
  auto r = range_value(text);
  ASSERT_TRUE(r.has_value());
  // With no markers, the start 1 is included and the end 2 excluded.
  EXPECT_EQ(r->value, sql::Value(sql::Range{"person", sql::Bound::Included{sql::Id(std::int64_t{1})},
                                             sql::Bound::Excluded{sql::Id(std::int64_t{2})}}));
}

}  // namespace engine_syn_literal_range_literal_test
}  // namespace tolvane::syn
