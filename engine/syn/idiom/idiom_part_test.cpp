// Idiom parts: the table of paths the ordinary idiom reads, with the errors of a broken part.
#include "engine/syn/idiom/idiom_part.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "testing/idiom_shape.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_idiom_idiom_part_test {

using test::fail_at;
using test::rec_at;
using test::run_shapes;

// The column is where "]" was expected: 5 for "a[0 x]", where the x stands, and 4 for "a[0", one
// past the end.
std::string unclosed_at(int column) { return "fail Missing closing delimiter at line 1 column " + std::to_string(column); }

// Fixes the label argument, because run_shapes calls a rule with the input alone.
Outcome<sql::Idiom> any_idiom(Input in) { return idiom(in, "a idiom"); }

// Shapes list the parts separated by spaces and show names without their quotes, so "`a b`.c"
// appears as "a b c" although it has two parts. Space is accepted just inside brackets but not
// before a part: "a[ 3 ]" is an index, while "a .b" stops after a.
TEST(IdiomParts, Table) {
  ParseSession session("");
  run_shapes("idiom", any_idiom,
             {
                 {"a", "ok a | "},
                 {"a.b.c", "ok a b c | "},
                 {"a.*", "ok a * | "},
                 {"a[*]", "ok a * | "},
                 {"a[$]", "ok a $ | "},
                 {"a[ $ ]", "ok a $ | "},
                 {"a[0]", "ok a [0] | "},
                 {"a[ 3 ]", "ok a [3] | "},
                 {"a[/* c */ 7]", "ok a [7] | "},
                 {"a[-1]", "ok a [-1] | "},
                 {"a[NaN]", "ok a [NaN] | "},
                 {"a[$x]", "ok a v:param($x) | "},
                 {"a[\"key\"]", "ok a v:strand('key') | "},
                 {"a['key']", "ok a v:strand('key') | "},
                 {"a[b.c]", "ok a v:idiom(b c) | "},
                 {"a[b[0]]", "ok a v:idiom(b [0]) | "},
                 {"a[WHEREage]", "ok a v:idiom(WHEREage) | "},
                 {"a...", "ok a ... | "},
                 {"a\u2026", "ok a ... | "},
                 {"tags[*]...", "ok tags * ... | "},
                 {"a.b[0].c[*]", "ok a b [0] c * | "},
                 {"`a b`.c", "ok a b c | "},
                 {"1a.b", "ok 1a b | "},
                 {"a .b", "ok a |  .b"},
                 {"a, b", "ok a | , b"},
                 {"a)", "ok a | )"},
             });
}

// Once a "." or "[" is read the path cannot back out, so those rows fail, while a text with no
// valid beginning only misses. In "a[b[c]]" the key b is read, its own "[c]" is not accepted as
// part of it, and the outer "]" is reported missing at column 4. In "a[WHEREage > 18]" WHEREage is
// a key, so the bracket is expected at the ">" in column 12.
TEST(IdiomParts, BrokenParts) {
  ParseSession session("");
  run_shapes("idiom", any_idiom,
             {
                 // After "." a part must follow.
                 {"a..b", fail_at(3, "a idiom")},
                 {"a.b(1)", fail_at(4, "a idiom")},
                 {"a.", fail_at(3, "a idiom")},
                 // A "[" must hold one of the forms and be closed.
                 {"a[", fail_at(3, "a idiom")},
                 {"a[0", unclosed_at(4)},
                 {"a[0 x]", unclosed_at(5)},
                 {"a[b[c]]", unclosed_at(4)},
                 {"a[WHEREage > 18]", unclosed_at(12)},
                 // Nothing an idiom may begin with.
                 {"1", rec_at(1, "a idiom")},
                 {"1.5", rec_at(1, "a idiom")},
                 {"NaNcount", rec_at(1, "a idiom")},
                 {"a(", rec_at(1, "a idiom")},
                 {"", rec_at(1, "a idiom")},
                 {".a", rec_at(1, "a idiom")},
             });
}

// Checks both ends of the error: the bracket that was opened and the place where the closer was
// expected.
TEST(IdiomParts, MissingBracketNamesTheOpener) {
  ParseSession session("");
  const std::string text = "tags[0";
  auto r = any_idiom(text);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_failure());
  const auto* e = r.error().error.get_if<ParseError::UnclosedDelimiter>();
  ASSERT_NE(e, nullptr);
  // Offset 4 is the "[" after "tags".
  EXPECT_EQ(e->opened, Input(text).substr(4));
  // Empty because the closer was expected at the very end of the text.
  EXPECT_TRUE(e->at.empty());
}

// Runs the single-part rule first, then the two repeating rules over the same texts to show where
// they differ.
TEST(IdiomParts, SinglePartChoice) {
  ParseSession session("");
  // A bare "x" is a miss, since a name is a part only after a dot. ". a" is a failure because the
  // dot has been consumed.
  run_shapes("part", part,
             {
                 {"...x", "ok ... | x"},
                 {"\u2026.b", "ok ... | .b"},
                 {".*x", "ok * | x"},
                 {".name[0]", "ok name | [0]"},
                 {"[*]", "ok * | "},
                 {"->x", "ok ->[x] | "},
                 {". a", fail_at(2, "an identifier")},
                 {"x", rec_at(1)},
                 {"", rec_at(1)},
             });
  // With no part at the start this still succeeds, with an empty list and nothing consumed.
  run_shapes("parts", parts,
             {
                 {".a[0]->b", "ok a [0] ->[b] | "},
                 {" .a", "ok  |  .a"},
             });
  // The same " .a" is a miss here because at least one part is required.
  run_shapes("idiom_parts", idiom_parts,
             {
                 {".a[0]->b", "ok a [0] ->[b] | "},
                 {" .a", rec_at(1)},
             });
}

// The ending is looked at but left in the rest, as "name]" shows.
TEST(IdiomParts, FieldNamesNeedAnEnding) {
  ParseSession session("");
  // A wrong ending is reported where it stands, column 5 for "name(", but a number is refused at
  // column 1, before any name is read.
  run_shapes("first_part", first_part,
             {
                 {"name", "ok name | "},
                 {"name]", "ok name | ]"},
                 {"name\u2026", "ok name | \u2026"},
                 {"name[", "ok name | ["},
                 {"name /* c */", "ok name |  /* c */"},
                 {"name(", rec_at(5)},
                 {"name:1", rec_at(5)},
                 {"7", rec_at(1)},
                 {"NaN", rec_at(1)},
                 {"", rec_at(1, "an identifier")},
             });
  // "b(" is only a miss here. It becomes a failure once part has read a dot before it, as in
  // "a.b(1)".
  run_shapes("dot_part", dot_part,
             {
                 {"*", "ok * | "},
                 {"*x", "ok * | x"},
                 {"b.c", "ok b | .c"},
                 {"b(", rec_at(2)},
             });
}

// The matched text includes the space after the introducer. That space is optional after "?" but
// required after WHERE, so "WHEREcond" misses at column 6, just past the word.
TEST(IdiomParts, FilterIntroducer) {
  test::run_table("filter_introducer", filter_introducer,
                  {
                      {"?cond", "ok \"?\" | cond"},
                      {"? cond", "ok \"? \" | cond"},
                      {"WHERE cond", "ok \"WHERE \" | cond"},
                      {"where\tcond", "ok \"where\\t\" | cond"},
                      {"WHEREcond", rec_at(6)},
                      {"cond", rec_at(1)},
                  });
}

TEST(IdiomParts, IndexNumbers) {
  ParseSession session("");
  run_shapes("part_number",
             [](Input in) -> Outcome<sql::Part> {
               // Wrapped as an Index part because run_shapes displays parts, not bare numbers.
               auto [rest, n] = PARSE(part_number(in));
               return success(rest, sql::Part(sql::Part::Index{std::move(n)}));
             },
             {
                 {"NaN", "ok [NaN] | "},
                 {"NaNx", "ok [NaN] | x"},
                 {"nan", rec_at(1)},
                 {"12]", "ok [12] | ]"},
                 {"1.5]", "ok [1.5f] | ]"},
             });
}

// WHERE in either case and "?" with or without a space must give the same condition. The filter is
// one part like the others, so ".name" can follow it.
TEST(IdiomParts, WhereSelectors) {
  ParseSession session("");
  run_shapes("idiom", any_idiom,
             {
                 {"a[WHERE age > 18]", "ok a where(age > 18) | "},
                 {"a[where age > 18]", "ok a where(age > 18) | "},
                 {"a[?age > 18]", "ok a where(age > 18) | "},
                 {"a[? age > 18]", "ok a where(age > 18) | "},
                 {"a[WHERE age > 18].name", "ok a where(age > 18) name | "},
                 {"a[WHERE ]", "ok a v:idiom(WHERE) | "},  // no expression: WHERE is a key
             });
}

// An operator counts as an ending for a name, unlike "(", so the path succeeds and leaves the
// operator for the expression around it.
TEST(IdiomParts, NameEndsBeforeAnOperator) {
  ParseSession session("");
  run_shapes("idiom", any_idiom,
             {
                 {"a+1", "ok a | +1"},
                 {"a.b*2", "ok a b | *2"},
                 {"a=1", "ok a | =1"},
             });
}

}  // namespace engine_syn_idiom_idiom_part_test
}  // namespace tolvane::syn
