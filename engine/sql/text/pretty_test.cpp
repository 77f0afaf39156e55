// The pretty (multi-line) form: which displays break lines, how deep they indent, and that the
// per-thread state is claimed by the outermost display only and always given back.
#include <gtest/gtest.h>

#include <thread>

#include "engine/sql/text/display.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/text/fmt.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_text_pretty_test {

Value integer(std::int64_t i) { return Value(Number(i)); }

Object object(std::initializer_list<std::pair<const char*, Value>> entries) {
  Object o;
  for (const auto& [k, v] : entries) o.entries.emplace(k, v);
  return o;
}

std::string pretty(const Value& v) {
  auto t = to_pretty_text(v);
  EXPECT_TRUE(t.has_value());
  // Given back, at depth 0 (a break left pending is dropped by the next claim).
  EXPECT_FALSE(pretty_state().pretty);
  EXPECT_EQ(pretty_state().indent, 0u);
  return t ? *t : "";
}

TEST(PrettyText, Table) {
  Block two{{Entry(std::in_place_index<0>, integer(1)), Entry(std::in_place_index<0>, integer(2))}};
  IfelseStatement classic{{{Value(true), integer(1)}}, integer(2)};
  IfelseStatement blocks{{{Value(true), Value(Block{{Entry(std::in_place_index<0>, integer(1))}})}}, Value(Block{{Entry(std::in_place_index<0>, integer(2))}})};
  const std::pair<Value, std::string> cases[] = {
      // Scalars print as in the compact form: nothing asks for a break.
      {integer(5), "5"},
      {Value(Strand{"it's"}), "\"it's\""},
      {Value(), "NONE"},
      {Value(Value::Null{}), "NULL"},
      {Value(Array{}), "[]"},
      {Value(Object{}), "{}"},
      {Value(Array{{integer(1), integer(2)}}), "[\n\t1,\n\t2\n]"},
      {Value(Array{{Value(Array{})}}), "[\n\t[]\n]"},
      {Value(object({{"a", integer(1)}, {"b", Value(Strand{"x"})}})), "{\n\ta: 1,\n\tb: 'x'\n}"},
      {Value(object({{"a", Value(Array{{integer(1)}})}})), "{\n\ta: [\n\t\t1\n\t]\n}"},
      {Value(Array{{Value(object({{"k", Value(Object{})}}))}}), "[\n\t{\n\t\tk: {}\n\t}\n]"},
      {Value(Thing{"t", Id(Array{{integer(1), integer(2)}})}), "t:[\n\t1,\n\t2\n]"},
      {Value(two), "{\n\n\t1;\n\n\t2;\n\n}"},
      {Value(Block{{Entry(BreakStatement{})}}), "{\n\tBREAK;\n}"},
      {Value(Subquery(classic)), "IF true THEN\n\t1\nELSE\n\t2\nEND"},
      {Value(Subquery(blocks)), "IF true\n\t{ 1 }\nELSE\n\t{ 2 }"},
      {Value(Query{Statements({Statement(std::in_place_index<0>, integer(1)), Statement(std::in_place_index<0>, integer(2))})}), "1;\n2;"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(pretty(value), expected);
  }
}

// A display nested inside a pretty one joins it: only the outer writer breaks lines, at the depth
// the nesting has reached.
TEST(PrettyText, OnlyTheOutermostWriterBreaks) {
  std::string out;
  StringSink sink(out);
  Formatter outer{sink, true};
  PrettyWriter writer(outer);
  ASSERT_TRUE(writer.active());
  Formatter inner = writer.inner();
  pretty_indent(inner);
  pretty_indent(inner);
  ASSERT_TRUE(writer.write("x").has_value());
  ASSERT_TRUE(writer.write("y").has_value());
  EXPECT_EQ(out, "\n\t\txy");  // the break and two tabs before the first text only
  // A nested display asked for the pretty form does not claim again or reset the depth.
  Formatter nested_request{writer, true, true};
  ASSERT_TRUE(value_display(Value(Array{{integer(1)}}), nested_request).has_value());
  EXPECT_EQ(out, "\n\t\txy[\n\t\t\t1\n\t\t]");
  EXPECT_TRUE(pretty_state().pretty);
  EXPECT_EQ(pretty_state().indent, 2u);
}

// A display into another sink while a pretty display runs on the thread (an error text built
// meanwhile) stays compact and leaves the outer state as it was.
TEST(PrettyText, UnrelatedDisplayStaysCompact) {
  std::string out;
  StringSink sink(out);
  Formatter outer{sink, true};
  PrettyWriter writer(outer);
  Formatter inner = writer.inner();
  pretty_indent(inner);
  const PrettySnapshot before = pretty_state();
  const Value v(Array{{integer(1), Value(object({{"a", integer(2)}}))}});
  EXPECT_EQ(display(v), "[1, { a: 2 }]");
  EXPECT_EQ(*to_pretty_text(v), "[1, { a: 2 }]");
  EXPECT_EQ(pretty_state(), before);
}

TEST(PrettyText, StateIsGivenBackAfterAFailure) {
  struct FailsLater final : TextSink {
    int left = 3;
    FmtResult write(std::string_view) override {
      if (left-- <= 0) return std::unexpected(FmtError{});
      return {};
    }
  } sink;
  Formatter f{sink, true};
  const Value v(Array{{Value(Array{{integer(1), integer(2)}}), integer(3)}});
  EXPECT_FALSE(value_display(v, f).has_value());
  EXPECT_FALSE(pretty_state().pretty);
  EXPECT_EQ(pretty_state().indent, 0u);
  // The next pretty display starts from depth 0 with no pending break.
  EXPECT_EQ(*to_pretty_text(Value(Array{{integer(1)}})), "[\n\t1\n]");
}

TEST(PrettyText, ThreadsDoNotShareTheState) {
  const Value v(Array{{Value(object({{"a", Value(Array{{integer(1), integer(2)}})}})), integer(3)}});
  const std::string alone = *to_pretty_text(v);
  std::string results[4];
  std::thread threads[4];
  for (int i = 0; i < 4; ++i) {
    threads[i] = std::thread([&, i] {
      std::string last;
      for (int n = 0; n < 200; ++n) last = *to_pretty_text(v);
      results[i] = last;
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, alone);
}

}  // namespace engine_sql_text_pretty_test
}  // namespace tolvane::sql
