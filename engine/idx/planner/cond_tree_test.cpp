// The condition tree: which comparison gets which index access, and the nearest-neighbour requests.
#include "engine/idx/planner/cond_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/statements/select.h"
#include "engine/sql/text/display.h"
#include "testing/statement_fixture.h"

namespace tolvane::test {
namespace engine_idx_planner_cond_tree_test {

// Every test starts from the same five indexes on person: a is led by ia and iab, d has two
// single-column indexes, u a unique one, b appears only as second column of iab, and v has none.
// The cases below rely on exactly these gaps, so another index on b or v would change what they
// prove.
class CondTreeTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    // d_two is defined before d_one on purpose: the last access case expects d_one, which shows
    // that the order of definition does not decide which index fits first.
    ASSERT_EQ(answer("DEFINE INDEX ia ON person FIELDS a; DEFINE INDEX iab ON person FIELDS a, b; "
                     "DEFINE INDEX d_two ON person FIELDS d; DEFINE INDEX d_one ON person FIELDS d; "
                     "DEFINE INDEX iu ON person FIELDS u UNIQUE"),
              "NONE");
  }

  static sql::SelectStatement select(const std::string& text) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    return std::get<sql::SelectStatement>(q->value.statements.at(0));
  }

  // The condition is parsed as part of a whole SELECT, so the planner gets the value and the WITH
  // clause in the form a real statement gives them.
  Result<idx::CondTree> tree(const std::string& cond) {
    const sql::SelectStatement s = select("SELECT * FROM person WHERE " + cond);
    return idx::plan_tree_build(dbs::Frame(ctx_, opt_, *txn_), "person", s.cond->value, s.with);
  }

  // Each access as "index operator value", in the order found.
  static std::vector<std::string> accesses(const idx::CondTree& t) {
    // The operator and value are rendered with display, which puts quotes around strings; that is
    // why the expected texts read ia '=' 1 and not ia = 1. The expression itself is dropped, so an
    // access listed twice would show up as an extra entry.
    std::vector<std::string> out;
    for (const auto& [exp, access] : t.indexes.options) {
      const sql::Object shown = idx::index_access_explain(*access);
      out.push_back(t.indexes.definitions.at(access->index_ref).name.value + " " +
                    sql::display(shown.entries.at("operator")) + " " + sql::display(shown.entries.at("value")));
    }
    return out;
  }
};

TEST_F(CondTreeTest, ComparisonsGetTheAccessOfTheirFirstFittingIndex) {
  struct Case {
    std::string cond;
    std::vector<std::string> expected;
  };
  // An empty list means that no index serves the condition. With the field on the right the
  // operator is mirrored: 5 < a is looked up as a > 5, and 5 >= a as a <= 5. The last case pins
  // the order too: accesses come out left to right, through the nested AND.
  const std::vector<Case> cases = {
      {"a = 1", {"ia '=' 1"}},
      {"1 = a", {"ia '=' 1"}},
      {"5 < a", {"ia '>' 5"}},
      {"a >= 5", {"ia '>=' 5"}},
      {"5 >= a", {"ia '<=' 5"}},
      {"a CONTAINS 1", {"ia '=' 1"}},
      {"1 CONTAINS a", {}},
      {"1 INSIDE a", {"ia '=' 1"}},
      {"a INSIDE [1, 2]", {"ia 'union' [1, 2]"}},
      {"a INSIDE 1", {}},
      {"a CONTAINSANY [1, 2]", {"ia 'union' [1, 2]"}},
      {"a CONTAINSALL [1, 2]", {"ia 'union' [1, 2]"}},
      {"a CONTAINSANY 1", {}},
      // Containment in a text or a shape, regular expressions in lists and CONTAINSALL [] meet
      // records that hold no entry looked up.
      {"a CONTAINS 'b'", {}},
      {"'b' INSIDE a", {}},
      {"a CONTAINS (1, 2)", {}},
      {"(1, 2) INSIDE a", {}},
      {"a CONTAINS [1, 'b']", {"ia '=' [1, 'b']"}},
      {"a CONTAINSALL []", {}},
      {"a CONTAINSANY []", {"ia 'union' []"}},
      {"a CONTAINSANY ['b', 1]", {"ia 'union' ['b', 1]"}},
      {"a CONTAINSANY [/b/, 1]", {}},
      {"a CONTAINSALL [(1, 2)]", {}},
      {"a INSIDE [/b/, 1]", {}},
      {"a INSIDE [(1, 2), 'b']", {"ia 'union' [(1, 2), 'b']"}},
      {"u INSIDE [/b/]", {}},
      {"[1, 2] CONTAINSANY a", {}},
      {"a == 1", {}},
      {"a != 1", {}},
      {"a = b", {}},
      {"b = 1", {}},  // only a two-column index holds b
      {"a = [1, 1 + 1]", {"ia '=' [1, 2]"}},
      {"a = NONE", {}},
      {"a = 1 AND a = 1", {"ia '=' 1"}},
      {"a = 1 OR (u = 'x' AND d > 3)", {"ia '=' 1", "iu '=' 'x'", "d_one '>' 3"}},
  };
  // A failed build ends the test, since the tree is dereferenced next; a wrong access list only
  // records a failure, so the remaining cases still run.
  for (const Case& c : cases) {
    auto t = tree(c.cond);
    ASSERT_TRUE(t.has_value()) << c.cond << ": " << t.error().to_string();
    EXPECT_EQ(accesses(*t), c.expected) << c.cond;
  }
}

TEST_F(CondTreeTest, AnExpressionWrittenTwiceIsOneNode) {
  auto t = tree("a = 1 AND a = 1");
  ASSERT_TRUE(t.has_value());
  const auto& root = std::get<idx::CondNode::Binary>(*t->root);
  // Addresses are compared, not contents: two separately built nodes for a = 1 would fail here
  // even if they were alike.
  EXPECT_EQ(root.left.get(), root.right.get());
  EXPECT_EQ(t->indexes.options.size(), 1u);
  // A field's indexes are met once, however often the field is used.
  auto u = tree("a = 1 AND a > 3 AND a < 9");
  ASSERT_TRUE(u.has_value());
  // One definition, although iab also begins with a: an index of two columns is not gathered. The
  // three different comparisons still give three options, all pointing at that one definition.
  EXPECT_EQ(u->indexes.definitions.size(), 1u);
  EXPECT_EQ(u->indexes.options.size(), 3u);
}

// Searches depth first, left side before right, and gives null when no part is unusable. Both
// children of a Binary are dereferenced, so neither may be null. The result points into the tree
// and is valid only as long as the tree lives.
const idx::CondNode::Unusable* first_unusable(const idx::CondNode& node) {
  if (const auto* u = std::get_if<idx::CondNode::Unusable>(&node)) return u;
  const auto* b = std::get_if<idx::CondNode::Binary>(&node);
  if (b == nullptr) return nullptr;
  if (const auto* u = first_unusable(*b->left)) return u;
  return first_unusable(*b->right);
}

TEST_F(CondTreeTest, UnusablePartsCarryTheirReason) {
  struct Case {
    std::string cond;
    std::string reason;
  };
  // The unusable part may be the root, as for -a, or one operand, as for a = { x: 1 }, so the
  // tests search for it. A parameter that was never set is read as NONE, and the reason names that
  // value instead of the parameter.
  const std::vector<Case> cases = {
      {"time::now() = 3", "Unsupported value: time::now()"},
      {"a = (SELECT * FROM person)", "Unsupported subquery: (SELECT * FROM person)"},
      {"-a", "unary expressions not supported"},
      {"a = { x: 1 }", "Unsupported value: { x: 1 }"},
      {"a = $nothing", "Unsupported value: NONE"},
  };
  for (const Case& c : cases) {
    auto t = tree(c.cond);
    ASSERT_TRUE(t.has_value()) << c.cond;
    const auto* u = first_unusable(*t->root);
    ASSERT_NE(u, nullptr) << c.cond;
    EXPECT_EQ(u->reason, c.reason) << c.cond;
  }
}

// A negated comparison is unusable, yet its operand is read: a MATCHES or KNN inside it keeps the
// access its index answers it by.
TEST_F(CondTreeTest, ANegationReadsItsOperand) {
  auto t = tree("!(a = 1)");
  ASSERT_TRUE(t.has_value()) << t.error().to_string();
  // Both halves matter: the root is unusable, so the negation itself cannot be planned, while the
  // option found beneath it remains in the list.
  ASSERT_TRUE(std::holds_alternative<idx::CondNode::Unusable>(*t->root));
  EXPECT_EQ(accesses(*t), std::vector<std::string>{"ia '=' 1"});
  auto v = tree("!(v <|2|> [1, 2])");
  ASSERT_TRUE(v.has_value()) << v.error().to_string();
  EXPECT_EQ(v->nearest_requests.size(), 1u);
}

TEST_F(CondTreeTest, NearestConditionsAreRequestedWhereNoPlainIndexHoldsTheField) {
  auto t = tree("v <|2|> [1, 2]");
  ASSERT_TRUE(t.has_value()) << t.error().to_string();
  EXPECT_TRUE(t->indexes.options.empty());
  ASSERT_EQ(t->nearest_requests.size(), 1u);
  // Taking the first element of the unordered map is sound only because the size was just asserted
  // to be one.
  const idx::NearestRequest& r = t->nearest_requests.begin()->second;
  EXPECT_EQ(r.k, 2u);
  EXPECT_EQ(r.vector->size(), 2u);
  // The condition names no distance, so this pins Euclidean as the default; k comes from the 2
  // between the bars.
  EXPECT_TRUE(std::holds_alternative<sql::Distance::Euclidean>(r.distance));
  // A field with a plain index only: a request all the same, and no access.
  auto p = tree("a <|2|> [1, 2]");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->nearest_requests.size(), 1u);
  EXPECT_TRUE(p->indexes.options.empty());
  auto bad = tree("v <|2|> 'text'");
  // An operand that is no vector fails the whole build, unlike the unsupported values above, which
  // only leave an unusable node.
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().to_string().starts_with("The value cannot be converted to a vector: ")) << bad.error().to_string();
}

}  // namespace engine_idx_planner_cond_tree_test
}  // namespace tolvane::test
