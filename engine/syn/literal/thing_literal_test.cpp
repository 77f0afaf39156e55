// Record-id literals in their bare and quoted forms: input -> outcome, and the record-id entry.
#include "engine/syn/literal/thing_literal.h"

#include <gtest/gtest.h>

#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_thing_literal_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// Bare misses show column 1 because the double-quoted form is tried last and fails on the first
// character; an unclosed double-quoted id therefore shows its own end, column 10. After r' the
// error is final and keeps the inner place: r'person' stops at column 9, where the colon was
// expected. An id too large for an integer is not an error but falls back to the identifier form
// and becomes a String.
TEST(ThingLiteral, Table) {
  run_table("thing_literal", thing_literal,
            {
                {"person:1", R"(ok "person":1 | )"},
                {"person:-1", R"(ok "person":-1 | )"},
                {"person:+42", R"(ok "person":42 | )"},
                {"person:rand()", R"(ok "person":rand() | )"},
                {"person:ulid()", R"(ok "person":ulid() | )"},
                {"person:uuid()", R"(ok "person":uuid() | )"},
                // The generators are exact lower-case texts.
                {"person:RAND()", R"(ok "person":"RAND" | ())"},
                {"person:rand( )", R"(ok "person":"rand" | ( ))"},
                {"person:random", R"(ok "person":"random" | )"},
                // An integer only where a number may end.
                {"person:123abc", R"(ok "person":"123abc" | )"},
                {"person:99999999999999999999", R"(ok "person":"99999999999999999999" | )"},
                {"person:1.5", R"(ok "person":1 | .5)"},
                {"person:1 x", R"(ok "person":1 |  x)"},
                {"person:1)", R"(ok "person":1 | ))"},
                {"person:+abc", R"(ok "person":"abc" | )"},
                {"person:-abc", R"(ok "person":"-abc" | )"},
                {"person:`a b`", R"(ok "person":"a b" | )"},
                {"person:\u27e8a b\u27e9", R"(ok "person":"a b" | )"},
                {"`my table`:1", R"(ok "my table":1 | )"},
                // Nothing may stand around the colon.
                {"person :1", rec_at(1, "a thing")},
                {"person: 1", rec_at(1, "a thing")},
                {"person:", rec_at(1, "a thing")},
                {"person", rec_at(1, "a thing")},
                // Quoted forms.
                {"r'person:1'", R"(ok "person":1 | )"},
                {"'person:1'", R"(ok "person":1 | )"},
                {"r\"person:1\"", R"(ok "person":1 | )"},
                {"\"person:1\"", R"(ok "person":1 | )"},
                {"r'person:rand()'", R"(ok "person":rand() | )"},
                {"r'person:1", fail_at(11, "a thing")},
                {"r'person:1\"", fail_at(11, "a thing")},
                {"r'person'", fail_at(9, "a thing")},
                {"r\"person:1", fail_at(11, "a thing")},
                {"'person:1", rec_at(1, "a thing")},
                {"'person'", rec_at(1, "a thing")},
                {"\"person:1", rec_at(10, "a thing")},
                {"R'person:1'", rec_at(1, "a thing")},
                {"", rec_at(1, "a thing")},
            });
}

// Here the key is read without the generator step, so "rand()" gives the String "rand" and leaves
// the parentheses. What follows the digits decides the kind: before ".5" or "..50" the integer 42
// stands, but a lone "." is no number ending, so "42." falls back to the String "42". A broken
// object is a recoverable miss, and the array form, tried last, sets its column to 1.
TEST(ThingLiteral, RecordIdKeyTable) {
  run_table("record_id_key", record_id_key,
            {
                {"42", "ok 42 | "},
                {"-42", "ok -42 | "},
                {"+42", "ok 42 | "},
                {"42abc", R"(ok "42abc" | )"},
                {"99999999999999999999", R"(ok "99999999999999999999" | )"},
                {"-abc", R"(ok "-abc" | )"},
                {"+abc", R"(ok "abc" | )"},
                {"42..50", "ok 42 | ..50"},
                {"42.5", "ok 42 | .5"},
                {"42.", R"(ok "42" | .)"},
                {"rand()", R"(ok "rand" | ())"},
                // Object and array ids (their members are expressions).
                {"{}", "ok object of 0 | "},
                {"{ }", "ok object of 0 | "},
                {"[]", "ok array of 0 | "},
                {"[ ]:", "ok array of 0 | :"},
                {"{ a 1 }", "rec Failed to parse query at line 1 column 1"},
            });
}

// The entry point differs from the rule in two ways: the quoted forms are refused, and unread text
// after the id is an error instead of being handed back as the rest.
TEST(ThingLiteral, ParseEntryTakesTheBareFormOnly) {
  const auto ok = parse_thing("person:1");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, (sql::Thing{"person", sql::Id(std::int64_t{1})}));
  EXPECT_TRUE(parse_thing("r'person:1'").error().is<err::InvalidQuery>());
  EXPECT_EQ(parse_thing("person:1 x").error().to_string(), "The SQL query was not parsed fully");
}

TEST(ThingLiteral, RecordIdsAreMemoisedWithinAParse) {
  const std::string text = "person:abc";
  // The memo belongs to the session, so it has to be alive, and opened on this same text, while
  // both calls run.
  ParseSession session(text);
  const auto first = record_id(text);
  const auto second = record_id(text);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->value, second->value);
  // The pointers are compared, not just the characters, to show that the remembered result resumes
  // at the same place in the input.
  EXPECT_EQ(second->rest.data(), first->rest.data());
  // One hit for two calls: the first has to parse and fills the memo, the second is answered from
  // it.
  EXPECT_EQ(session.memo_hits(), 1u);
}

// A comma counts as a separator only when another target follows it. After "b" the last comma has
// none, so the list ends with two targets and leaves "," for whichever rule reads next, instead of
// failing.
TEST(ThingLiteral, TargetListEndsBeforeATrailingComma) {
  const std::string text = "a, b,";
  auto r = target_list(text);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value.size(), 2u);
  EXPECT_EQ(r->rest, ",");
}

}  // namespace engine_syn_literal_thing_literal_test
}  // namespace tolvane::syn
