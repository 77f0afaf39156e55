// The idiom forms: ordinary, start-free, value and value-led paths, keyword constants, the nesting
// counter after every idiom, and the idiom parse entry reading back what the display writes.
#include "engine/syn/idiom/idiom.h"

#include <array>
#include <random>

#include <gtest/gtest.h>

#include "engine/sql/ast/function.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/thing.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "engine/syn/idiom/basic_idiom.h"
#include "engine/syn/idiom/local_idiom.h"
#include "testing/idiom_shape.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_idiom_idiom_test {

using test::fail_at;
using test::rec_at;
using test::run_shapes;

// Gives the two-argument rule the one-argument form that run_shapes calls.
Outcome<sql::Idiom> any_idiom(Input in) { return idiom(in, "a idiom"); }

// A path may begin with a name or a graph step. In "->(likes AS l)[0]" the alias ends at the ")",
// so the index belongs to the outer path and not to l.
TEST(IdiomForms, OrdinaryIdiom) {
  ParseSession session("");
  run_shapes("idiom", any_idiom,
             {
                 {"a", "ok a | "},
                 {"a.b", "ok a b | "},
                 {"->likes->post", "ok ->[likes] ->[post] | "},
                 {"<-likes.name", "ok <-[likes] name | "},
                 {"->(likes AS l)[0]", "ok ->[likes] as(l) [0] | "},
                 {"1", rec_at(1, "a idiom")},
                 {"-> likes", rec_at(3, "a idiom")},
             });
  // The same miss under another label shows that the wording comes from the caller.
  run_shapes("idiom named", [](Input in) { return idiom(in, "an alias"); }, {{"1", rec_at(1, "an alias")}});
}

// A bare name misses at its end, column 2 for "a", so that other rules can claim it. "a." is a
// failure instead, because the dot commits to a path, and it keeps the inner "an identifier" since
// no caller's label is applied here.
TEST(IdiomForms, WithoutStartNeedsMoreThanAName) {
  ParseSession session("");
  run_shapes("idiom_without_start", idiom_without_start,
             {
                 {"a.b", "ok idiom a b | "},
                 {"a[0]", "ok idiom a [0] | "},
                 {"a...", "ok idiom a ... | "},
                 {"->likes", "ok idiom ->[likes] | "},
                 {"->likes.name", "ok idiom ->[likes] name | "},
                 {"a", rec_at(2)},
                 {"a b", rec_at(2)},
                 {"1", rec_at(1)},
                 {"a.", fail_at(3, "an identifier")},
             });
  // This form accepts the bare name but tries no graph step first, so "->likes" misses at column
  // 1.
  run_shapes("idiom_value", idiom_value,
             {
                 {"person", "ok idiom person | "},
                 {"person.name", "ok idiom person name | "},
                 {"->likes", rec_at(1, "an identifier")},
                 {"1", rec_at(1)},
             });
}

sql::Value thing_value(std::string_view text) { return sql::Value(parse_thing(text).value()); }
sql::Value param_value(std::string name) { return sql::Value(sql::Param{sql::Ident{std::move(name)}}); }

// The text of a row is what stands right after a value already read, so columns count from the
// start of that text and not from the value: ".(" fails at column 2.
TEST(IdiomForms, ValueLedIdioms) {
  ParseSession session("");
  struct Row {
    sql::Value value;
    std::string text;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {param_value("p"), ".name", "ok idiom start($p) name | "},
      {param_value("p"), "[0].x rest", "ok idiom start($p) [0] x |  rest"},
      {thing_value("person:1"), "->likes", "ok idiom start(person:1) ->[likes] | "},
      {sql::Value(sql::Number(std::int64_t{1})), ".x", "ok idiom start(1) x | "},
      {sql::Value(sql::Function(sql::Function::Normal{"count", {}})), "[0]", "ok idiom start(count()) [0] | "},
      // No part follows: the value as it was.
      {param_value("p"), " .name", "ok $p |  .name"},
      {param_value("p"), "", "ok $p | "},
      // Values that never lead a path.
      {sql::Value(sql::Strand{"hello"}), ".name", "ok 'hello' | .name"},
      {sql::Value(true), ".name", "ok true | .name"},
      {sql::Value(sql::Value::None{}), ".name", "ok NONE | .name"},
      // A broken part is a failure.
      {param_value("p"), ".(", fail_at(2, "an identifier")},
      {param_value("p"), "[0", "fail Missing closing delimiter at line 1 column 3"},
  };
  for (const Row& row : rows) {
    // The rule takes its value by copy, so the row stays intact.
    EXPECT_EQ(test::shape_outcome(row.text, idiom_from_value_start(row.value, row.text)), row.expected) << row.text;
  }
}

// The answer depends on the kind of value alone, except for functions, where the form matters too:
// a script cannot lead a path but a custom function can.
TEST(IdiomForms, WhichValuesLeadAPath) {
  const sql::Value script(sql::Function(sql::Function::Script{sql::Script{"return 1;"}, {}}));
  const sql::Value custom(sql::Function(sql::Function::Custom{"f", {}}));
  EXPECT_FALSE(can_lead_idiom(script));
  EXPECT_TRUE(can_lead_idiom(custom));
  EXPECT_TRUE(can_lead_idiom(sql::Value(sql::Table{"person"})));
  EXPECT_TRUE(can_lead_idiom(sql::Value(sql::Array{})));
  EXPECT_TRUE(can_lead_idiom(sql::Value(sql::Object{})));
  EXPECT_TRUE(can_lead_idiom(thing_value("a:b")));
  EXPECT_FALSE(can_lead_idiom(sql::Value(sql::Value::Null{})));
  // A finished path is not accepted as the start of another one.
  EXPECT_FALSE(can_lead_idiom(sql::Value(sql::Idiom{})));
  EXPECT_FALSE(can_lead_idiom(sql::Value(sql::Strand{"x"})));
}

// Every idiom rule leaves the nesting counter where it found it, whatever its outcome.
TEST(IdiomForms, NestingCounterIsRestoredAfterEveryIdiom) {
  ParseSession session("");
  // Mixes paths that succeed, miss and fail, since each way out of a rule has to undo the levels
  // it entered.
  const std::vector<std::string> texts = {"a",       "a.b[0]",   "a[b[0]]", "a[b[c]]",  "a[$x]",   "a[",
                                          "a..b",    "->likes",  "->(x",    "->(x AS a[b.c])", "1",
                                          "a[b...]", "a[b.c.d]", "tags[$]", "a...",     ""};
  // Starting at 40 as well as 0 tells a counter that is restored from one that is merely reset to
  // zero.
  for (const std::uint8_t start : {std::uint8_t{0}, std::uint8_t{40}}) {
    for (const std::string& t : texts) {
      // Set again for each text, so a leak found in one text does not carry over to the next.
      parse_depth_set(start);
      (void)idiom(t, "a idiom");
      EXPECT_EQ(parse_depth(), start) << "idiom " << t;
      (void)basic_idiom(t);
      EXPECT_EQ(parse_depth(), start) << "basic_idiom " << t;
      (void)local_idiom(t);
      EXPECT_EQ(parse_depth(), start) << "local_idiom " << t;
      (void)idiom_without_start(t);
      EXPECT_EQ(parse_depth(), start) << "idiom_without_start " << t;
    }
  }
}

// Deep or unbalanced nesting must come back as an error without exhausting the stack. Only the
// refusal and the counter are checked, because the texts do not all have to fail for the same
// reason.
TEST(IdiomForms, HostileNestingEndsWithAnError) {
  ParseSession session("");
  std::string keys = "a";
  for (int i = 0; i < 500; ++i) keys += "[b";
  keys += std::string(500, ']');
  std::string aliases;
  for (int i = 0; i < 500; ++i) aliases += "->(x AS ";
  for (const std::string& text : {keys, aliases, std::string(5000, '['), "a" + std::string(5000, '[')}) {
    auto r = idiom(text, "a idiom");
    EXPECT_FALSE(r.has_value()) << text.substr(0, 20);
    EXPECT_EQ(parse_depth(), 0) << text.substr(0, 20);
  }
  // Length is not nesting: parts are read one after another, so 10000 of them need no extra
  // levels.
  std::string long_path = "a";
  for (int i = 0; i < 10000; ++i) long_path += ".b";
  auto r = idiom(long_path, "a idiom");
  ASSERT_TRUE(r.has_value());
  // The leading "a" and the 10000 ".b" parts make 10001.
  EXPECT_EQ(r->value.parts.size(), 10001u);
}

// Texts made of the path grammar's own characters: every rule answers without throwing and leaves
// the counter as it was.
TEST(IdiomForms, ScrambledPathTextIsAnsweredCalmly) {
  ParseSession session("");
  // The pieces can join into other tokens, such as ".." and "." into "...", and some are
  // incomplete by themselves, such as "`" and "1e".
  static constexpr std::string_view kBits[] = {"a", "b1", ".", "..", "...", "\u2026", "[", "]", "*", "$", "$x", "0",
                                               "-1", "NaN", "?", "WHERE ", "'k'", "->", "<-", "<->", "(", ")",
                                               " AS ", ",", " ", "`", "e", "1e"};
  // The seed is fixed and the output of mt19937 is set by the standard, so each run tries the same
  // texts and a failing one can be repeated.
  std::mt19937 gen(20261215);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Gives 0 to 11 pieces, so the empty text is tried too.
    const std::size_t n = gen() % 12;
    for (std::size_t i = 0; i < n; ++i) text += kBits[gen() % std::size(kBits)];
    // Results are thrown away on purpose: random text may be valid or not, and only an exception
    // counts against a rule here.
    EXPECT_NO_THROW({
      (void)idiom(text, "a idiom");
      (void)basic_idiom(text);
      (void)local_idiom(text);
      (void)idiom_without_start(text);
      (void)parse_idiom(text);
    }) << text;
    // Stops at the first leak, because later rounds would begin with a wrong counter and blame the
    // wrong text.
    ASSERT_EQ(parse_depth(), 0) << text;
  }
}

// A basic idiom used as a key takes one nesting level, and that level is refused when none is
// left.
TEST(IdiomForms, ComputedKeyAtTheDepthLimitFails) {
  ParseSession session("");
  const std::string text = "a[b.c]";
  // Puts the counter at the limit directly, so no deeply nested text is needed.
  parse_depth_set(parse_depth_limit());
  auto r = idiom(text, "a idiom");
  ASSERT_FALSE(r.has_value());
  // Column 3 is the "b" just inside the bracket, where the key begins.
  EXPECT_EQ(test::error_line(r.error(), text), "fail Exceeded maximum parse depth at line 1 column 3");
  EXPECT_EQ(parse_depth(), parse_depth_limit());
  // Keys that hold no basic idiom need no level.
  EXPECT_TRUE(idiom("a[0].b[$x]['k']->c", "a idiom").has_value());
}

// Checks a round trip: parse, display, parse again.
TEST(IdiomForms, ParseEntryReadsBackTheDisplay) {
  for (const char* text : {"a", "a.b.c", "a.*", "a[*]", "a[$]", "a[0]", "a[-1]", "a\u2026", "a[$p]", "a['k']",
                           "a[b.c]", "->likes->post", "<-likes", "<->?", "->(likes, follows)",
                           "->(likes AS friends).x", "->(? AS f)", "a[0]->x", "`odd name`.b", "a[1.5f]"}) {
    auto first = parse_idiom(text);
    ASSERT_TRUE(first.has_value()) << text;
    const std::string shown = sql::display(*first);
    auto again = parse_idiom(shown);
    ASSERT_TRUE(again.has_value()) << text << " shown as " << shown;
    // Compares the parsed paths and not the texts, because the display may choose another spelling
    // than the input had.
    EXPECT_EQ(*again, *first) << text << " shown as " << shown;
  }
}

// The entry must use up the whole text. For "a b" the idiom rule succeeds and leaves " b", which
// the entry has to turn into an error.
TEST(IdiomForms, ParseEntryRefusesWhatIsLeftOver) {
  for (const char* text : {"a b", "a..b", "a[0", "1", "->", "a["}) {
    auto r = parse_idiom(text);
    EXPECT_FALSE(r.has_value()) << text;
  }
  EXPECT_EQ(sql::display(parse_idiom("a.b[0]").value()), "a.b[0]");
}

// Shows which rule wins when a path stands where an operand is expected. A record id followed by
// an arrow is read as one value, "person:1->likes", and only the ".name" after it makes a path,
// with that whole value as its start. A text cannot lead a path, so ".name" stays unread after
// 'hello'. In "true.x" the word becomes a field name, because a path follows it.
TEST(IdiomForms, OperandsContinueIntoPaths) {
  ParseSession session("");
  run_shapes("operand", operand,
             {
                 {"$x.y", "ok idiom start($x) y | "},
                 {"person:1->likes", "ok person:1->likes | "},
                 {"person:1->likes.name", "ok idiom start(person:1->likes) name | "},
                 {"count()[0]", "ok idiom start(count()) [0] | "},
                 {"'hello'.name", "ok 'hello' | .name"},
                 {"a.b", "ok idiom a b | "},
                 {"person", "ok idiom person | "},
                 {"true.x", "ok idiom true x | "},
             });
  // The condition inside the brackets is a full expression read within another one, and the path
  // continues after it.
  run_shapes("binary_expression", binary_expression, {{"a.b[WHERE c > 1].d", "ok idiom a b where(c > 1) d | "}});
  // A name followed directly by an arrow: the "-" and "<" of the arrows are operators.
  run_shapes("idiom", any_idiom,
             {
                 {"a->likes<-(?)", "ok a ->[likes] <-[] | "},
                 {"a<->?.b", "ok a <->[] b | "},
             });
}

}  // namespace engine_syn_idiom_idiom_test
}  // namespace tolvane::syn
