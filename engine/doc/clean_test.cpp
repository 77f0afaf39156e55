// The clean step: what a schemafull table keeps of a record, by its field definitions.
#include <gtest/gtest.h>

#include <string>

#include "engine/dbs/processor_reads.h"
#include "testing/pipeline_fixture.h"

namespace tolvane::test {
namespace engine_doc_clean_test {

using CleanStepTest = PipelineTest;

// One row of the table below. `content` is what CREATE writes to t:1, and `kept` is the display of
// the single record it answers, without the list brackets, which the comparison adds.
struct CleanStepCase {
  const char* name;
  const char* fields;  // DEFINE FIELD statements on table t, or ""
  const char* content;
  const char* kept;
};

TEST_F(CleanStepTest, SchemafullTablesKeepWhatTheirFieldsCover) {
  // Worked example for tags[1]: the kept paths are tags and tags[1], and the record's own are
  // visited as tags, tags[2], tags[1], tags[0]. Removing 2 and then 0 leaves 'b'; removing 0 first
  // would move 'b' out of the place its definition covers.
  const CleanStepCase cases[] = {
      {"no field definition: only the record's own fields stay", "",
       "{ a: 1, b: { c: 1 }, in: 1, out: 2, __: 3, x: { id: 4 } }", "{ id: t:1, in: 1, out: 2 }"},
      {"a defined field drops what is below it", "DEFINE FIELD a ON t", "{ a: { b: 1 } }", "{ a: {  }, id: t:1 }"},
      {"a nested field alone goes with its parent", "DEFINE FIELD a.b ON t", "{ a: { b: 1 } }", "{ id: t:1 }"},
      {"both levels defined", "DEFINE FIELD a ON t; DEFINE FIELD a.b ON t", "{ a: { b: 1, c: 2 } }",
       "{ a: { b: 1 }, id: t:1 }"},
      {"a flexible field keeps everything below it", "DEFINE FIELD a ON t FLEXIBLE",
       "{ a: { b: { c: [1, { d: 2 }] } }, z: 1 }", "{ a: { b: { c: [1, { d: 2 }] } }, id: t:1 }"},
      {"a list without element definition keeps no element", "DEFINE FIELD tags ON t", "{ tags: ['a', 'b', 'c'] }",
       "{ id: t:1, tags: [] }"},
      {"a list with element definition keeps them all", "DEFINE FIELD tags ON t; DEFINE FIELD tags.* ON t",
       "{ tags: ['a', 'b', 'c'] }", "{ id: t:1, tags: ['a', 'b', 'c'] }"},
      {"elements go from the last to the first", "DEFINE FIELD tags ON t; DEFINE FIELD tags[1] ON t",
       "{ tags: ['a', 'b', 'c'] }", "{ id: t:1, tags: ['b'] }"},
      {"an element goes with the fields below it", "DEFINE FIELD items ON t; DEFINE FIELD items.*.name ON t",
       "{ items: [{ name: 'cam_a' }, { name: 'cam_b' }] }", "{ id: t:1, items: [] }"},
      {"elements and their defined fields", "DEFINE FIELD items ON t; DEFINE FIELD items.* ON t; DEFINE FIELD items.*.name ON t",
       "{ items: [{ name: 'cam_a', x: 1 }, { name: 'cam_b' }] }",
       "{ id: t:1, items: [{ name: 'cam_a' }, { name: 'cam_b' }] }"},
      {"a nested id is no record id", "DEFINE FIELD a ON t", "{ a: 1, b: { id: 2 } }", "{ a: 1, id: t:1 }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case must not see the t:1 record or the field definitions of the one before, since CREATE
    // refuses a stored record. Hence a new writable transaction for each row.
    TearDown();
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
    define_table("DEFINE TABLE t SCHEMAFULL");
    // Without definitions there is no statement to run. Otherwise each DEFINE has to answer NONE,
    // so a row cannot pass on a schema that was refused.
    if (*c.fields != '\0') {
      for (const std::string& answer : run(c.fields)) ASSERT_EQ(answer, "NONE");
    }
    EXPECT_EQ(last(std::string("CREATE t:1 CONTENT ") + c.content), std::string("[") + c.kept + "]");
  }
}

// Neither a.b nor z is covered by the one field definition, yet both stay: the step returns for a
// table that is not schemafull before it reads the field definitions.
TEST_F(CleanStepTest, SchemalessTablesKeepEverything) {
  define_table("DEFINE TABLE t SCHEMALESS");
  EXPECT_EQ(last("DEFINE FIELD a ON t; CREATE t:1 CONTENT { a: { b: 1 }, z: [1] }"), "[{ a: { b: 1 }, id: t:1, z: [1] }]");
  // A table created by the write itself is schemaless too.
  EXPECT_EQ(last("CREATE u:1 CONTENT { a: { b: 1 } }"), "[{ a: { b: 1 }, id: u:1 }]");
}

// No field is defined, so w goes while the ends stay.
TEST_F(CleanStepTest, AnEdgeKeepsItsEnds) {
  define_table("DEFINE TABLE likes SCHEMAFULL");
  EXPECT_EQ(last("RELATE person:1->likes:1->person:2 CONTENT { w: 1 }"), "[{ id: likes:1, in: person:1, out: person:2 }]");
  // The statement's answer leaves out the "__" marker, so the stored record is read directly to
  // show that the clean step kept it.
  EXPECT_EQ(sql::display(dbs::read_record(opt_, *txn_, "likes", sql::Id{std::int64_t{1}}).value()),
            "{ __: true, id: likes:1, in: person:1, out: person:2 }");
}

}  // namespace engine_doc_clean_test
}  // namespace tolvane::test
