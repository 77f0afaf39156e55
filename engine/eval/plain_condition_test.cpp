#include "engine/eval/plain_condition.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/cnf/max_computation_depth.h"
#include "engine/dbs/context_values.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/syn/frame/entries.h"
#include "testing/compute_fixture.h"
#include "testing/random_stored_values.h"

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
      {"link = 'x'", true},  // a record id of a number or text id is plain
      {"link = person:1", true},
      {"link != person:⟨1⟩", true},
      {"link > person:0", true},
      // Either way round.
      {"'Oslo' = city", true},
      {"30 <= age", true},
      {"person:1 = link", true},
      // A parameter the context holds, or fields over one through objects, read in place.
      {"city = $city", true},
      {"$city = city", true},
      {"link = $p.link", true},
      {"$p.link = link", true},
      {"age >= $p.deep.b", true},
      {"id != $p.id", true},
      {"city = $p.nested.id.x", true},
      // The field holds a value that is not plain, or that computes to something else.
      {"tags = 'a'", false},
      {"nested = 'x'", false},
      {"later = 'x'", false},
      {"link = person:rand()", false},
      {"link = person:[1]", false},
      // The value is not read in place, or not plain.
      {"city = $param", false},   // not in the context: a stored parameter
      {"city = $p.missing", false},
      {"city = $p.tags", false},
      {"city = $p.tags.a", false},
      {"city = $p.link.name", false},  // a record id on the way: its record is read
      {"city = $p.id.x", false},
      {"city = ($p.a)", false},
      {"city = $later", false},
      {"city = $this.city", false},
      {"city = $parent", false},  // none in this context
      // Other shapes.
      {"city == 'Oslo'", false},
      {"nested.a = 1", false},
      {"city = age", false},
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
  ctx_.add_value("city", dbs::ContextValue::owned(condition("'Oslo'")));
  ctx_.add_value("later", dbs::ContextValue::owned(condition("<future> { 'Oslo' }")));
  ctx_.add_value("p", dbs::ContextValue::owned(condition("{ a: 'Oslo', link: person:1, deep: { b: 30 }, id: 7, "
                                                          "tags: ['Oslo'], nested: { id: { x: 'Oslo' } } }")));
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

// Near the depth limit the condition is computed, so that it fails as it always did; a parameter
// is read in place only where the general road reads it so, at the depth it reads the path.
TEST_F(PlainCondition, LeavesConditionsNearTheDepthLimitToTheComputation) {
  ctx_.add_value("p", dbs::ContextValue::owned(condition("{ a: { b: 'Oslo' } }")));
  const Value doc = condition("{ city: 'Oslo' }");
  const unsigned limit = cnf::max_computation_depth();
  for (const char* text : {"city = 'Oslo'", "city = $p.a.b", "$p.a.b = city"}) {
    const Value cond = condition(text);
    const bool literal = std::string_view(text).find('$') == std::string_view::npos;
    for (unsigned depth = limit - 8; depth <= limit; ++depth) {
      auto opt = opt_.dive(static_cast<std::uint8_t>(depth));
      ASSERT_TRUE(opt.has_value());
      const std::string where = std::string(text) + " at depth " + std::to_string(depth);
      // The parameter's value nests three levels, read two below the condition: where it does
      // not fit, the general road computes it and runs out.
      const unsigned levels = literal ? 3 : 2 + 3;
      const bool answered = answered_as_computed(cond, doc, *opt, where);
      EXPECT_EQ(answered, depth + levels <= limit) << where;
      if (!answered) {
        const CurrentDoc current = CurrentDoc::borrowed(doc);
        EXPECT_EQ(eval::compute(cond, frame(*opt, &current)).has_value(), depth + levels <= limit) << where;
      }
    }
  }
}

// Random conditions of every side and operator, over random documents and parameters of every
// stored kind (record ids of all kinds, futures, lists nested near the depth limit), at random
// depths: wherever the shortcut answers, the computed condition answers the same.
TEST_F(PlainCondition, PropertyAnswersAsComputedOverRandomValues) {
  const auto text_of = [](test::StoredRng& rng) {
    static const std::vector<std::string> names = {"a", "b", "id", "é"};
    return names[rng() % names.size()];
  };
  const test::StoredValueKinds kinds{.table = "t", .text = text_of};
  const sql::Operator ops[] = {sql::Operator::Equal{},    sql::Operator::NotEqual{},        sql::Operator::LessThan{},
                               sql::Operator::MoreThan{}, sql::Operator::LessThanOrEqual{}, sql::Operator::MoreThanOrEqual{},
                               sql::Operator::Exact{}};
  const auto field = [](std::string name) {
    return Value(sql::Idiom(std::vector<sql::Part>{sql::Part::Field{sql::Ident{std::move(name)}}}));
  };
  std::uint64_t answered = 0;
  std::uint64_t answered_over_paths = 0;
  for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
    test::StoredRng rng(seed);
    dbs::Context ctx = dbs::Context::new_child(ctx_);
    // Names drawn from one small set, so that paths and fields often find what they name.
    const auto name = [&] { return text_of(rng); };
    const auto object_of = [&](int depth) {
      sql::Object o;
      for (std::uint64_t n = 1 + rng() % 3; n > 0; --n) {
        o.entries.insert_or_assign(name(), rng() % 3 == 0 ? Value(sql::Object{{{name(), test::random_stored_value(rng, depth, kinds)}}})
                                                           : test::random_stored_value(rng, depth, kinds));
      }
      return Value(std::move(o));
    };
    ctx.add_value("p", dbs::ContextValue::owned(object_of(2)));
    ctx.add_value("q", dbs::ContextValue::owned(test::random_stored_value(rng, 2, kinds)));
    const Value doc_value = rng() % 8 == 0 ? test::random_stored_value(rng, 2, kinds) : object_of(1);
    // The value side: a literal, a parameter, or fields over one.
    Value other;
    switch (rng() % 4) {
      case 0: other = test::random_stored_value(rng, 1, kinds); break;
      case 1: other = test::param(rng() % 3 == 0 ? "q" : rng() % 2 == 0 ? "p" : "missing"); break;
      default: {
        std::vector<sql::Part> parts = {sql::Part::Start{test::param(rng() % 4 == 0 ? "q" : "p")}};
        for (std::uint64_t n = 1 + rng() % 2; n > 0; --n) parts.emplace_back(sql::Part::Field{sql::Ident{name()}});
        other = Value(sql::Idiom(std::move(parts)));
      }
    }
    const sql::Operator& op = ops[rng() % std::size(ops)];
    const Value cond = rng() % 2 == 0 ? test::bin(field(name()), op, other) : test::bin(other, op, field(name()));
    const unsigned limit = cnf::max_computation_depth();
    auto opt = opt_.dive(static_cast<std::uint8_t>(rng() % 4 == 0 ? limit - rng() % 40 : rng() % 20));
    ASSERT_TRUE(opt.has_value());
    const CurrentDoc doc = CurrentDoc::borrowed(doc_value);
    const dbs::Frame at(ctx, *opt, *txn_, &doc);
    const std::optional<bool> quick = plain_condition_holds(cond, at);
    if (!quick) continue;
    ++answered;
    if (std::holds_alternative<sql::Idiom>(other.variant())) ++answered_over_paths;
    auto computed = eval::compute(cond, at);
    ASSERT_TRUE(computed.has_value()) << "seed " << seed << ": " << computed.error().to_string();
    EXPECT_EQ(*quick, computed->is_truthy()) << "seed " << seed;
  }
  EXPECT_GT(answered, 200u);
  EXPECT_GT(answered_over_paths, 30u);
}

}  // namespace engine_eval_plain_condition_test
}  // namespace tolvane::eval
