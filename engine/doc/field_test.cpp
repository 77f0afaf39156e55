// The field step: the stages of one definition in their order, the values its expressions see,
// the errors it names, definitions seeing each other's results, field permissions for judged
// sessions, and OPTION IMPORT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/pipeline_fixture.h"

namespace tolvane::test {
namespace engine_doc_field_test {

using FieldStepTest = PipelineTest;

// Puts the table name in place of every "person" in a query or an answer, so that each case can
// run on its own table.
std::string field_case_rename(std::string text, const std::string& table) {
  // The search resumes behind the inserted name, because that name contains "person" itself. With
  // person_0 put in at 0 the next search starts at 8; starting at 0 again would never end.
  for (std::size_t at = text.find("person"); at != std::string::npos; at = text.find("person", at + table.size())) {
    text.replace(at, 6, table);
  }
  return text;
}

// One row of the table below. The answer is either the printed records or the error text, since
// both come back from the same call.
struct FieldStepCase {
  const char* name;
  const char* query;    // DEFINE FIELD statements, then the statement whose answer is checked
  const char* answer;
};

TEST_F(FieldStepTest, StagesAndErrors) {
  // Some answers are easier to trust with the steps written out. DEFAULT 5 passes int, VALUE
  // doubles it to 10, int passes again and ASSERT sees 10. With s = 4, VALUE gives -6, and that is
  // the number the error quotes. For tags = [1, 2, 3] every element becomes the sum of the list as
  // it stands: 1 + 2 + 3 = 6, then 6 + 2 + 3 = 11, then 6 + 11 + 3 = 20.
  const FieldStepCase cases[] = {
      {"type passes", "DEFINE FIELD age ON person TYPE int; CREATE person:1 SET age = 30", "[{ age: 30, id: person:1 }]"},
      {"type refuses a text", "DEFINE FIELD age ON person TYPE int; CREATE person:1 SET age = '31'",
       "Found '31' for field `age`, with record `person:1`, but expected a int"},
      {"a missing field reaches the type as NONE", "DEFINE FIELD age ON person TYPE bool; CREATE person:1",
       "Found NONE for field `age`, with record `person:1`, but expected a bool"},
      {"an option lets a missing field pass", "DEFINE FIELD age ON person TYPE option<int>; CREATE person:1",
       "[{ id: person:1 }]"},
      {"default on a new record", "DEFINE FIELD kind ON person DEFAULT 'cam'; CREATE person:1",
       "[{ id: person:1, kind: 'cam' }]"},
      {"a given value beats the default", "DEFINE FIELD kind ON person DEFAULT 'cam'; CREATE person:1 SET kind = 'dev'",
       "[{ id: person:1, kind: 'dev' }]"},
      {"a static value is the default and is computed again",
       "DEFINE FIELD kind ON person VALUE 'cam'; CREATE person:1 SET kind = 'dev'", "[{ id: person:1, kind: 'cam' }]"},
      {"default, type, value, type, assert in that order",
       "DEFINE FIELD s ON person TYPE int DEFAULT 5 VALUE $value * 2 ASSERT $value = 10; CREATE person:1",
       "[{ id: person:1, s: 10 }]"},
      {"the second type judges the computed value",
       "DEFINE FIELD s ON person TYPE int VALUE <string> $value; CREATE person:1 SET s = 3",
       "Found '3' for field `s`, with record `person:1`, but expected a int"},
      {"a value of NONE removes the field", "DEFINE FIELD s ON person VALUE NONE; CREATE person:1 SET s = 3",
       "[{ id: person:1 }]"},
      {"assert names the converted, computed value and the condition",
       "DEFINE FIELD s ON person TYPE int VALUE $value - 10 ASSERT $value > 0; CREATE person:1 SET s = 4",
       "Found -6 for field `s`, with record `person:1`, but field must conform to: $value > 0"},
      {"assert of NONE", "DEFINE FIELD c ON person ASSERT $value; CREATE person:1",
       "Found NONE for field `c`, with record `person:1`, but field must conform to: $value"},
      {"assert of NULL", "DEFINE FIELD c ON person ASSERT $value; CREATE person:1 SET c = NULL",
       "Found NULL for field `c`, with record `person:1`, but field must conform to: $value"},
      {"assert of false", "DEFINE FIELD c ON person ASSERT $value; CREATE person:1 SET c = false",
       "Found false for field `c`, with record `person:1`, but field must conform to: $value"},
      {"assert of 0", "DEFINE FIELD c ON person ASSERT $value; CREATE person:1 SET c = 0",
       "Found 0 for field `c`, with record `person:1`, but field must conform to: $value"},
      {"assert of an empty text", "DEFINE FIELD c ON person ASSERT $value; CREATE person:1 SET c = ''",
       "Found '' for field `c`, with record `person:1`, but field must conform to: $value"},
      {"an error names the defined path, not the element",
       "DEFINE FIELD tags.* ON person TYPE string; CREATE person:1 SET tags = ['a', 'b', 3]",
       "Found 3 for field `tags[*]`, with record `person:1`, but expected a string"},
      {"each element in order, each written before the next",
       "DEFINE FIELD tags.* ON person VALUE math::sum(tags); CREATE person:1 SET tags = [1, 2, 3]",
       "[{ id: person:1, tags: [6, 11, 20] }]"},
      {"a later definition sees an earlier one's result",
       "DEFINE FIELD a ON person DEFAULT 1; DEFINE FIELD b ON person VALUE a + 1; CREATE person:1",
       "[{ a: 1, b: 2, id: person:1 }]"},
      {"a failing expression is the record's error",
       "DEFINE FIELD a ON person VALUE { THROW 'refused' }; CREATE person:1", "An error occurred: refused"},
      {"a path that meets nothing over a missing list", "DEFINE FIELD tags.* ON person TYPE string; CREATE person:1",
       "[{ id: person:1 }]"},
  };
  // Each case on a table of its own, so no definition reaches another case.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = "person_" + std::to_string(n++);
    // The answer is renamed along with the query, because rows and errors both name the record by
    // its table.
    EXPECT_EQ(last(field_case_rename(c.query, table)), field_case_rename(c.answer, table));
  }
}

// The VALUE expression stores what it saw, so each answer shows the scope directly. As every
// UPDATE wraps the stored value in a new list, the nesting grows by one level per statement. The
// third entry stays true because "value" and "after" are bound to the same working value.
TEST_F(FieldStepTest, InputBeforeAndAfter) {
  ASSERT_EQ(last("DEFINE FIELD n ON person VALUE [$input, $before, $value = $after];"
                 "CREATE person:1 SET n = 1"),
            "[{ id: person:1, n: [1, NONE, true] }]");
  // Changed by the statement: input is the new value, before the stored one.
  EXPECT_EQ(last("UPDATE person:1 SET n = 2"), "[{ id: person:1, n: [2, [1, NONE, true], true] }]");
  // Left alone: input is NONE, value and before the stored value.
  EXPECT_EQ(last("UPDATE person:1 SET x = 1"),
            "[{ id: person:1, n: [NONE, [2, [1, NONE, true], true], true], x: 1 }]");
  // Of a nested object only the changed keys are input; a removed key is input as NONE.
  EXPECT_EQ(last("DEFINE FIELD o ON person ASSERT $input = NONE OR $input = { b: 2, c: NONE };"
                 "UPDATE person:1 SET o = { a: 1, b: 1, c: 1 }, n = 0"),
            "Found { a: 1, b: 1, c: 1 } for field `o`, with record `person:1`, but field must conform to: "
            "$input = NONE OR $input = { b: 2, c: NONE }");
  // Created while cam has no field definitions, so the strict ASSERT that follows does not judge
  // this statement. On a new record the whole object would be the input, as the refusal on person
  // above shows.
  EXPECT_EQ(last("CREATE cam:1 SET o = { a: 1, b: 1, c: 1 }"), "[{ id: cam:1, o: { a: 1, b: 1, c: 1 } }]");
  // The key a is unchanged and therefore absent from the input. c is there as NONE, although the
  // stored result no longer has it.
  EXPECT_EQ(last("DEFINE FIELD o ON cam ASSERT $input = { b: 2, c: NONE };"
                 "UPDATE cam:1 SET o.b = 2, o.c = NONE"),
            "[{ id: cam:1, o: { a: 1, b: 2 } }]");
}

// A default depends on the record being new, not just on the field being missing: person:1 was
// stored before the definition and stays without kind after its UPDATE, while person:2 receives
// it.
TEST_F(FieldStepTest, DefaultsOnlyFillNewRecords) {
  EXPECT_EQ(last("CREATE person:1 SET a = 1"), "[{ a: 1, id: person:1 }]");
  EXPECT_EQ(last("DEFINE FIELD kind ON person DEFAULT 'cam'; UPDATE person:1 SET a = 2"), "[{ a: 2, id: person:1 }]");
  EXPECT_EQ(last("CREATE person:2"), "[{ id: person:2, kind: 'cam' }]");
}

TEST_F(FieldStepTest, PermissionsOfJudgedSessions) {
  // The table itself allows everything, so whatever is refused below is refused by a field
  // permission.
  define_table("DEFINE TABLE person PERMISSIONS FULL");
  // Run as the owner, which lets big = 1 be stored although the rule asks for more than 5.
  ASSERT_EQ(last("DEFINE FIELD locked ON person PERMISSIONS FOR create, update NONE;"
                 "DEFINE FIELD big ON person PERMISSIONS FOR create, update WHERE $value > 5;"
                 "CREATE person:1 SET locked = 1, big = 1"),
            "[{ big: 1, id: person:1, locked: 1 }]");  // the owner is never judged
  as_record_user();
  // Both changes are refused without an error: locked has no permission at all and 2 > 5 is false,
  // so each field gets its stored 1 back.
  EXPECT_EQ(last("UPDATE person:1 SET locked = 2, big = 2"), "[{ big: 1, id: person:1, locked: 1 }]");
  // Each field is judged by itself: 9 > 5 lets big through while locked keeps its value in the
  // same statement.
  EXPECT_EQ(last("UPDATE person:1 SET locked = 3, big = 9"), "[{ big: 9, id: person:1, locked: 1 }]");
  // A new record has no stored value to return to, so "before" is NONE and the refused fields are
  // removed.
  EXPECT_EQ(last("CREATE person:2 SET locked = 1, big = 3"), "[{ id: person:2 }]");
  // Removing a field counts as a change too: the working value is NONE, the permission refuses it,
  // and the stored 1 is written back.
  EXPECT_EQ(last("UPDATE person:1 UNSET locked"), "[{ big: 9, id: person:1, locked: 1 }]");
}

TEST_F(FieldStepTest, ElementDefinitionsDoNotOpenARestrictedList) {
  define_table("DEFINE TABLE person PERMISSIONS FULL");
  // With select refused as well, the answers to the record user leave out tags whether or not a
  // write got through. Only the owner's SELECT at the end can tell.
  ASSERT_EQ(last("DEFINE FIELD tags ON person TYPE array<string> PERMISSIONS FOR select, update NONE;"
                 "CREATE person:1 SET tags = ['a', 'b']"),
            "[{ id: person:1, tags: ['a', 'b'] }]");
  as_record_user();
  // One change replaces an element and the other lengthens the list. The refusal puts back the
  // whole stored list, so neither remains.
  EXPECT_EQ(last("UPDATE person:1 SET tags[0] = 'z', tags[2] = 'y'"), "[{ id: person:1 }]");
  EXPECT_EQ(last("UPDATE person:1 SET tags = ['x']"), "[{ id: person:1 }]");
  EXPECT_EQ(last("SELECT * FROM person:1"), "[{ id: person:1 }]");
  as(iam::Level::Root{}, {iam::Role::Owner});
  // Reads the stored list unfiltered, which proves that neither the element writes nor the
  // replacement of the whole list took effect.
  EXPECT_EQ(last("SELECT tags FROM person:1"), "[{ tags: ['a', 'b'] }]");
}

// Guards the list of refused places in the field step. Restoring the parent alone is not enough
// here, because the element's own VALUE expression takes the statement's input and would write it
// again after the list was put back.
TEST_F(FieldStepTest, AnElementDefinitionCannotWriteUnderARefusedList) {
  define_table("DEFINE TABLE person PERMISSIONS FULL");
  // An element definition that takes what the statement gave, kept when the list is defined.
  ASSERT_EQ(last("DEFINE FIELD tags.* ON person VALUE $input ?? $value;"
                 "DEFINE FIELD tags ON person TYPE array<string> PERMISSIONS FOR update WHERE $value CONTAINSNOT 'x';"
                 "CREATE person:1 SET tags = ['a', 'b']"),
            "[{ id: person:1, tags: ['a', 'b'] }]");
  as_record_user();
  // The changed list is ['x', 'b'], so the list's condition fails and ['a', 'b'] returns. The
  // element definition then computes 'x' from its input, but tags[0] lies below the refused tags
  // and keeps 'a'.
  EXPECT_EQ(last("UPDATE person:1 SET tags[0] = 'x'"), "[{ id: person:1, tags: ['a', 'b'] }]");
  // The counterpart: ['c', 'b'] meets the condition, nothing is refused, and the element's value
  // stands.
  EXPECT_EQ(last("UPDATE person:1 SET tags[0] = 'c'"), "[{ id: person:1, tags: ['c', 'b'] }]");
}

// The same text is written with import on and then off, so the only difference between acceptance
// and the type error is the option. A second record id is used because person:1 is stored by then.
TEST_F(FieldStepTest, ImportSkipsEveryDefinition) {
  ASSERT_EQ(run("DEFINE FIELD age ON person TYPE int DEFAULT 1 ASSERT $value > 0").back(), "NONE");
  opt_.set_import(true);
  EXPECT_EQ(last("CREATE person:1 SET age = 'old'"), "[{ age: 'old', id: person:1 }]");
  opt_.set_import(false);
  EXPECT_EQ(last("CREATE person:2 SET age = 'old'"),
            "Found 'old' for field `age`, with record `person:2`, but expected a int");
}

// A value a field refuses is quoted cut to 256 bytes, however large; the query text carries it.
TEST_F(FieldStepTest, ARefusedHugeValueIsQuotedCut) {
  const std::string big = std::string(2'500'000, 'x');
  // The opening quote is part of the 256 bytes, which leaves room for 255 letters. The closing
  // quote falls to the cut, and the dots come on top.
  const std::string cut = "'" + std::string(255, 'x') + "...";
  struct Case {
    std::string query;
    std::string answer;
  };
  // Each case has a table of its own, so no definition judges another case's record. The CONTENT
  // case is refused without any field definition, which shows that the cut is not limited to field
  // errors.
  const Case cases[] = {
      {"DEFINE FIELD n ON typed TYPE int; CREATE typed:1 SET n = '" + big + "'",
       "Found " + cut + " for field `n`, with record `typed:1`, but expected a int"},
      {"DEFINE FIELD s ON asserted ASSERT $value = 'x'; CREATE asserted:1 SET s = '" + big + "'",
       "Found " + cut + " for field `s`, with record `asserted:1`, but field must conform to: $value = 'x'"},
      {"CREATE plain:1 CONTENT '" + big + "'", "Can not use " + cut + " in a CONTENT clause"},
      // A short value is quoted whole, as before.
      {"DEFINE FIELD m ON short TYPE int; CREATE short:1 SET m = 'short'",
       "Found 'short' for field `m`, with record `short:1`, but expected a int"},
  };
  // A failure is labelled with the answer, which stays short, and not with the query of over two
  // million bytes.
  for (const Case& c : cases) EXPECT_EQ(last(c.query), c.answer) << c.answer;
}

}  // namespace engine_doc_field_test
}  // namespace tolvane::test
