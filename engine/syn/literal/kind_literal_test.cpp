// Type descriptors: input -> outcome.
#include "engine/syn/literal/kind_literal.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/value/kind.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_kind_literal_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// The expected text of an UnclosedDelimiter failure. The column counts from 1 and is where the
// closer was sought, not where the opener stands: "option<int >" gives 11, the space after int.
std::string unclosed_at(int column) { return "fail Missing closing delimiter at line 1 column " + std::to_string(column); }

// In an ok row the text after the last bar and one space is the unread input, so "int eger" ends
// in " eger". A rec_at row is a miss that lets another alternative try; a fail_at row is a
// committed failure. Columns count from 1: in "int | x" the x is at 7.
TEST(KindLiteral, Table) {
  // The recoverable rows all name column 1, because kind_descriptor moves such a miss back to the
  // start of the descriptor. A row expecting a later column must therefore be a failure.
  run_table("kind_descriptor", kind_descriptor,
            {
                {"any", "ok any | "},
                {"int", "ok int | "},
                {"string", "ok string | "},
                {"uuid", "ok uuid | "},
                {"bool", "ok bool | "},
                {"null", "ok null | "},
                {"bytes", "ok bytes | "},
                {"datetime", "ok datetime | "},
                {"decimal", "ok decimal | "},
                {"duration", "ok duration | "},
                {"float", "ok float | "},
                {"number", "ok number | "},
                {"object", "ok object | "},
                {"point", "ok point | "},
                // Byte for byte, and whole words.
                {"INT", rec_at(1)},
                {"Bool", rec_at(1)},
                {"", rec_at(1)},
                {"integer", rec_at(1)},
                {"nullable", rec_at(1)},
                {"anything", rec_at(1)},
                {"int eger", "ok int |  eger"},
                // Either.
                {"int|string", "ok either(int, string) | "},
                {"int | string | null", "ok either(int, string, null) | "},
                {"int /* c */ | string", "ok either(int, string) | "},
                // After a bar only a kind may stand.
                {"int |", fail_at(6)},
                {"int | x", fail_at(7)},
                {"int | stringy", fail_at(7)},
                // Option: committed after the word.
                {"option<int>", "ok option<int> | "},
                {"option <int>", "ok option<int> | "},
                {"option<int | string>", "ok option<either(int, string)> | "},
                {"option< int>", fail_at(8)},
                {"option<int >", unclosed_at(11)},
                {"option<any>", fail_at(8)},
                {"option<option<int>>", fail_at(8)},
                {"optional", rec_at(1)},
                {"option", fail_at(7)},
                // Set.
                {"set", "ok set<any> | "},
                {"set<int>", "ok set<int> | "},
                {"set< int , 5 >", "ok set<int, 5> | "},
                {"set <int>", "ok set<any> |  <int>"},
                {"set<int", unclosed_at(8)},
                {"set<int, x>", unclosed_at(8)},
                {"set<int, 18446744073709551616>", unclosed_at(8)},
                {"set<int, 18446744073709551615>", "ok set<int, 18446744073709551615> | "},
                // After the "<" only a kind may stand: the word that is none is pointed at.
                {"set<nonsense>", "fail Failed to parse query at line 1 column 5"},
                {"set<option<int>>", "ok set<option<int>> | "},
                {"set<any, 3>", "ok set<any, 3> | "},
                // Array.
                {"array", "ok array<any> | "},
                {"array<int>", "ok array<int> | "},
                {"array <int>", "ok array<int> | "},
                {"array<string, 10>", "ok array<string, 10> | "},
                {"array< string , 10 >", "ok array<string, 10> | "},
                {"array<int|float, 5>", "ok array<either(int, float), 5> | "},
                {"array<int", unclosed_at(10)},
                {"array<int, x>", unclosed_at(10)},
                {"array<>", "fail Failed to parse query at line 1 column 7"},
                {"array x", "ok array<any> |  x"},
                {"set<array<option<int>>>", "ok set<array<option<int>>> | "},
                // Record.
                {"record", "ok record<> | "},
                {"record<person | user>", "ok record<person | user> | "},
                {"record(person, user)", "ok record<person | user> | "},
                {"record( person , user , )", "ok record<person | user> | "},
                {"record (person)", "ok record<person> | "},
                {"record<person>", "ok record<person> | "},
                // After "<" and after a bar only a name may stand.
                {"record<person | >", fail_at(17, "a table name")},
                {"record<person", unclosed_at(14)},
                {"record< person>", fail_at(8, "a table name")},
                {"record()", fail_at(8, "a table name")},
                {"record(person", unclosed_at(14)},
                {"record(person,", fail_at(15, "a table name")},
                // Geometry.
                {"geometry", "ok geometry<> | "},
                {"geometry<point | polygon>", "ok geometry<point | polygon> | "},
                {"geometry(point, polygon)", "ok geometry<point | polygon> | "},
                {"geometry(point, polygon,)", "ok geometry<point | polygon> | "},
                {"geometry <multipoint>", "ok geometry<multipoint> | "},
                {"geometry (point)", "ok geometry<> |  (point)"},
                {"geometry(pointy)", fail_at(10)},
                {"geometry<point|pointy>", fail_at(16)},
                {"geometry(square)", fail_at(10)},
                {"geometry<point", unclosed_at(15)},
                {"geometry<square>", fail_at(10)},
                {"records", rec_at(1)},
                {"sets", rec_at(1)},
                {"arrays", rec_at(1)},
                {"geometryx", rec_at(1)},
                {"int | geometry<line> | record<a>", "ok either(int, geometry<line>, record<a>) | "},
            });
}

// The table checks where the closer was sought; this checks the other half of the error, the
// opener it carries. The inputs cover the three places that build it: element_part, option_kind
// and the two name lists.
TEST(KindLiteral, UnclosedDelimiterNamesTheOpener) {
  for (const std::string text : {"set<int, x>", "array <int", "option<int", "record(a", "geometry<point"}) {
    auto r = kind_descriptor(text);
    // Reading r.error() is valid only when there is no value, so the test has to stop here rather
    // than carry on.
    ASSERT_FALSE(r.has_value()) << text;
    const auto* e = r.error().error.get_if<ParseError::UnclosedDelimiter>();
    // get_if gives null for any other error, and the lines below dereference the pointer.
    ASSERT_NE(e, nullptr) << text;
    EXPECT_EQ(e->opened.front(), text[text.find_first_of("<(")]) << text;
    // The remaining length fixes the place of the opener, which its first byte alone would not. In
    // "array <int" the "<" is at index 6 of 10 bytes, so opened must be the 4 bytes "<int".
    EXPECT_EQ(e->opened.size(), text.size() - text.find_first_of("<(")) << text;
  }
}

// Two depths bracket the limit without naming it: 200 arrays around int must be refused and 20
// sets around int accepted. Each pair of brackets enters kind_descriptor once more, so the
// complete texts would need 201 and 21 levels. A change of the limit has to stay between these for
// the test to hold.
TEST(KindLiteral, NestingIsBoundedByTheDepthLimit) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "array<";
  deep += "int";
  for (int i = 0; i < 200; ++i) deep += ">";
  // Starts the count from zero, so levels left over from earlier parses on the same counter cannot
  // influence the result.
  parse_depth_reset();
  auto r = kind_descriptor(deep);
  ASSERT_FALSE(r.has_value());
  // It has to be a failure: a recoverable miss would let an enclosing alt or opt try something
  // else in its place.
  EXPECT_TRUE(r.error().is_failure());
  // The brackets are balanced, so the error must name the depth and not a missing closer.
  EXPECT_EQ(r.error().error.kind(), ParseErrorKind::DepthLimit);
  // Levels must be given back on the error path too. The second parse runs without a reset and
  // relies on this.
  EXPECT_EQ(parse_depth(), 0);

  std::string ok;
  for (int i = 0; i < 20; ++i) ok += "set<";
  ok += "int";
  for (int i = 0; i < 20; ++i) ok += ">";
  // Guards the other side: ordinary nesting must not be refused along with the excessive kind.
  EXPECT_TRUE(kind_descriptor(ok).has_value());
  // Success must release its levels just as the refusal did; otherwise a run of valid parses would
  // use up the limit.
  EXPECT_EQ(parse_depth(), 0);
}

}  // namespace engine_syn_literal_kind_literal_test
}  // namespace tolvane::syn
