// Values in, values out: every variant that carries a piece of syntax tree comes back from the
// content conversion whole, down to the parts a field-by-field conversion would lose.
#include "engine/sql/value/into_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/iam/types/auth.h"
#include "engine/sql/ast/index.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/statements/define/model.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/ast/statements/output.h"
#include "engine/sql/ast/statements/remove.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::sql {
namespace engine_sql_value_into_value_test {

// A parse error is recorded as a test failure with its text, and an empty Query is returned so
// that the test can go on. Callers that read a statement therefore check the count first.
Query parsed(const std::string& text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? std::string() : q.error().to_string());
  return q ? std::move(*q) : Query{};
}

// The value of `RETURN <expression>`.
Value returned(const std::string& expression) {
  const Query q = parsed("RETURN " + expression);
  // Text that does not parse to exactly one statement gives a default Value, as front() must not
  // be called on an empty list.
  if (q.value.statements.size() != 1) return Value();
  const auto* out = std::get_if<OutputStatement>(&q.value.statements.front());
  return out ? out->what : Value();
}

// The first statement of `text`, as a value of its own (a one-statement query).
Value statement_query(const std::string& text) { return Value(parsed(text)); }

// The source's index is checked first, so a text that parsed as something else stops here instead
// of testing the wrong variant. A failed ASSERT leaves only this helper, so a caller's loop
// continues with its next case, and the label says which one failed.
void expect_same(const Value& in, std::size_t variant, const std::string& what) {
  ASSERT_EQ(in.index(), variant) << what << " parsed as " << display(in);
  const Result<Value> out = into_value(in);
  ASSERT_TRUE(out.has_value()) << what;
  EXPECT_EQ(out->index(), in.index()) << what;
  EXPECT_EQ(*out, in) << what;
  EXPECT_EQ(display(*out), display(in)) << what;
}

TEST(IntoValue, EveryTreeBearingVariantComesBackWhole) {
  struct Case {
    Value in;
    // The expected index() of the parsed value. Adding an alternative to Value ahead of these
    // shifts the numbers in the table.
    std::size_t variant;
    std::string what;
  };
  // Rows with the same number differ in their payload: the three generated record ids are all 12,
  // and the built-in and custom calls are both 24.
  const std::vector<Case> cases = {
      {returned("person:rand()"), 12, "record id still to be generated (rand)"},
      {returned("person:ulid()"), 12, "record id still to be generated (ulid)"},
      {returned("person:uuid()"), 12, "record id still to be generated (uuid)"},
      {returned("$who"), 13, "parameter"},
      {returned("a.b[0].c"), 14, "path"},
      {returned("|person:1..3|"), 16, "mock"},
      {returned("/a+b/"), 17, "regular expression"},
      {returned("<int> '1'"), 18, "cast"},
      {returned("{ LET $x = 1; RETURN $x; }"), 19, "block"},
      {returned("person:1..5"), 20, "range"},
      {returned("<future> { 1 + 1 }"), 22, "future"},
      {returned("math::pi"), 23, "constant"},
      {returned("string::len('abc')"), 24, "built-in call"},
      {returned("fn::greet('one')"), 24, "custom function call"},
      {returned("(SELECT * FROM person)"), 25, "sub-query"},
      {returned("1 + 2 * 3"), 26, "expression"},
      {statement_query("SELECT * FROM person WHERE age > 3"), 27, "query"},
      {returned("ml::detector<1.0.0>(1, 2)"), 28, "model call"},
  };
  for (const auto& c : cases) expect_same(c.in, c.variant, c.what);
}

TEST(IntoValue, PolygonKeepsItsClosedRing) {
  const Value in = returned("{type: 'Polygon', coordinates: [[[0, 0], [1, 0], [1, 1]]]}");
  const Result<Value> out = into_value(in);
  ASSERT_TRUE(out.has_value());
  // The open ring was closed when it was read; the copy keeps the closing point.
  EXPECT_EQ(*out, in);
  // Three points went in and four are printed, the last repeating [0, 0]. The equality above would
  // also hold if neither side had been closed, so the text is what proves the closing point is
  // there.
  EXPECT_EQ(display(*out), "{ type: 'Polygon', coordinates: [[[0, 0], [1, 0], [1, 1], [0, 0]]] }");
}

TEST(IntoValue, DefineAndRemoveInsideASubqueryConvert) {
  struct Case {
    Value in;
    std::string what;
  };
  std::vector<Case> cases;
  for (const std::string text : {"DEFINE TABLE cam_a SCHEMAFULL", "REMOVE TABLE cam_a", "DEFINE FIELD name ON cam_a"}) {
    const Query q = parsed(text);
    ASSERT_EQ(q.value.statements.size(), 1u) << text;
    const Statement& s = q.value.statements.front();
    // q ends with each pass, so the case holds a value of its own for the check after the loop.
    // Only DEFINE and REMOVE are wrapped; another statement is reported as a failure rather than
    // silently skipped.
    if (const auto* d = std::get_if<DefineStatement>(&s)) cases.push_back(Case{Value(Subquery(*d)), text});
    else if (const auto* r = std::get_if<RemoveStatement>(&s)) cases.push_back(Case{Value(Subquery(*r)), text});
    else ADD_FAILURE() << text << " is neither DEFINE nor REMOVE";
  }
  // Models have no text form to read them from; made by hand.
  DefineModelStatement model{"f00d", Ident{"detector"}, "1.0.0", Strand{"north room"}, Permission(Permission::None{})};
  cases.push_back(Case{Value(Subquery(DefineStatement(model))), "DEFINE MODEL"});
  cases.push_back(Case{Value(Subquery(RemoveStatement(RemoveModelStatement{Ident{"detector"}, "1.0.0"}))),
                       "REMOVE MODEL"});
  // Each case is a sub-query whatever statement it wraps, hence the single index 25, the same as
  // for the SELECT in parentheses.
  for (const auto& c : cases) expect_same(c.in, 25, c.what);
}

TEST(IntoValue, LiveQueryKeepsItsSessionAndAuth) {
  Query q = parsed("LIVE SELECT * FROM room_north");
  ASSERT_EQ(q.value.statements.size(), 1u);
  auto* live = std::get_if<LiveStatement>(&q.value.statements.front());
  ASSERT_NE(live, nullptr);
  // Session and auth are set by hand on the parsed statement, which has to happen before the query
  // moves into the value.
  live->session.emplace(Strand{"session:one"});
  live->auth = iam::Auth{};
  live->auth->actor.roles = {iam::Role::Viewer};
  // The move hands the statements over to the value, so live is not used from here on.
  const Value in(std::move(q));

  const Result<Value> out = into_value(in);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, in);
  const auto& back = std::get<Query>(out->variant());
  const auto& kept = std::get<LiveStatement>(back.value.statements.front());
  // The fields are also read back one by one, because a comparison that overlooked them would hide
  // their loss.
  ASSERT_TRUE(kept.session.has_value());
  EXPECT_EQ(*kept.session, Value(Strand{"session:one"}));
  ASSERT_TRUE(kept.auth.has_value());
  EXPECT_EQ(kept.auth->actor.roles, std::vector<iam::Role>{iam::Role::Viewer});
}

TEST(IntoValue, VectorIndexKeepsItsRetiredDistanceField) {
  Query q = parsed("DEFINE INDEX ix_vec ON cam_a FIELDS vec MTREE DIMENSION 3 DIST MANHATTAN");
  ASSERT_EQ(q.value.statements.size(), 1u);
  // These are references, not copies: the write through params has to reach the statement that is
  // wrapped in the sub-query below.
  auto& define = std::get<DefineStatement>(q.value.statements.front());
  auto& index = std::get<DefineIndexStatement>(define);
  auto* params = std::get_if<MTreeParams>(&index.index);
  // Stops the test if the text gave another type of index, before params is dereferenced.
  ASSERT_NE(params, nullptr);
  // What old stored data carries; a conversion must not put it back to its default.
  params->_distance = Distance1(Distance1::Cosine{});
  const Value in{Subquery(define)};

  const Result<Value> out = into_value(in);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, in);
  // Value keeps the sub-query in a Box, so it is dereferenced first. The nested gets then go from
  // the sub-query to its DEFINE statement, to the index definition and to the MTREE parameters.
  const auto& sub = *std::get<Box<Subquery>>(out->variant());
  const auto& kept = std::get<MTreeParams>(std::get<DefineIndexStatement>(std::get<DefineStatement>(sub)).index);
  EXPECT_EQ(kept._distance, Distance1(Distance1::Cosine{}));
  // The 3 came from the text and the distance above was set by hand; the copy has to keep both.
  EXPECT_EQ(kept.dimension, 3u);
}

TEST(IntoValue, PlainValuesAreCopiesThatOwnTheirData) {
  Value in = returned("{name: 'cam_a', tags: ['north', 'ptz'], at: d'2026-01-02T03:04:05Z'}");
  // Makes sure the text was read as an object, not as one of the syntax variants tested above.
  ASSERT_EQ(in.index(), 9u);
  const Result<Value> out = into_value(in);
  ASSERT_TRUE(out.has_value());
  // Compared while the source still has its contents; once it is reset below, only the expected
  // text is left to compare with.
  EXPECT_EQ(*out, in);
  // Changing the source afterwards leaves the converted value as it was.
  in = Value();
  // The keys print in sorted order, at, name, tags, though they were written name, tags, at, and
  // the datetime prints without its d prefix.
  EXPECT_EQ(display(*out), "{ at: '2026-01-02T03:04:05Z', name: 'cam_a', tags: ['north', 'ptz'] }");
}

}  // namespace engine_sql_value_into_value_test
}  // namespace tolvane::sql
