/*
 * Checks patching, diffing, changed fields and merging on small documents written as text. Helpers
 * parse the texts, run one function and often compare the displayed result, so expected strings
 * follow the display form: object keys in sorted order, an empty object as "{  }". Patch tables
 * start each row from a freshly parsed document and also check that a refused patch left it alone.
 * Two tests compare results with each other instead: a diff applied to the old value must give the
 * new one, and a merge must agree with a plain leaf-by-leaf rewrite on random input.
 */
#include "engine/sql/patch/apply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/patch/text_patch.h"
#include "engine/sql/value_ops/path.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::sql {
namespace engine_sql_patch_apply_test {

// A text that does not parse is recorded as a failure but does not end the test: the caller goes
// on with NONE.
Value v(std::string_view text) {
  auto parsed = syn::json_to_end(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(*parsed) : Value();
}

// The text must be a valid path, because the parse result is dereferenced directly.
Idiom path(std::string_view text) { return *syn::idiom_to_end(text); }

// The document after the patch, or the error's text (the document must then be unchanged).
std::string patched(std::string_view doc, std::string_view patch) {
  Value document = v(doc);
  // apply_patch works on `document` in place, so the comparison after a failure needs a copy taken
  // before the call.
  const Value before = document;
  const auto r = apply_patch(document, v(patch));
  if (!r) {
    EXPECT_EQ(document, before) << "a failed patch changed the document";
    return r.error().to_string();
  }
  // Comparing texts is stricter than comparing values: 1 and 1.0f are equal as values, so only the
  // text can show that a number kept its kind.
  return display(document);
}

// A document, a patch, and the document after it or the error's text.
struct PatchCase {
  std::string_view doc;
  std::string_view patch;
  // An owning string, unlike the two views, because many rows build it at run time from a shared
  // prefix and a detail; a view of that temporary would dangle.
  std::string result;
};

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message prints
// the row's document and patch, since all rows share this one line.
void expect_each(const std::vector<PatchCase>& cases) {
  for (const PatchCase& c : cases) EXPECT_EQ(patched(c.doc, c.patch), c.result) << c.doc << " " << c.patch;
}

// Add on a path that holds an array extends it, so [1, 2] with [3, 4] gives four elements, while
// on the number 5 it overwrites. The pointer '/~01' names the key "~1": "~0" becomes "~" and the 1
// stays, so it must not be read as "~1" and turned into "/". Moving a missing field writes the
// NONE that was picked and then cuts nothing. The doubled backslashes leave "\n" for the value
// parser to turn into line breaks.
TEST(ApplyPatch, EachOperation) {
  expect_each({
      {"{ a: 1 }", "[]", "{ a: 1 }"},
      {"{ a: [1, 2] }", "[{ op: 'add', path: '/a', value: 3 }]", "{ a: [1, 2, 3] }"},
      {"{ a: [1, 2] }", "[{ op: 'add', path: '/a', value: [3, 4] }]", "{ a: [1, 2, 3, 4] }"},
      {"{ a: 5 }", "[{ op: 'add', path: '/a', value: 3 }]", "{ a: 3 }"},
      {"{ a: 5 }", "[{ op: 'add', path: '/b/c', value: 3 }]", "{ a: 5, b: { c: 3 } }"},
      {"{ a: 1, b: 2 }", "[{ op: 'remove', path: '/a' }]", "{ b: 2 }"},
      {"{ a: [1, 2, 3] }", "[{ op: 'remove', path: '/a/1' }]", "{ a: [1, 3] }"},
      {"{ a: 1 }", "[{ op: 'replace', path: '/a', value: { x: NULL } }]", "{ a: { x: NULL } }"},
      {"{ a: [{ b: 1 }, { b: 2 }] }", "[{ op: 'replace', path: '/a/1/b', value: 9 }]", "{ a: [{ b: 1 }, { b: 9 }] }"},
      {"{ a: NULL }", "[{ op: 'replace', path: 'a/b', value: 1 }]", "{ a: { b: 1 } }"},
      // Pointer escapes: "~1" is "/", "~0" is "~"; "." belongs to the key.
      {"{ 'a/b': 1, 'm~n': 8 }", "[{ op: 'replace', path: '/a~1b', value: 2 }, { op: 'remove', path: '/m~0n' }]",
       "{ \"a/b\": 2 }"},
      {"{ a: { b: 1 } }", "[{ op: 'add', path: '/a.b', value: 2 }]", "{ a: { b: 1 }, \"a.b\": 2 }"},
      {"{ '~1': 1 }", "[{ op: 'copy', path: '/x', from: '/~01' }]", "{ x: 1, \"~1\": 1 }"},
      {"{ a: 1, b: { c: 2 } }", "[{ op: 'copy', path: '/d', from: '/b' }]", "{ a: 1, b: { c: 2 }, d: { c: 2 } }"},
      {"{ a: 1, b: { c: 2 } }", "[{ op: 'move', path: '/d', from: '/b/c' }]", "{ a: 1, b: {  }, d: 2 }"},
      {"{ a: 1 }", "[{ op: 'move', path: '/d', from: '/missing' }]", "{ a: 1, d: NONE }"},
      {"{ a: 1 }", "[{ op: 'test', path: '/a', value: 1 }, { op: 'replace', path: '/a', value: 2 }]", "{ a: 2 }"},
      // Value equality, not the display: an Int and a Float of the same number are equal.
      {"{ a: 1 }", "[{ op: 'test', path: '/a', value: 1.0f }]", "{ a: 1 }"},
      {"{ t: 'hello' }", "[{ op: 'change', path: '/t', value: '@@ -1,5 +1,5 @@\\n h\\n-e\\n+a\\n llo\\n' }]", "{ t: 'hallo' }"},
      // A text patch against anything but a text changes nothing.
      {"{ t: 5 }", "[{ op: 'change', path: '/t', value: '@@ -1,5 +1,5 @@\\n h\\n-e\\n+a\\n llo\\n' }]", "{ t: 5 }"},
      {"{ t: 'hello' }", "[{ op: 'change', path: '/t', value: 5 }]", "{ t: 'hello' }"},
  });
}

// The rows with two operations put a harmless one first, so a document that changed would show
// that its effect leaked out. The failed test of 3 reports 2, which shows that a test sees the
// earlier replace in the working copy although the caller's document still holds 1. An unknown op
// is refused while the list is read, before anything is applied.
TEST(ApplyPatch, FailuresLeaveTheDocumentUnchanged) {
  // The opening of each InvalidPatch text; rows add the detail. A failed test operation is another
  // error with its own wording, so those rows spell out the whole message.
  const std::string invalid = "The JSON Patch contains invalid operations. ";
  expect_each({
      {"{ a: 1 }", "{ op: 'add', path: '/a', value: 2 }", invalid + "Operations must be an array"},
      {"{ a: 1 }", "'[]'", invalid + "Operations must be an array"},
      {"{ a: 1 }", "[{ op: 'replace', path: '/a', value: 2 }, 5]", invalid + "Operation must be an object"},
      {"{ a: 1 }", "[{ op: 'replace', path: '/a', value: 2 }, { op: 'nope', path: '/a' }]", invalid + "unknown op 'nope'"},
      {"{ a: 1 }", "[{ op: 'replace', path: '/a', value: 2 }, { op: 'test', path: '/a', value: 3 }]",
       "Given test operation failed for JSON Patch. Expected `3`, but got `2` instead."},
      {"{ a: 'x' }", "[{ op: 'remove', path: '/a' }, { op: 'test', path: '/a', value: 'x' }]",
       "Given test operation failed for JSON Patch. Expected `'x'`, but got `NONE` instead."},
      {"{ t: 'hello' }", "[{ op: 'remove', path: '/x' }, { op: 'change', path: '/t', value: 'not a patch' }]",
       invalid + "MalformedPatch"},
  });
}

// Positions in arrays: "-" and the length append, a position past the end fails naming the
// path, and the dotted form names the same places as the pointer.
TEST(ApplyPatch, ArrayPositions) {
  const std::string past = "The JSON Patch contains invalid operations. ";
  // The end of an array counts only as the last part of a written path: '/b/-' appends, '/b/-/c'
  // is refused. Appending keeps [3, 4] as one element, unlike add on '/b' itself, and add at
  // '/b/0' overwrites instead of shifting. '/b/-1' must map to a position beyond the length to be
  // refused like '/b/9'. A move checks its source before it looks for a move onto itself, so
  // '/arr/5' onto '/arr/5' still fails. The child check compares with '/o/', not '/o', so that
  // '/ob/x' remains a valid target.
  expect_each({
      {"{ b: [1, 2] }", "[{ op: 'add', path: '/b/-', value: 3 }]", "{ b: [1, 2, 3] }"},
      {"{ b: [1, 2] }", "[{ op: 'add', path: '/b/2', value: 3 }]", "{ b: [1, 2, 3] }"},
      {"{ b: [1, 2] }", "[{ op: 'add', path: '/b/-', value: [3, 4] }]", "{ b: [1, 2, [3, 4]] }"},
      {"{ b: [] }", "[{ op: 'add', path: '/b/-', value: 1 }, { op: 'add', path: '/b/1', value: 2 }]",
       "{ b: [1, 2] }"},
      {"[1]", "[{ op: 'add', path: '/1', value: 2 }]", "[1, 2]"},
      {"{ b: [1, 2] }", "[{ op: 'add', path: '/b/0', value: 9 }]", "{ b: [9, 2] }"},
      {"{ b: [1, 2] }", "[{ op: 'add', path: '/b/9', value: 3 }]",
       past + "'/b/9' is past the end of an array of length 2"},
      {"{ b: [1, 2] }", "[{ op: 'add', path: '/b/-1', value: 3 }]",
       past + "'/b/-1' is past the end of an array of length 2"},
      {"{ b: [{ c: 1 }] }", "[{ op: 'add', path: '/b/5/c', value: 3 }]",
       past + "'/b/5/c' is past the end of an array of length 1"},
      {"{ b: [{ c: 1 }] }", "[{ op: 'add', path: '/b/-/c', value: 3 }]",
       past + "'/b/-/c' is past the end of an array of length 1"},
      {"{ b: [1, 2] }", "[{ op: 'remove', path: '/b/1' }]", "{ b: [1] }"},
      {"{ b: [1, 2] }", "[{ op: 'remove', path: '/b/7' }]", past + "'/b/7' is past the end of an array of length 2"},
      {"{ b: [1, 2] }", "[{ op: 'remove', path: '/b/2' }]", past + "'/b/2' is past the end of an array of length 2"},
      {"{ b: [1, 2] }", "[{ op: 'remove', path: '/b/-' }]", past + "'/b/-' is past the end of an array of length 2"},
      {"{ b: [1, 2] }", "[{ op: 'replace', path: '/b/2', value: 3 }]",
       past + "'/b/2' is past the end of an array of length 2"},
      {"{ a: 0, b: [1] }", "[{ op: 'copy', path: '/b/-', from: '/a' }]", "{ a: 0, b: [1, 0] }"},
      {"{ a: 0, b: [1] }", "[{ op: 'move', path: '/b/1', from: '/a' }]", "{ b: [1, 0] }"},
      {"{ a: 0, b: [1] }", "[{ op: 'move', path: '/b/3', from: '/a' }]",
       past + "'/b/3' is past the end of an array of length 1"},
      // A source past the end fails as removing it would; a missing field reads as NONE.
      {"{ arr: [1, 2] }", "[{ op: 'move', from: '/arr/9', path: '/c' }]",
       past + "'/arr/9' is past the end of an array of length 2"},
      {"{ arr: [1, 2] }", "[{ op: 'copy', from: '/arr/2', path: '/c' }]",
       past + "'/arr/2' is past the end of an array of length 2"},
      {"{ arr: [1, 2] }", "[{ op: 'copy', from: '/arr/-', path: '/c' }]",
       past + "'/arr/-' is past the end of an array of length 2"},
      {"{ arr: [{ x: 1 }] }", "[{ op: 'move', from: '/arr/3/x', path: '/arr/0/y' }]",
       past + "'/arr/3/x' is past the end of an array of length 1"},
      {"{ arr: [1, 2] }", "[{ op: 'copy', from: '/arr/1', path: '/c' }, { op: 'move', from: '/arr/0', path: '/d' }]",
       "{ arr: [2], c: 2, d: 1 }"},
      {"{ arr: [1, 2] }", "[{ op: 'copy', from: '/arr/1/deeper', path: '/c' }]", "{ arr: [1, 2], c: NONE }"},
      // A move onto itself changes nothing; one into its own child is refused.
      {"{ c: 1, d: 2 }", "[{ op: 'move', from: '/c', path: '/c' }]", "{ c: 1, d: 2 }"},
      {"{ arr: [1, 2] }", "[{ op: 'move', from: '/arr/1', path: '/arr/1' }]", "{ arr: [1, 2] }"},
      {"{ arr: [1, 2] }", "[{ op: 'move', from: '/arr/5', path: '/arr/5' }]",
       past + "'/arr/5' is past the end of an array of length 2"},
      {"{ o: { k: 1 } }", "[{ op: 'move', from: '/o', path: '/o/k2' }]",
       past + "'/o' cannot be moved into its own child '/o/k2'"},
      {"{ o: [{ k: 1 }] }", "[{ op: 'move', from: '/o/0', path: '/o/0/k/x' }]",
       past + "'/o/0' cannot be moved into its own child '/o/0/k/x'"},
      {"{ o: { k: 1 }, ob: {  } }", "[{ op: 'move', from: '/o', path: '/ob/x' }]", "{ ob: { x: { k: 1 } } }"},
      // An earlier operation that succeeded is undone with the document.
      {"{ b: [1, 2] }", "[{ op: 'add', path: '/b/-', value: 3 }, { op: 'remove', path: '/b/3' }]",
       past + "'/b/3' is past the end of an array of length 3"},
      // Dotted paths.
      {"{ a: { b: [] } }", "[{ op: 'add', path: 'a.b.0', value: 1 }]", "{ a: { b: [1] } }"},
      {"{ a: { b: [5] } }", "[{ op: 'add', path: 'a.b.-', value: 1 }]", "{ a: { b: [5, 1] } }"},
      {"{ a: { b: [5] } }", "[{ op: 'remove', path: 'a.b.0' }]", "{ a: { b: [] } }"},
      {"{ a: { b: [5] } }", "[{ op: 'remove', path: 'a.b.4' }]",
       past + "'/a/b/4' is past the end of an array of length 1"},
      {"{  }", "[{ op: 'add', path: 'a.b', value: 1 }]", "{ a: { b: 1 } }"},
      // A missing field is still no fault: removing it changes nothing.
      {"{ b: [1] }", "[{ op: 'remove', path: '/c' }]", "{ b: [1] }"},
  });
}

TEST(DiffOperations, Cases) {
  // The list is compared as text, so the order of the operations is checked along with their
  // content. The temporaries may die after the call because operations hold copies of the values.
  const auto diff = [](std::string_view a, std::string_view b) {
    return display(operations_to_value(diff_operations(v(a), v(b), Idiom())));
  };
  EXPECT_EQ(diff("{ a: 1, b: 2 }", "{ b: 3, c: 4 }"),
            "[{ op: 'remove', path: '/a' }, { op: 'replace', path: '/b', value: 3 }, { op: 'add', path: '/c', value: 4 }]");
  // The common length is 2, so index 1 is compared and indexes 3 and 2 are removed. In the
  // opposite order, removing '/2' would shorten the array to three elements and '/3' would then be
  // past its end.
  EXPECT_EQ(diff("[1, 2, 3, 4]", "[1, 5]"),
            "[{ op: 'replace', path: '/1', value: 5 }, { op: 'remove', path: '/3' }, { op: 'remove', path: '/2' }]");
  EXPECT_EQ(diff("[1]", "[1, 2, 3]"),
            "[{ op: 'add', path: '/1', value: 2 }, { op: 'add', path: '/2', value: 3 }]");
  // An Int and a text share no finer form of difference, so the whole value is replaced; the empty
  // path is written as '/'.
  EXPECT_EQ(diff("1", "'1'"), "[{ op: 'replace', path: '/', value: '1' }]");
  // The expected text holds real line breaks, because display prints those of the text patch as
  // they are.
  EXPECT_EQ(diff("'hello'", "'hallo'"),
            "[{ op: 'change', path: '/', value: '@@ -1,5 +1,5 @@\n h\n-e\n+a\n llo\n' }]");
  // Two objects or two arrays are never compared as a whole by the diff, so for the first two
  // values the empty list depends on each child giving no operation.
  for (const char* same : {"{ a: [1, { b: 2 }] }", "[1, 2]", "'text'", "NULL", "5"}) {
    EXPECT_TRUE(diff_operations(v(same), v(same), Idiom()).empty()) << same;
  }
  // Nested objects and arrays, under a prefix, in depth-first order.
  EXPECT_EQ(display(operations_to_value(diff_operations(v("{ a: { x: [1, { y: 1 }], z: 1 }, k: 0 }"),
                                                        v("{ a: { x: [2, { y: 2, w: 3 }] }, k: 0 }"), path("doc")))),
            "[{ op: 'remove', path: '/doc/a/z' }, { op: 'replace', path: '/doc/a/x/0', value: 2 }, "
            "{ op: 'add', path: '/doc/a/x/1/w', value: 3 }, { op: 'replace', path: '/doc/a/x/1/y', value: 2 }]");
}

// The operations pass through their value form, so the paths are written as pointers and parsed
// again before they are applied. Additions past the old end rely on apply_patch appending at the
// exact length: for [1] becoming [1, 2, [3, 4]], '/b/1' is written at length 1 and '/b/2' at
// length 2, which keeps the inner array whole.
TEST(DiffOperations, AppliedDifferenceGivesTheNewValue) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{ a: 1, b: [1, 2, 3], c: { d: 'some text here' } }", "{ b: [1, 3], c: { d: 'some other text', e: NULL }, f: true }"},
      {"{ list: [{ n: 1 }, { n: 2 }, { n: 3 }] }", "{ list: [{ n: 1, m: 0 }] }"},
      {"{ x: 'a' }", "{ x: ['a'] }"},
      // Elements added past the old end are appended, one by one, arrays among them kept whole.
      {"{ b: [1] }", "{ b: [1, 2, [3, 4]] }"},
      {"[]", "[{ a: 1 }, 2]"},
      // Keys holding the pointer's own characters survive the trip through the pointer text.
      {"{ 'a.b': 1, 'c/d': [1, 2], 'e~f': { '~1': 'x' } }", "{ 'a.b': 2, 'c/d': [1], 'e~f': { '~1': 'y', '/': 0 } }"},
  };
  for (const auto& [a, b] : cases) {
    Value doc = v(a);
    const Value patch = operations_to_value(diff_operations(doc, v(b), Idiom()));
    // ASSERT, because after a refused patch `doc` still holds the old value and the comparison
    // below would only repeat the failure.
    ASSERT_TRUE(apply_patch(doc, patch).has_value()) << display(patch);
    EXPECT_EQ(doc, v(b)) << a << " -> " << b;
  }
}

TEST(DiffOperations, DeepValuesNeedNoDeepStack) {
  Value a = v("1");
  Value b = v("2");
  // Each round wraps both values in one more object under the key "n", from the inside out. Moving
  // them keeps the building linear; copying would duplicate the whole chain at every level.
  for (int i = 0; i < 5000; ++i) {
    Object oa;
    oa.entries.emplace("n", std::move(a));
    a = Value(std::move(oa));
    Object ob;
    ob.entries.emplace("n", std::move(b));
    b = Value(std::move(ob));
  }
  const Operations ops = diff_operations(a, b, Idiom());
  // Only the innermost values differ, 1 against 2, so one replace comes out, and its path has one
  // "n" for each of the 5000 levels.
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].path().parts.size(), 5000u);
  const Value changed = changed_fields(a, b);
  // The single key differs at every level, so the result is the full chain ending in 2, where `a`
  // ends in 1.
  EXPECT_FALSE(changed == a);
}

// Equal entries are left out at each level and removed keys appear as NONE: in the first case `a`
// vanishes, and `d` keeps only its lost `y`.
TEST(ChangedFields, Cases) {
  EXPECT_EQ(display(changed_fields(v("{ a: 1, b: 2, d: { x: 1, y: 2 } }"), v("{ a: 1, b: 3, c: 5, d: { x: 1 } }"))),
            "{ b: 3, c: 5, d: { y: NONE } }");
  // Unless both sides are objects there are no fields to compare, and the new value is returned
  // whole.
  EXPECT_EQ(changed_fields(v("1"), v("[2]")), v("[2]"));
  EXPECT_EQ(changed_fields(v("{ a: 1 }"), v("'x'")), v("'x'"));
  // Equal objects give an empty object, not NONE, because the result becomes an object before its
  // entries are walked.
  EXPECT_EQ(changed_fields(v("{ a: 1 }"), v("{ a: 1 }")), v("{}"));
  EXPECT_EQ(display(changed_fields(v("{ a: { b: { c: 1 } } }"), v("{ a: { b: { c: 2, d: 3 } } }"))),
            "{ a: { b: { c: 2, d: 3 } } }");
  // Changed nested values met before entries that are added after them: every slot is filled.
  EXPECT_EQ(display(changed_fields(v("{ a: { x: 1 }, b: { y: 1 }, c: 1, z: 1 }"),
                                   v("{ a: { x: 2 }, b: { y: 2 }, e: 5, m: { n: 3 }, z: { w: 2 } }"))),
            "{ a: { x: 2 }, b: { y: 2 }, c: NONE, e: 5, m: { n: 3 }, z: { w: 2 } }");
}

// Covers what counts as a leaf: arrays, NULL and empty objects are written whole, NONE cuts its
// path, and an object with entries is only walked through.
TEST(MergeObject, Cases) {
  const auto merged = [](std::string_view doc, std::string_view merge) {
    Value document = v(doc);
    const Value before = document;
    const auto r = merge_object(document, v(merge));
    if (!r) {
      EXPECT_EQ(document, before);
      return r.error().to_string();
    }
    return display(document);
  };
  {
    // NONE removes the field.
    Value document = v("{ a: { x: 0 }, c: 1, d: [5, 6] }");
    Value merge = v("{ a: { b: 1 }, c: 0, d: [1] }");
    // With `c` now NONE, the leaves in key order are a.b, c and d: 1 is written beside the
    // existing `x`, `c` is cut, and [1] replaces [5, 6] rather than being merged into it by
    // position.
    std::get<Object>(merge.variant()).entries["c"] = Value();
    ASSERT_TRUE(merge_object(document, std::move(merge)).has_value());
    EXPECT_EQ(display(document), "{ a: { b: 1, x: 0 }, d: [1] }");
  }
  // An empty object below the top is a leaf and overwrites the 1; an empty merge as a whole, two
  // lines on, changes nothing.
  EXPECT_EQ(merged("{ a: 1 }", "{ a: {} }"), "{ a: {  } }");
  EXPECT_EQ(merged("{ a: 1 }", "{ b: NULL }"), "{ a: 1, b: NULL }");
  EXPECT_EQ(merged("{ a: 1 }", "{}"), "{ a: 1 }");
  {
    // The document starts as NONE, so the write has to create the outer object as well as `a`.
    Value document;
    ASSERT_TRUE(merge_object(document, v("{ a: { b: 2 } }")).has_value());
    EXPECT_EQ(display(document), "{ a: { b: 2 } }");
  }
  EXPECT_EQ(merged("{ a: NULL }", "{ a: { b: 2 } }"), "{ a: { b: 2 } }");
  EXPECT_EQ(merged("{ a: 1 }", "[1]"), "Can not use [1] in a MERGE clause");
  EXPECT_EQ(merged("{ a: 1 }", "'text'"), "Can not use 'text' in a MERGE clause");
}

// The merge as a list of leaf paths, each leaf written (or, a NONE, cut) in the order listed:
// what merge_object must do, written the plain way.
Value merged_by_leaf_paths(Value document, const Value& merge) {
  // The paths are all listed first and `merge` stays intact, so each leaf is picked as a separate
  // value. merge_leaves instead moves leaves out while it walks, which is why the two are worth
  // comparing.
  for (const Idiom& leaf : value_all_paths(merge, false, false, Idiom())) {
    Value picked = value_pick(merge, leaf.parts);
    if (std::holds_alternative<Value::None>(picked.variant())) {
      value_cut(document, leaf.parts);
    } else {
      value_put(document, leaf.parts, std::move(picked));
    }
  }
  return document;
}

// A random value of a few keys over a small alphabet, so that a merge and a document meet on
// their paths: nested objects (some empty), lists, NONE, NULL and numbers.
Value random_merge_value(std::mt19937_64& rng, int depth) {
  // Gives 0 to n - 1, so `n` must be positive; the remainder is taken unsigned, before the
  // narrowing cast.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  // Kinds 0 and 1 are objects, 2 is an array, 3 NONE, 4 NULL, and 5 and 6 numbers. At depth 0 the
  // draw is 3 to 6, so only leaves come out and the recursion ends.
  const int kind = depth <= 0 ? 3 + pick(4) : pick(7);
  if (kind <= 1) {
    Object o;
    const int n = pick(4);
    // Keys come from "a" to "d", and a repeated key overwrites the earlier entry, so the object
    // may end up with fewer than `n`. The right side is evaluated first: the nested value takes
    // its random numbers before the key does.
    for (int i = 0; i < n; ++i) o.entries[std::string(1, static_cast<char>('a' + pick(4)))] = random_merge_value(rng, depth - 1);
    return Value(std::move(o));
  }
  if (kind == 2) {
    Array a;
    const int n = pick(3);
    for (int i = 0; i < n; ++i) a.values.push_back(random_merge_value(rng, depth - 1));
    return Value(std::move(a));
  }
  if (kind == 3) return Value();
  if (kind == 4) return Value(Value::Null{});
  return Value(Number(static_cast<std::int64_t>(pick(10))));
}

// Over random documents and merges, merge_object writes what the leaf-path form writes.
TEST(MergeObject, AgreesWithWritingEachLeafPathInTurn) {
  // Each run draws a new seed. The failure messages print it, and putting that number here replays
  // the same documents and merges.
  const std::uint64_t seed = std::random_device{}();
  std::mt19937_64 rng(seed);
  for (int round = 0; round < 2000; ++round) {
    const Value document = random_merge_value(rng, 3);
    Value merge = random_merge_value(rng, 3);
    // merge_object refuses anything but an object, so another value is wrapped instead of losing
    // the round: 7 becomes { a: 7 }, and NONE becomes a merge that cuts `a`.
    if (!std::holds_alternative<Object>(merge.variant())) merge = Value(Object{{{"a", std::move(merge)}}});
    // The two forms differ by design here: the only leaf of an empty object is the empty path,
    // where a plain write would replace the whole document, while merge_object leaves it
    // unchanged.
    if (std::get<Object>(merge.variant()).entries.empty()) continue;
    const Value want = merged_by_leaf_paths(document, merge);
    Value got = document;
    // `merge` is passed as a copy, because merge_object moves the leaves out of its argument and
    // the message below still has to display the merge.
    ASSERT_TRUE(merge_object(got, merge).has_value()) << "seed " << seed;
    ASSERT_EQ(got, want) << "seed " << seed << " round " << round << "\n  document " << display(document)
                         << "\n  merge    " << display(merge);
  }
}

}  // namespace engine_sql_patch_apply_test
}  // namespace tolvane::sql
