// The four literal endings side by side: for each text, which of keyword (K), duration (D),
// identifier (I) and number (N) endings accept it ("-" where one refuses).
#include "engine/syn/lex/literal_ending.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/value/duration.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/thing.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/literal/number_literal.h"
#include "engine/syn/literal/range_literal.h"
#include "engine/syn/literal/thing_literal.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_lex_literal_ending_test {

std::string accepted_by(std::string_view text) {
  std::string out;
  out += keyword_ending(text).has_value() ? 'K' : '-';
  out += duration_ending(text).has_value() ? 'D' : '-';
  out += ident_ending(text).has_value() ? 'I' : '-';
  out += number_ending(text).has_value() ? 'N' : '-';
  return out;
}

struct EndingCase {
  std::string text;
  std::string accepted;
};

TEST(LiteralEnding, Table) {
  const std::vector<EndingCase> cases = {
      {"", "KDIN"},
      {"  x", "KDIN"},
      {"\tx", "KDIN"},
      {")", "KDIN"},
      {"]", "KDIN"},
      {"}", "KDIN"},
      {";", "KDIN"},
      {",", "KDIN"},
      {"/* c */x", "KDIN"},
      {"-- c", "KDIN"},
      {"# c", "KDIN"},
      {" AND x", "KDIN"},
      {".x", "-DIN"},
      {". x", "-DIN"},
      {". /* c */ x", "-DIN"},
      {".5", "-DIN"},
      {".$", "-DIN"},
      {".*", "-DIN"},
      {".\xC3\xA9", "-DIN"},
      {".\xD9\xA3", "-DIN"},
      {"..5", "-DIN"},
      {".", "-DI-"},
      {".)", "-DI-"},
      {"._x", "-DI-"},
      {".\xE2\x82\xAC", "-DI-"},
      {"[0]", "--IN"},
      {"\"", "---N"},
      {"'", "---N"},
      {"\u2026", "--I-"},
      {"x", "----"},
      {"5", "----"},
      {":", "----"},
      {"abc", "----"},
      {"AND x", "----"},
      {"\v", "----"},
  };
  for (const EndingCase& c : cases) EXPECT_EQ(accepted_by(c.text), c.accepted) << "after a literal: " << c.text;
}

TEST(LiteralEnding, NothingIsConsumedByTheLiteralRules) {
  // The rules report what they read; the literal rules keep their own position.
  auto r = number_ending(" x");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->rest, "x");
  EXPECT_TRUE(end_of_text("").has_value());
  EXPECT_FALSE(end_of_text(" ").has_value());
}

// A literal directly followed by an operator ends there. An assignment operator begins with the
// binary "+" or "-", which ends every literal too: "+=" is read as "+" and "=" is left.
TEST(LiteralEnding, OperatorsEndEveryLiteral) {
  for (const char* text : {"+1", "=1", "<3", "-1", "*2", "==x", "+=1", "-=1", "+?=1", "<3>x", "@@x", "\u00D7 2"}) {
    EXPECT_EQ(accepted_by(text), "KDIN") << text;
  }
  // "@" that does not complete the match operator ends the parse instead of refusing the literal.
  for (auto rule : {keyword_ending, duration_ending, ident_ending, number_ending}) {
    const auto r = rule("@x");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is_failure());
  }
  test::run_table("number_literal", number_literal, {{"10+1", "ok int 10 | +1"}, {"1.5*2", "ok float 1.5 | *2"}});
  test::run_table("duration_literal", duration_literal, {{"1h+1h", "ok 3600s 0ns | +1h"}});
  test::run_table("thing_literal", thing_literal, {{"person:1-1", R"(ok "person":1 | -1)"}});
  test::run_table("record_range", record_range, {{"person:1>..=100", R"(ok "person": excl 1 .. incl 100 | )"}});
  test::run_table("range_start_bound", range_start_bound, {{"1>..5", "ok excl 1 | ..5"}});
}

}  // namespace engine_syn_lex_literal_ending_test
}  // namespace tolvane::syn
