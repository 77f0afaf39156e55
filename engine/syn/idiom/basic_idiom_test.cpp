// Basic idioms: the parts they take, the refusals with their explanations, and the nesting level
// they hold while they run.
#include "engine/syn/idiom/basic_idiom.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/explanations.h"
#include "engine/syn/frame/session.h"
#include "testing/idiom_shape.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_idiom_basic_idiom_test {

using test::fail_at;
using test::rec_at;
using test::run_shapes;

// Builds the expected line of a refusal that carries an explanation: the error line, " ~ ", then
// the explanation.
std::string with(std::string line, std::string_view explanation) { return line + " ~ " + std::string(explanation); }

TEST(BasicIdiom, Table) {
  // Opening the session resets the depth counter, so these cases do not depend on the depth an
  // earlier caller left on the thread.
  ParseSession session("");
  // An expected line lists the parts after "ok" and the unread text after the bar. In the last
  // case the bar is followed by two spaces: the separator and the space that ended the path.
  run_shapes("basic_idiom", basic_idiom,
             {
                 {"a", "ok a | "},
                 {"a.b", "ok a b | "},
                 {"a.*", "ok a * | "},
                 {"a[*]", "ok a * | "},
                 {"a[$]", "ok a $ | "},
                 {"a[$ ]", "ok a $ | "},
                 {"a[0]", "ok a [0] | "},
                 {"a[ 3 ].b[*]", "ok a [3] b * | "},
                 // A bracket it cannot read ends the path before the "[".
                 {"a[$x]", "ok a | [$x]"},
                 {"a[WHERE b > 1]", "ok a | [WHERE b > 1]"},
                 {"a['k']", "ok a | ['k']"},
                 {"a[0", "ok a | [0"},
                 // The single-character flatten mark is not a basic part.
                 {"a\u2026", "ok a | \u2026"},
                 {"a b", "ok a |  b"},
             });
}

// The dot is the dividing line: refusals after it are failures, those at the first part are
// recoverable. Columns count from 1, so in "a..." the dot is column 2 and the identifier is missed
// at column 3.
TEST(BasicIdiom, Refusals) {
  ParseSession session("");
  // Explained errors keep "an identifier" as what was expected, while unexplained ones are renamed
  // to "a basic idiom".
  run_shapes("basic_idiom", basic_idiom,
             {
                 {"a...", with(fail_at(3, "an identifier"), kNoFlattenBasic)},
                 {"a.b...", with(fail_at(5, "an identifier"), kNoFlattenBasic)},
                 {"a.\u2026", fail_at(3, "a basic idiom")},
                 {"a. ", fail_at(3, "a basic idiom")},
                 {"a.b(", fail_at(4, "a basic idiom")},
                 {"->a", with(rec_at(1, "an identifier"), kNoGraphsBasic)},
                 {"<-a", with(rec_at(1, "an identifier"), kNoGraphsBasic)},
                 {"<->a", with(rec_at(1, "an identifier"), kNoGraphsBasic)},
                 {"1", rec_at(1, "a basic idiom")},
                 {"", rec_at(1, "a basic idiom")},
             });
}

TEST(BasicIdiom, RefusedBracketsSayWhy) {
  ParseSession session("");
  constexpr std::string_view kSelector = "$, * or a number";
  // The column shows how far the selector got: in "[$x]" the "$" was taken and "x" refused at 3,
  // in "['k']" nothing was taken, so 2. "[0" and "[-]" hold no readable value or condition where
  // they fail and stay unexplained. "x" fails on the opening bracket, before the selector name
  // applies.
  run_shapes("basic_bracket_part", basic_bracket_part,
             {
                 {"[*]", "ok * | "},
                 {"[ $ ]x", "ok $ | x"},
                 {"[12]", "ok [12] | "},
                 {"[$x]", with(rec_at(3, kSelector), kNoComputedBasic)},
                 {"['k']", with(rec_at(2, kSelector), kNoComputedBasic)},
                 {"[$p.q]", with(rec_at(3, kSelector), kNoComputedBasic)},
                 // A condition is named as one, though WHERE would also read as a name.
                 {"[WHERE b > 1]", with(rec_at(2, kSelector), kNoWhereBasic)},
                 {"[(1 + 1)]", with(rec_at(2, kSelector), kNoComputedBasic)},
                 {"[b + 1]", with(rec_at(2, kSelector), kNoComputedBasic)},
                 {"[0", rec_at(3, kSelector)},
                 {"[-]", rec_at(2, kSelector)},
                 {"x", rec_at(1)},
             });
}

TEST(BasicIdiom, SelectorClose) {
  ParseSession session("");
  // Called directly, the rule gives its error no name; basic_bracket_part adds that.
  run_shapes("basic_selector_close", basic_selector_close,
             {
                 {"*]", "ok * | "},
                 {"$]", "ok $ | "},
                 {"3 ]", "ok [3] | "},
                 {"$x]", rec_at(2)},
             });
}

TEST(BasicIdiom, HoldsOneNestingLevel) {
  ParseSession session("");
  // Must come after the session is opened, since its constructor resets the depth. This leaves
  // room for exactly one more level.
  parse_depth_set(parse_depth_limit() - kDepthWeight);
  auto fits = basic_idiom("a.b");
  ASSERT_TRUE(fits.has_value());
  // The level taken during the parse has been given back.
  EXPECT_EQ(parse_depth(), parse_depth_limit() - kDepthWeight);

  parse_depth_set(parse_depth_limit());
  // A named string, because the error points into the parsed text and error_line needs that same
  // text to work out line and column.
  const std::string text = "a.b";
  auto deep = basic_idiom(text);
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().is_failure());
  // Column 1 shows that the level is refused before any of the path is read.
  EXPECT_EQ(test::error_line(deep.error(), text), "fail Exceeded maximum parse depth at line 1 column 1");
  // A refused level must not change the counter either.
  EXPECT_EQ(parse_depth(), parse_depth_limit());
}

TEST(BasicIdiom, WhereSelectorsSayWhy) {
  ParseSession session("");
  constexpr std::string_view kSelector = "$, * or a number";
  // "?" introduces a condition just as WHERE does, with or without a space after it.
  run_shapes("basic_bracket_part", basic_bracket_part,
             {
                 {"[? b > 1]", with(rec_at(2, kSelector), kNoWhereBasic)},
                 {"[?b]", with(rec_at(2, kSelector), kNoWhereBasic)},
             });
  // Through basic_idiom the same bracket is no error: the path ends before it and the explanation
  // is lost. A graph step after the first part is likewise left unread.
  run_shapes("basic_idiom", basic_idiom, {{"a[? b > 1]", "ok a | [? b > 1]"}, {"a->b", "ok a | ->b"}});
}

// In a clause, a refused bracket that says why ends the parse; one that does not is left after the
// path as basic_idiom leaves it.
TEST(BasicIdiom, ClausePathsKeepTheExplanation) {
  ParseSession session("");
  constexpr std::string_view kSelector = "$, * or a number";
  // Columns are those of the bracket alone moved by the path before it: "[$x]" fails at 3, "a[$x]"
  // at 4. In "a [x]" the space keeps the bracket from being tried at all.
  run_shapes("clause_basic_idiom", clause_basic_idiom,
             {
                 {"a[WHERE b > 1]", with(fail_at(3, kSelector), kNoWhereBasic)},
                 {"a.b[(1 + 1)]", with(fail_at(5, kSelector), kNoComputedBasic)},
                 {"a[$x]", with(fail_at(4, kSelector), kNoComputedBasic)},
                 {"a[0].b[$]", "ok a [0] b $ | "},
                 {"a[0", "ok a | [0"},
                 {"a[-]", "ok a | [-]"},
                 {"a [x]", "ok a |  [x]"},
             });
}

}  // namespace engine_syn_idiom_basic_idiom_test
}  // namespace tolvane::syn
