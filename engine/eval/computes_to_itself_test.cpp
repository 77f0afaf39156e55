// Which values may be copied instead of computed: plain data within the depth left, nothing that
// evaluates to something else.
#include "engine/eval/computes_to_itself.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dbs/options.h"
#include "engine/sql/value/thing.h"
#include "testing/compute_fixture.h"

namespace tolvane::eval {
namespace {

using sql::Value;
using test::arr;
using test::num;
using test::param;
using test::str;

Value nested_arrays(int levels) {
  Value v = num(1);
  for (int i = 0; i < levels; ++i) v = arr({std::move(v)});
  return v;
}

Value thing(sql::Id id) { return Value(sql::Thing{"cam", std::move(id)}); }

TEST(ComputesToItself, PlainDataOnlyAndWithinTheDepthLeft) {
  const dbs::Options fresh;
  const dbs::Options deep = *fresh.dive(100);
  struct Case {
    const char* what;
    Value value;
    const dbs::Options* opt;
    bool plain;
  };
  const std::vector<Case> cases = {
      {"a text", str("cam_a"), &fresh, true},
      {"nested arrays of numbers", arr({arr({num(1), str("x")}), Value()}), &fresh, true},
      {"a record id by text", thing(sql::Id{std::string("cam_a")}), &fresh, true},
      {"a record id to generate", thing(sql::Id{sql::Gen::Rand}), &fresh, false},
      {"a parameter", param("room"), &fresh, false},
      {"a parameter deep inside", arr({num(1), arr({param("room")})}), &fresh, false},
      {"a record id whose array id holds a parameter", thing(sql::Id{sql::Array{{param("room")}}}), &fresh, false},
      {"119 levels from depth 0", nested_arrays(118), &fresh, true},
      {"120 levels from depth 0", nested_arrays(119), &fresh, true},
      {"121 levels from depth 0", nested_arrays(120), &fresh, false},
      {"20 levels from depth 100", nested_arrays(19), &deep, true},
      {"21 levels from depth 100", nested_arrays(20), &deep, false},
  };
  for (const Case& c : cases) EXPECT_EQ(computes_to_itself(c.value, *c.opt), c.plain) << c.what;
  EXPECT_FALSE(computes_to_itself(num(1), *fresh.dive(120))) << "no depth left";
}

// The remembered answer is the one the walk gives, for the depth asked about, and an inner scope
// leaves the outer one as it was.
TEST(ComputesToItself, RememberedAnswerMatchesTheWalkAtEachDepth) {
  const dbs::Options fresh;
  const dbs::Options deep = *fresh.dive(100);
  const Value content = nested_arrays(30);  // plain from depth 0, too deep from depth 100
  const Value other = arr({param("room")});
  const RememberedPlainness outer(&content);
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(computes_to_itself(content, fresh));
    EXPECT_FALSE(computes_to_itself(content, deep));
    EXPECT_FALSE(computes_to_itself(other, fresh));
    {
      const RememberedPlainness inner(&other);
      EXPECT_FALSE(computes_to_itself(other, fresh));
      EXPECT_FALSE(computes_to_itself(content, deep));
    }
    EXPECT_TRUE(computes_to_itself(content, fresh));
  }
}

}  // namespace
}  // namespace tolvane::eval
