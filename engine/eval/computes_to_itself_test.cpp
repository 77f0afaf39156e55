// Which values may be copied instead of computed: plain data within the depth left, nothing that
// evaluates to something else.
#include "engine/eval/computes_to_itself.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dbs/options.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/create.h"
#include "engine/sql/value/thing.h"
#include "engine/syn/frame/entries.h"
#include "testing/compute_fixture.h"

namespace tolvane::eval {
namespace engine_eval_computes_to_itself_test {

using sql::Value;
using test::arr;
using test::num;
using test::param;
using test::str;

// The walk counts the number itself as a level, so the nesting it sees is `levels` + 1:
// nested_arrays(118) is 118 arrays around a number, 119 levels deep.
Value nested_arrays(int levels) {
  Value v = num(1);
  for (int i = 0; i < levels; ++i) v = arr({std::move(v)});
  return v;
}

// The table stays fixed because the answer turns on the id alone: text is plain, Gen is not, and
// an array id is walked element by element.
Value thing(sql::Id id) { return Value(sql::Thing{"cam", std::move(id)}); }

TEST(ComputesToItself, PlainDataOnlyAndWithinTheDepthLeft) {
  const dbs::Options fresh;
  // Options at depth 100 leave 20 levels below the limit of 120 that the cases count on.
  const dbs::Options deep = *fresh.dive(100);
  struct Case {
    const char* what;
    Value value;
    const dbs::Options* opt;
    bool plain;
  };
  // The nested cases come in pairs around the limit, since a level equal to the room still passes.
  // From depth 0 the room is 120, so 120 levels pass and 121 fail; from depth 100 it is 120 - 100
  // = 20, so 20 pass and 21 fail.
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
  // At depth 120 the answer is false before the value is looked at, so even a lone number is
  // refused.
  EXPECT_FALSE(computes_to_itself(num(1), *fresh.dive(120))) << "no depth left";
}

// The remembered answer is the one the walk gives, for the depth asked about, and an inner scope
// leaves the outer one as it was.
TEST(ComputesToItself, RememberedAnswerMatchesTheWalkAtEachDepth) {
  const dbs::Options fresh;
  const dbs::Options deep = *fresh.dive(100);
  // 30 arrays and the number make 31 levels: within the 120 of `fresh`, above the 20 of `deep`.
  const Value content = nested_arrays(30);  // plain from depth 0, too deep from depth 100
  const Value other = arr({param("room")});
  // The memo recognises its value by address, so the calls below must pass this same object, and
  // it must outlive the scope.
  const RememberedPlainness outer(&content);
  // The first call of round one walks `content` and stores the result; the second round starts
  // with it already stored and must answer the same.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(computes_to_itself(content, fresh));
    EXPECT_FALSE(computes_to_itself(content, deep));
    EXPECT_FALSE(computes_to_itself(other, fresh));
    {
      // Only the innermost scope is consulted, so here `other` is answered from the memo while
      // `content` is walked afresh.
      const RememberedPlainness inner(&other);
      EXPECT_FALSE(computes_to_itself(other, fresh));
      EXPECT_FALSE(computes_to_itself(content, deep));
    }
    // The inner destructor has put the outer memo back, with its stored answer intact.
    EXPECT_TRUE(computes_to_itself(content, fresh));
  }
}

// Only a CREATE of one table or one record id lends its content, once, and only that value.
TEST(TakeableContent, OneRecordsCreateLendsItsContentOnce) {
  struct Case {
    const char* text;
    bool lends;
  };
  const std::vector<Case> cases = {
      {"CREATE room CONTENT { a: 1 }", true},
      {"CREATE room:1 CONTENT { a: [1, 2] }", true},
      {"CREATE room:1, room:2 CONTENT { a: 1 }", false},
      {"CREATE $target CONTENT { a: 1 }", false},
      {"CREATE |room:3| CONTENT { a: 1 }", false},
      {"CREATE room SET a = 1", false},
      {"CREATE room", false},
      {"UPDATE room:1 CONTENT { a: 1 }", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto q = syn::parse_query(c.text);
    ASSERT_TRUE(q.has_value());
    sql::Statement& s = q->value.statements.at(0);
    // The test looks up the content by its own route, so the expected address does not depend on
    // the code under test.
    const auto* create = std::get_if<sql::CreateStatement>(&static_cast<const sql::StatementVariant&>(s));
    const Value* content = nullptr;
    if (create != nullptr && create->data) {
      if (const auto* x = std::get_if<sql::Data::ContentExpression>(&*create->data)) content = &x->value;
    }
    const Value elsewhere = num(1);
    const TakeableContent takeable(s);
    // Lending goes by address, so a value that lives elsewhere gets null and does not use up the
    // loan.
    EXPECT_EQ(TakeableContent::take(elsewhere), nullptr);
    if (content == nullptr) continue;
    EXPECT_EQ(TakeableContent::take(*content), c.lends ? content : nullptr);
    // The first take cleared the scope's pointer, so a second one finds nothing.
    EXPECT_EQ(TakeableContent::take(*content), nullptr);
  }
  // Outside its scope nothing is lent; an inner scope does not hide an outer one.
  auto outer = syn::parse_query("CREATE room CONTENT { a: 1 }; CREATE room CONTENT { b: 2 }");
  ASSERT_TRUE(outer.has_value());
  // Returns a reference into the parsed query, because `take` compares addresses and a copy would
  // never match.
  auto content_of = [&](std::size_t i) -> const Value& {
    const auto& create = std::get<sql::CreateStatement>(static_cast<const sql::StatementVariant&>(outer->value.statements.at(i)));
    return std::get<sql::Data::ContentExpression>(*create.data).value;
  };
  {
    const TakeableContent first(outer->value.statements.at(0));
    {
      const TakeableContent second(outer->value.statements.at(1));
      // The search goes from the inner scope outwards, so the content lent by `first` is found
      // past `second`.
      EXPECT_EQ(TakeableContent::take(content_of(0)), &content_of(0));
      EXPECT_EQ(TakeableContent::take(content_of(1)), &content_of(1));
    }
  }
  const TakeableContent again(outer->value.statements.at(0));
  // Statement 1 was lent only while `second` lived; the new scope lends statement 0 alone.
  EXPECT_EQ(TakeableContent::take(content_of(1)), nullptr);
}

}  // namespace engine_eval_computes_to_itself_test
}  // namespace tolvane::eval
