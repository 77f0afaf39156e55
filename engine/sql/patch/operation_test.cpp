/*
 * Pins down how JSON Patch operations are read from objects and arrays, how their paths convert
 * between pointer text and idioms, and how operations are written back. Small helpers turn
 * literals into values, objects, idioms and parts, so that the expected side of a check is mostly
 * built without the pointer code under test. Tables of cases cover single operations and paths,
 * and each row is streamed into the failure text so that a broken one can be found. Round trips
 * then check that the writing and reading directions agree. The tests share no mutable state and
 * can run in any order.
 */
#include "engine/sql/patch/operation.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/text/display.h"
#include "engine/sql/patch/pointer.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::sql {
namespace engine_sql_patch_operation_test {

// A text that does not parse is recorded as a failure and yields a default Value, so the calling
// test runs on instead of dereferencing an empty result.
Value v(std::string_view text) {
  auto parsed = syn::json_to_end(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(*parsed) : Value();
}

// The text has to denote an object: std::get throws on any other alternative.
Object obj(std::string_view text) { return std::get<Object>(v(text).variant()); }

// Takes query syntax such as a.b[0], not a pointer. The result is dereferenced unchecked, so pass
// only text that parses as an idiom.
Idiom path(std::string_view text) { return *syn::idiom_to_end(text); }

// Builds the part from the name as it stands, with no parsing. Names such as "b.c", "a/b" or ""
// need this, since path() would read "b.c" as two parts.
Part field(std::string name) { return Part::Field{Ident{std::move(name)}}; }
Part index(std::int64_t n) { return Part::Index{Number(n)}; }

std::string message(const EngineError& e) { return e.to_string(); }

// Ends in a space because the detail of each message is appended directly to it.
constexpr std::string_view kPrefix = "The JSON Patch contains invalid operations. ";

// The rows fix the order of the checks: op present, path present, op known, then the key that op
// needs. So an unknown op without a path reports the missing path, and the same op with a path
// reports the op. Op names are case-sensitive, and the number 1 is reported by its text.
TEST(PatchOperation, ParseFailuresInOrder) {
  const struct {
    std::string_view object;
    std::string_view message;
  } cases[] = {
      {"{}", "'op' key missing"},
      {"{ path: '/a', value: 1 }", "'op' key missing"},
      {"{ op: 'add' }", "'path' key missing"},
      {"{ op: 'bogus' }", "'path' key missing"},
      {"{ op: 'ADD', path: '/a', value: 1 }", "unknown op 'ADD'"},
      {"{ op: 1, path: '/a' }", "unknown op '1'"},
      {"{ op: 'bogus', path: '/a' }", "unknown op 'bogus'"},
      {"{ op: 'add', path: '/a' }", "'value' key missing"},
      {"{ op: 'replace', path: '/a', from: '/b' }", "'value' key missing"},
      {"{ op: 'change', path: '/a' }", "'value' key missing"},
      {"{ op: 'test', path: '/a' }", "'value' key missing"},
      {"{ op: 'move', path: '/a', value: 1 }", "'from' key missing"},
      {"{ op: 'copy', path: '/a' }", "'from' key missing"},
  };
  for (const auto& c : cases) {
    const auto r = patch_operations_parse(obj(c.object));
    // Has to be fatal, since the lines after it read error(), which exists only when parsing
    // failed.
    ASSERT_FALSE(r.has_value()) << c.object;
    EXPECT_TRUE(r.error().is<err::InvalidPatch>());
    EXPECT_EQ(message(r.error()), std::string(kPrefix) + std::string(c.message)) << c.object;
  }
}

// Keys an operation does not use are ignored, even when they belong to another kind, as with value
// and from on a remove. The three moves show the leading "/" deciding how from is split: 'b/c' and
// 'b.c' both give two fields, while '/b.c' gives one field named "b.c".
TEST(PatchOperation, ParseEachKind) {
  const Value one = v("1");
  const struct {
    std::string_view object;
    Operation expected;
  } cases[] = {
      {"{ op: 'add', path: '/a', value: 1 }", Operation::Add{path("a"), one}},
      {"{ op: 'remove', path: '/a', value: 1, from: '/b', extra: true }", Operation::Remove{path("a")}},
      {"{ op: 'replace', path: '/a/b', value: 1, from: '/c' }", Operation::Replace{path("a.b"), one}},
      {"{ op: 'change', path: '/t', value: '@@ -1 +1 @@' }", Operation::Change{path("t"), v("'@@ -1 +1 @@'")}},
      {"{ op: 'copy', path: '/a', from: '/b/0', value: 1 }", Operation::Copy{path("a"), path("b[0]")}},
      {"{ op: 'move', path: '/a', from: 'b/c' }", Operation::Move{path("a"), path("b.c")}},
      {"{ op: 'move', path: '/a', from: 'b.c' }", Operation::Move{path("a"), path("b.c")}},
      {"{ op: 'move', path: '/a', from: '/b.c' }", Operation::Move{path("a"), Idiom({field("b.c")})}},
      {"{ op: 'test', path: '/a', value: [1, 2] }", Operation::Test{path("a"), v("[1, 2]")}},
  };
  for (const auto& c : cases) {
    const auto r = patch_operations_parse(obj(c.object));
    // The streamed operands are evaluated only when the assertion fails, so error() is not touched
    // on a successful parse.
    ASSERT_TRUE(r.has_value()) << c.object << ": " << message(r.error());
    EXPECT_EQ(*r, c.expected) << c.object;
  }
}

// Splitting comes first, then unescaping, then the index test on the unescaped piece. "/~10"
// becomes "/0", a field, because "~1" is consumed as a pair and the 0 is left over. The run of
// leading "/" is dropped whole, so "//a" equals "/a", while empty pieces further in are kept. At
// least one piece is always produced, which is why "" and "/" both give one field with an empty
// name.
TEST(PatchOperation, PointerReading) {
  const struct {
    std::string_view text;
    std::vector<Part> parts;
  } cases[] = {
      {"/a/b/0", {field("a"), field("b"), index(0)}},
      // In a pointer "." is an ordinary character; only "/" separates.
      {"/a.b/c", {field("a.b"), field("c")}},
      {"/a.b.0", {field("a.b.0")}},
      // Without the leading "/" the path is dotted: "." and "/" both separate, nothing is unescaped.
      {"a.b.0", {field("a"), field("b"), index(0)}},
      {"a.b", {field("a"), field("b")}},
      {"a/b/0", {field("a"), field("b"), index(0)}},
      {"a.b/c", {field("a"), field("b"), field("c")}},
      {"a..b", {field("a"), field(""), field("b")}},
      {"a.", {field("a"), field("")}},
      {"1.5", {index(1), index(5)}},
      {"-1", {index(-1)}},
      {"a~1b", {field("a~1b")}},
      {"h\xC3\xA9llo.w", {field("h\xC3\xA9llo"), field("w")}},
      {"//a", {field("a")}},
      {"/a//b", {field("a"), field(""), field("b")}},
      {"/a/", {field("a"), field("")}},
      {"/", {field("")}},
      {"", {field("")}},
      {"/-1", {index(-1)}},
      {"/+5", {index(5)}},
      {"/01", {index(1)}},
      {"/1.5", {field("1.5")}},
      {"/ 1", {field(" 1")}},
      {"/-", {field("-")}},
      {"/+", {field("+")}},
      {"/1a", {field("1a")}},
      {"/99999999999999999999", {field("99999999999999999999")}},
      {"/9223372036854775807", {index(9223372036854775807)}},
      {"/-9223372036854775808", {index(std::numeric_limits<std::int64_t>::min())}},
      // Escapes: "~1" is "/", "~0" is "~", decoded in one pass; any other "~" stays.
      {"/a~1b", {field("a/b")}},
      {"/a~0b", {field("a~b")}},
      {"/~01", {field("~1")}},
      {"/~10", {field("/0")}},
      {"/~2/a~", {field("~2"), field("a~")}},
      {"/~11", {field("/1")}},
      {"/1~1", {field("1/")}},
      {"/h\xC3\xA9llo/w", {field("h\xC3\xA9llo"), field("w")}},
  };
  for (const auto& c : cases) {
    // The text is wrapped as a string value rather than parsed, so "-1" or "1.5" arrives exactly
    // as written.
    EXPECT_EQ(pointer_to_idiom(Value(Strand{std::string(c.text)})), Idiom(c.parts)) << c.text;
  }
  // Other values are read by their raw text.
  EXPECT_EQ(pointer_to_idiom(v("12")), Idiom({index(12)}));
  // A float's text carries its suffix, 1.5f, and is dotted.
  EXPECT_EQ(pointer_to_idiom(v("1.5")), Idiom({index(1), field("5f")}));
}

TEST(PatchOperation, PointerWriting) {
  EXPECT_EQ(idiom_to_pointer(path("a.b[0]")), "/a/b/0");
  EXPECT_EQ(idiom_to_pointer(path("a")), "/a");
  EXPECT_EQ(idiom_to_pointer(Idiom({field("c"), index(2)})), "/c/2");
  EXPECT_EQ(idiom_to_pointer(Idiom({index(-1)})), "/-1");
  // With no parts nothing is written, and the result falls back to "/". Reading that gives one
  // empty-named field, so the empty idiom does not survive a round trip.
  EXPECT_EQ(idiom_to_pointer(Idiom()), "/");
  // Names that a pointer must escape, or that the query text would quote, are written as they are.
  EXPECT_EQ(idiom_to_pointer(Idiom({field("a/b"), field("x~y"), field("p.q"), field("")})), "/a~1b/x~0y/p.q/");
  // Escaping goes character by character, so the "~" it adds is not escaped again: "~/" becomes
  // "~0~1".
  EXPECT_EQ(idiom_to_pointer(Idiom({field("h\xC3\xA9 llo"), field("~/")})), "/h\xC3\xA9 llo/~0~1");
}

TEST(PatchOperation, PointerRoundTrip) {
  // The field "~1" is written "~01" and read back as "~1". Two shapes cannot be added here: a
  // leading empty field, whose extra "/" is stripped on reading, and a field named like a number,
  // which returns as an index.
  const std::vector<std::vector<Part>> paths = {
      {field("a"), index(0), field("b")},
      {field("a/b"), field("~"), field("~1"), field("x.y")},
      {field("a"), field(""), field("-"), field("1a"), field("")},
  };
  for (const auto& parts : paths) {
    const Idiom idiom(parts);
    const std::string text = idiom_to_pointer(idiom);
    EXPECT_EQ(pointer_to_idiom(Value(Strand{text})), idiom) << text;
  }
}

// Keys appear in alphabetical order whatever the kind, so from precedes op. A NULL value still
// gets its key, which reading a test operation requires.
TEST(PatchOperation, RenderedForms) {
  const auto rendered = [](Operation o) { return display(Value(operation_to_object(std::move(o)))); };
  EXPECT_EQ(rendered(Operation::Copy{path("a.b"), path("c[2]")}), "{ from: '/c/2', op: 'copy', path: '/a/b' }");
  EXPECT_EQ(rendered(Operation::Remove{path("a")}), "{ op: 'remove', path: '/a' }");
  EXPECT_EQ(rendered(Operation::Add{path("a[1]"), v("[1]")}), "{ op: 'add', path: '/a/1', value: [1] }");
  EXPECT_EQ(rendered(Operation::Test{path("a"), v("NULL")}), "{ op: 'test', path: '/a', value: NULL }");
  EXPECT_EQ(rendered(Operation::Move{path("x"), path("y.z")}), "{ from: '/y/z', op: 'move', path: '/x' }");
}

TEST(PatchOperation, RenderReadRoundTrip) {
  // One operation of each kind, with indexes at the end and in the middle of paths. The doubled
  // backslashes hand the value parser a backslash and an n, not a line break.
  const Operations ops = {
      Operation::Add{path("a.b"), v("{ x: 1 }")},
      Operation::Remove{path("list[3]")},
      Operation::Replace{path("a"), v("'text'")},
      Operation::Change{path("t"), v("'@@ -1,3 +1,3 @@\\n-abc\\n+abd\\n'")},
      Operation::Copy{path("a.b"), path("c[2]")},
      Operation::Move{path("p[0].q"), path("r")},
      Operation::Test{path("n"), v("[1, 2, NULL]")},
  };
  const Value value = operations_to_value(ops);
  const auto back = operations_collect(value);
  ASSERT_TRUE(back.has_value()) << message(back.error());
  EXPECT_EQ(*back, ops);
}

// The tags follow the order of the op texts add, remove, replace, change, copy, move, test.
TEST(PatchOperation, TagOrderIsTheOpOrder) {
  const Operation ops[] = {
      Operation::Add{path("a"), v("1")},  Operation::Remove{path("a")},     Operation::Replace{path("a"), v("1")},
      Operation::Change{path("a"), v("1")}, Operation::Copy{path("a"), path("b")}, Operation::Move{path("a"), path("b")},
      Operation::Test{path("a"), v("1")},
  };
  const std::string_view texts[] = {"add", "remove", "replace", "change", "copy", "move", "test"};
  // Both arrays must list the kinds in the same order and be equally long, as the loop is bounded
  // by ops alone. A new kind needs an entry in each.
  for (std::size_t i = 0; i < std::size(ops); ++i) {
    EXPECT_EQ(ops[i].index(), i);
    EXPECT_EQ(ops[i].op(), texts[i]);
  }
}

TEST(PatchOperation, CollectArrays) {
  // Folds success into the text "ok", so one string comparison covers both outcomes.
  const auto bad = [](std::string_view text) {
    const auto r = operations_collect(v(text));
    return r.has_value() ? std::string("ok") : message(r.error());
  };
  EXPECT_EQ(bad("{ op: 'add', path: '/a', value: 1 }"), std::string(kPrefix) + "Operations must be an array");
  // A string that looks like an array is not parsed into one.
  EXPECT_EQ(bad("'[]'"), std::string(kPrefix) + "Operations must be an array");
  // A valid first element does not rescue the list: a later failure makes the whole result an
  // error.
  EXPECT_EQ(bad("[{ op: 'add', path: '/a', value: 1 }, 5]"), std::string(kPrefix) + "Operation must be an object");
  // The first failing element decides.
  EXPECT_EQ(bad("[{ op: 'add' }, 5]"), std::string(kPrefix) + "'path' key missing");
  EXPECT_EQ(bad("[]"), "ok");
  const auto two = operations_collect(v("[{ op: 'remove', path: '/a' }, { op: 'add', path: '/b', value: 2 }]"));
  ASSERT_TRUE(two.has_value());
  // Fatal, because the elements are indexed next.
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].op(), "remove");
  EXPECT_EQ((*two)[1].op(), "add");
  EXPECT_EQ(operations_to_value({}), v("[]"));
}

}  // namespace engine_sql_patch_operation_test
}  // namespace tolvane::sql
