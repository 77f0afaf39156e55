/*
 * Checks the debug builders by describing values as nested closures and rendering each description
 * in both forms. Every helper returns a function that writes to a sink, so shapes can be nested
 * freely and one description serves the compact and the multi-line text.
 */
#include "engine/util/debug_builder.h"

#include <functional>

#include <gtest/gtest.h>

namespace tolvane::util {
namespace engine_util_debug_builder_test {

using Writes = std::function<void(DebugOut&)>;

// Holds only a view, so the text must outlive the closure; the string literals used here do.
Writes leaf(std::string_view text) {
  return [text](DebugOut& o) { o.write(text); };
}

// Captures by copy because the closure runs after this function has returned and its parameters
// are gone.
Writes record(std::string_view name, std::vector<std::pair<std::string_view, Writes>> fields) {
  return [=](DebugOut& o) {
    DebugRecord r(o, name);
    for (const auto& [n, w] : fields) r.field(n, w);
    r.finish();
  };
}

Writes tuple(std::string_view name, std::vector<Writes> fields) {
  return [=](DebugOut& o) {
    DebugTuple t(o, name);
    for (const auto& w : fields) t.field(w);
    t.finish();
  };
}

Writes list(std::vector<Writes> items) {
  return [=](DebugOut& o) {
    DebugList l(o);
    for (const auto& w : items) l.entry(w);
    l.finish();
  };
}

Writes map(std::vector<std::pair<Writes, Writes>> items) {
  return [=](DebugOut& o) {
    DebugMap m(o);
    for (const auto& [k, v] : items) m.entry(k, v);
    m.finish();
  };
}

// Starts from a new sink each time, so no depth or line state carries over between renderings.
std::string render(const Writes& w, bool multi_line) {
  DebugOut out(multi_line);
  w(out);
  return out.take();
}

TEST(DebugBuilder, ShapesInBothForms) {
  struct Case {
    Writes w;
    std::string_view compact;
    std::string_view multi;
  };
  // The first rows cover empty shapes, where records and tuples shrink to their name but lists and
  // maps keep their brackets. The unnamed tuples show the extra comma for one value, "(1,)", and
  // its absence for two. In the nested Array the inner [] sits at depth 2, hence 8 spaces.
  const Case cases[] = {
      {record("Root", {}), "Root", "Root"},
      {tuple("Unit", {}), "Unit", "Unit"},
      {list({}), "[]", "[]"},
      {map({}), "{}", "{}"},
      {record("Timestamp", {{"value", leaf("0")}}), "Timestamp { value: 0 }",
       "Timestamp {\n    value: 0,\n}"},
      {tuple("Int", {leaf("5")}), "Int(5)", "Int(\n    5,\n)"},
      {tuple("", {leaf("1")}), "(1,)", "(\n    1,\n)"},
      {tuple("", {leaf("1"), leaf("2")}), "(1, 2)", "(\n    1,\n    2,\n)"},
      {list({leaf("1"), leaf("2")}), "[1, 2]", "[\n    1,\n    2,\n]"},
      {map({{leaf("\"a\""), leaf("1")}}), "{\"a\": 1}", "{\n    \"a\": 1,\n}"},
      {tuple("Array", {tuple("Array", {list({})})}), "Array(Array([]))",
       "Array(\n    Array(\n        [],\n    ),\n)"},
      {record("Thing", {{"tb", leaf("\"t\"")}, {"id", tuple("Number", {leaf("1")})}}),
       "Thing { tb: \"t\", id: Number(1) }",
       "Thing {\n    tb: \"t\",\n    id: Number(\n        1,\n    ),\n}"},
      {list({record("Root", {}), list({leaf("x")})}), "[Root, [x]]",
       "[\n    Root,\n    [\n        x,\n    ],\n]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(c.w, false), c.compact);
    EXPECT_EQ(render(c.w, true), c.multi);
  }
}

// The leaf is a single write, yet "b" is indented like "a" because the sink pads after each line
// break, not once per item.
TEST(DebugBuilder, LinesInsideALeafAreIndentedWithTheirItem) {
  // A leaf that writes its own line breaks (a nested renderer's text) keeps to its item's level.
  EXPECT_EQ(render(list({leaf("a\nb")}), true), "[\n    a\n    b,\n]");
}

}  // namespace engine_util_debug_builder_test
}  // namespace tolvane::util
