// Graph steps: the direction, the short and parenthesised forms, and what a broken step reports.
#include "engine/syn/idiom/graph_step.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/session.h"
#include "testing/idiom_shape.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_idiom_graph_step_test {

using test::fail_at;
using test::rec_at;
using test::run_shapes;

// The column is where the closing delimiter was expected, not where the opener stands: in
// "->(likes follows)" the "(" is at column 3 and the error is reported at 10, on the "f".
std::string unclosed_at(int column) { return "fail Missing closing delimiter at line 1 column " + std::to_string(column); }

// Rows give the input, then the shape of the step and, after the bar, the text left unread. A
// wildcard shows as an empty table list, so "->?" and "->(?)" have the same shape. A step takes
// only itself: ".name" or a second arrow is left for whoever reads the parts after it.
TEST(GraphStep, Table) {
  ParseSession session("");
  run_shapes("graph_part", graph_part,
             {
                 {"->likes", "ok ->[likes] | "},
                 {"<-likes", "ok <-[likes] | "},
                 {"<->likes", "ok <->[likes] | "},
                 {"->?", "ok ->[] | "},
                 {"<-?x", "ok <-[] | x"},
                 {"->(?)", "ok ->[] | "},
                 {"->( ? )", "ok ->[] | "},
                 {"->(likes, follows)", "ok ->[likes,follows] | "},
                 {"<->( likes ,follows )", "ok <->[likes,follows] | "},
                 {"->(likes)", "ok ->[likes] | "},
                 {"->(likes AS friends)", "ok ->[likes] as(friends) | "},
                 {"->(likes as friends.best)", "ok ->[likes] as(friends best) | "},
                 {"->(likes, follows AS `a b`)", "ok ->[likes,follows] as(a b) | "},
                 {"->(? AS x)", "ok ->[] as(x) | "},
                 {"->likes.name", "ok ->[likes] | .name"},
                 {"->likes->posts", "ok ->[likes] | ->posts"},
                 {"->`odd name`", "ok ->[odd name] | "},
             });
}

// Separates misses, after which a caller may try something else, from failures, which end the
// parse. The turning point is the first table read inside the parentheses: "->(" alone is still a
// miss. A comma with no table after it is given back, so "->(likes," is reported at column 9, on
// the comma.
TEST(GraphStep, Errors) {
  ParseSession session("");
  run_shapes("graph_part", graph_part,
             {
                 // No step: the idiom around simply ends before the arrow.
                 {"-> likes", rec_at(3)},
                 {"->", rec_at(3)},
                 {"=>likes", rec_at(1)},
                 {"likes", rec_at(1)},
                 {"->(", rec_at(4, "a table name")},
                 {"->(,likes)", rec_at(4, "a table name")},
                 // An open "(" must be closed; WHERE or AS that cannot go on are dropped first.
                 {"->(likes", unclosed_at(9)},
                 {"->(likes,", unclosed_at(9)},
                 {"->(likes follows)", unclosed_at(10)},
                 {"->(likes WHEREsince)", unclosed_at(10)},
                 {"->(likes AS)", unclosed_at(10)},
                 {"->(likes AS 1)", unclosed_at(10)},
                 {"->(likes ASfriends)", unclosed_at(10)},
                 // A failure inside the alias passes through.
                 {"->(likes AS a[)", fail_at(15, "a idiom")},
             });
}

// The message gives only the place where the closer was expected, so the opener has to be checked
// on the error object itself.
TEST(GraphStep, ParenthesisedStepMissingItsCloserPointsAtTheOpener) {
  ParseSession session("");
  // Kept in a named string because the Input values made from it, and compared below, refer to its
  // characters.
  const std::string text = "->(likes";
  auto r = graph_part(text);
  ASSERT_FALSE(r.has_value());
  const auto* e = r.error().error.get_if<ParseError::UnclosedDelimiter>();
  ASSERT_NE(e, nullptr);
  // Offset 2 skips the two characters of the arrow, so the expected opener text starts at "(".
  EXPECT_EQ(e->opened, Input(text).substr(2));
}

// Once WHERE and its space are read, an expression must follow. This differs from "->(likes
// WHEREsince)", where the word is dropped and the unclosed "(" is reported.
TEST(GraphStep, WhereWithoutAnExpressionEndsTheParse) {
  ParseSession session("");
  auto r = graph_part("->(likes WHERE )");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_failure());
  // Checks that the condition's own error comes through and is not replaced by the one for the
  // missing ")".
  EXPECT_EQ(r.error().error.get_if<ParseError::UnclosedDelimiter>(), nullptr);
}

// The three texts cover a plain table, a list with an alias and the wildcard. None holds a WHERE,
// so the condition must be empty along with the other clauses.
TEST(GraphStep, ProjectionIsAllAndTheQueryClausesEmpty) {
  ParseSession session("");
  for (const char* text : {"->likes", "<-(likes, follows AS f)", "<->?"}) {
    auto r = graph_part(text);
    ASSERT_TRUE(r.has_value()) << text;
    const sql::Graph& g = r->value;
    ASSERT_EQ(g.expr.fields.size(), 1u) << text;
    EXPECT_TRUE(std::holds_alternative<sql::Field::All>(g.expr.fields[0])) << text;
    EXPECT_FALSE(g.expr.single) << text;
    EXPECT_FALSE(g.cond || g.split || g.group || g.order || g.limit || g.start) << text;
  }
}

// The last field of a row is the length of the unread text, which shows how many characters the
// arrow took.
TEST(GraphStep, Direction) {
  struct Row {
    const char* text;
    sql::Dir dir;
    std::size_t rest;
  };
  // "<->x" leaves 1 character only if "<->" is tried before "<-"; the shorter arrow would leave 2.
  // "<-->" is not a "<->", so it reads as In and leaves "->".
  for (const Row& row : {Row{"<->x", sql::Dir::Both, 1}, Row{"<-x", sql::Dir::In, 1}, Row{"->x", sql::Dir::Out, 1},
                         Row{"<-->", sql::Dir::In, 2}}) {
    auto r = direction(row.text);
    ASSERT_TRUE(r.has_value()) << row.text;
    EXPECT_EQ(r->value, row.dir) << row.text;
    EXPECT_EQ(r->rest.size(), row.rest) << row.text;
  }
  // "- >" is refused because an arrow may hold no space.
  for (const char* text : {"", "-", "<", "- >", "=>"}) EXPECT_FALSE(direction(text).has_value()) << text;
}

// An alias is itself a path, so a graph step can nest inside its own alias, and each level must
// count against the depth limit.
TEST(GraphStep, NestedAliasesEndAtTheDepthLimit) {
  ParseSession session("");
  std::string text;
  // No step is closed, yet the depth error comes first, because an alias is read before the ")"
  // after it is looked for.
  for (int i = 0; i < 200; ++i) text += "->(x AS ";
  text += "y";
  auto r = graph_part(text);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_failure());
  EXPECT_EQ(r.error().error.kind(), ParseErrorKind::DepthLimit);
  // The counter has to unwind on failure too, or later parses in the same thread of work would
  // start with fewer levels left.
  EXPECT_EQ(parse_depth(), 0);
  std::string fits;
  // Three levels with matching closers show that ordinary nesting stays within the limit.
  for (int i = 0; i < 3; ++i) fits += "->(x AS ";
  fits += "y" + std::string(3, ')');
  EXPECT_EQ(test::shape_outcome(fits, graph_part(fits)), "ok ->[x] as(->[x] as(->[x] as(y))) | ");
}

// The expression has to stop before AS and before the closing ")", with or without space there,
// and the table list has to stop before WHERE.
TEST(GraphStep, Conditions) {
  ParseSession session("");
  run_shapes("graph_part", graph_part,
             {
                 {"->(likes WHERE since > 2020 AS friends)", "ok ->[likes] where(since > 2020) as(friends) | "},
                 {"->(likes where since > 2020 as friends)", "ok ->[likes] where(since > 2020) as(friends) | "},
                 {"->(likes WHERE since > 2020)", "ok ->[likes] where(since > 2020) | "},
                 {"<-(? WHERE x = 1)", "ok <-[] where(x = 1) | "},
                 {"->( likes , follows WHERE x = 1 )", "ok ->[likes,follows] where(x = 1) | "},
             });
}

}  // namespace engine_syn_idiom_graph_step_test
}  // namespace tolvane::syn
