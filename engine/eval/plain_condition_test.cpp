#include "engine/eval/plain_condition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cnf/max_computation_depth.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/syn/frame/entries.h"
#include "testing/compute_fixture.h"

namespace tolvane::eval {
namespace engine_eval_plain_condition_test {

using sql::Value;

// The WHERE clause of `SELECT * FROM t WHERE <cond>`.
Value condition(const std::string& cond) {
  auto q = syn::parse_query("SELECT * FROM t WHERE " + cond);
  EXPECT_TRUE(q.has_value()) << cond;
  const sql::Statement& s = q->value.statements.at(0);
  return std::get<sql::SelectStatement>(static_cast<const sql::StatementVariant&>(s)).cond->value;
}

struct Case {
  const char* cond;
  bool plain;  // answered without the general evaluation, over the first document
};

class PlainCondition : public test::ComputeTest {
 protected:
  // Whether the shortcut answered; where it did, its answer is the truth of the computed condition.
  bool answered_as_computed(const Value& cond, const Value& doc_value, const dbs::Options& opt,
                            const std::string& what) {
    const CurrentDoc doc = CurrentDoc::borrowed(doc_value);
    const std::optional<bool> quick = plain_condition_holds(cond, frame(opt, &doc));
    if (!quick) return false;
    auto computed = eval::compute(cond, frame(opt, &doc));
    EXPECT_TRUE(computed.has_value()) << what;
    if (computed) EXPECT_EQ(*quick, computed->is_truthy()) << what;
    return true;
  }
};

TEST_F(PlainCondition, AnswersAsTheComputedConditionWhereItAnswers) {
  const std::vector<Case> cases = {
      {"city = 'Oslo'", true},
      {"city != 'Oslo'", true},
      {"city = 'oslo'", true},
      {"age = 30", true},
      {"age = 30.0", true},
      {"age = '30'", true},
      {"missing = NONE", true},
      {"missing = NULL", true},
      {"missing != 'x'", true},
      {"id = 7", true},
      {"flag = true", true},
      {"age >= 30", true},
      {"age > 30", true},
      {"age < 30.5", true},
      {"age <= 29", true},
      {"city < 'Oslo'", true},
      {"city >= 'Bergen'", true},
      {"age > '30'", true},
      {"missing >= 1", true},
      {"age < NULL", true},
      {"flag > false", true},
      // The field holds a value that is not a scalar, or that computes to something else.
      {"tags = 'a'", false},
      {"nested = 'x'", false},
      {"link = 'x'", false},
      {"later = 'x'", false},
      // Other shapes.
      {"city == 'Oslo'", false},
      {"'Oslo' = city", false},
      {"nested.a = 1", false},
      {"city = $param", false},
      {"city = ['Oslo']", false},
      {"city = string::lowercase('Oslo')", false},
      {"city = 'Oslo' AND age = 30", false},
      {"city", false},
  };
  // Objects written as literals, so that they may hold record ids and futures.
  const Value docs[] = {
      condition("{ city: 'Oslo', age: 30, flag: true, id: 7, tags: ['a'], nested: { a: 1 }, link: person:1, "
                "later: <future> { 'x' } }"),
      condition("{ city: 'Bergen', age: 30.0, flag: false, id: '7', tags: 'a', nested: 'x', link: 'x' }"),
      condition("{ city: NULL, age: '30', later: 'x' }"),
      condition("{}"),
      condition("'Oslo'"),
  };
  ASSERT_TRUE(std::holds_alternative<sql::Object>(docs[0].variant()));
  for (const Case& c : cases) {
    const Value cond = condition(c.cond);
    EXPECT_EQ(answered_as_computed(cond, docs[0], opt_, c.cond), c.plain) << c.cond;
    for (std::size_t i = 1; i < std::size(docs); ++i) {
      const bool answered = answered_as_computed(cond, docs[i], opt_, c.cond);
      // A plain value is no object: its condition is always computed.
      if (i + 1 == std::size(docs)) EXPECT_FALSE(answered) << c.cond;
    }
  }
}

// Near the depth limit the condition is computed, so that it fails as it always did.
TEST_F(PlainCondition, LeavesConditionsNearTheDepthLimitToTheComputation) {
  const Value cond = condition("city = 'Oslo'");
  const Value doc = condition("{ city: 'Oslo' }");
  const unsigned limit = cnf::max_computation_depth();
  for (unsigned depth = limit - 4; depth <= limit; ++depth) {
    auto opt = opt_.dive(static_cast<std::uint8_t>(depth));
    ASSERT_TRUE(opt.has_value());
    const bool answered = answered_as_computed(cond, doc, *opt, std::to_string(depth));
    EXPECT_EQ(answered, depth + 3 <= limit) << depth;
    if (!answered) {
      const CurrentDoc current = CurrentDoc::borrowed(doc);
      EXPECT_EQ(eval::compute(cond, frame(*opt, &current)).has_value(), depth + 3 <= limit) << depth;
    }
  }
}

}  // namespace engine_eval_plain_condition_test
}  // namespace tolvane::eval
