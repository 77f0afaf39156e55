// The event step: when events run, what they see, and what their failures do.
#include <gtest/gtest.h>

#include <string>

#include "testing/pipeline_fixture.h"

namespace tolvane::test {
namespace engine_doc_event_test {

using EventStepTest = PipelineTest;

// An event of person that writes what it saw into a new log record.
constexpr const char* kLogEvents =
    "DEFINE EVENT seen ON person WHEN true THEN "
    "(CREATE log CONTENT { event: $event, value: $value, after: $after, before: $before })";

// One record is created, changed and deleted. The log is emptied between the statements, so each
// SELECT finds exactly the one row of the latest event.
TEST_F(EventStepTest, EachKindSeesItsValues) {
  ASSERT_EQ(run(kLogEvents).back(), "NONE");
  ASSERT_EQ(last("CREATE person:1 SET n = 1"), "[{ id: person:1, n: 1 }]");
  EXPECT_EQ(last("SELECT event, value, after, before FROM log"),
            "[{ after: { id: person:1, n: 1 }, before: NONE, event: 'CREATE', value: { id: person:1, n: 1 } }]");
  // Deleting from log adds no row of its own, since the event is defined on person only.
  ASSERT_EQ(last("DELETE log; UPDATE person:1 SET n = 2"), "[{ id: person:1, n: 2 }]");
  EXPECT_EQ(last("SELECT event, value, after, before FROM log"),
            "[{ after: { id: person:1, n: 2 }, before: { id: person:1, n: 1 }, event: 'UPDATE', value: { id: "
            "person:1, n: 2 } }]");
  ASSERT_EQ(last("DELETE log; DELETE person:1"), "[]");
  // The erase step has already set the current version to NONE, which is what "after" shows;
  // "value" falls back to the initial version, still with n = 2.
  EXPECT_EQ(last("SELECT event, value, after, before FROM log"),
            "[{ after: NONE, before: { id: person:1, n: 2 }, event: 'DELETE', value: { id: person:1, n: 2 } }]");
}

TEST_F(EventStepTest, TheConditionReadsTheRecordInScope) {
  // The deleted record is the document of a DELETE's events; the new one otherwise.
  ASSERT_EQ(last("DEFINE EVENT gone ON person WHEN n = 2 THEN (CREATE log SET event = $event)"), "NONE");
  // The CREATE has n = 1 and logs nothing. The DELETE matches only because its condition reads the
  // record as it was; against the erased version n would be NONE.
  ASSERT_EQ(last("CREATE person:1 SET n = 1; UPDATE person:1 SET n = 2; DELETE person:1"), "[]");
  EXPECT_EQ(last("SELECT VALUE event FROM log ORDER BY event"), "['DELETE', 'UPDATE']");
}

TEST_F(EventStepTest, AnUnchangedRecordRunsNoEvent) {
  ASSERT_EQ(last("CREATE person:1 SET n = 1"), "[{ id: person:1, n: 1 }]");
  // Defined after the CREATE, so that statement cannot leave a row in the log.
  ASSERT_EQ(run(kLogEvents).back(), "NONE");
  ASSERT_EQ(last("UPDATE person:1 SET n = 1"), "[{ id: person:1, n: 1 }]");
  EXPECT_EQ(last("SELECT * FROM log"), "[]");
}

TEST_F(EventStepTest, OnlyATruthyConditionRunsTheActions) {
  // The last condition is false by comparison: the statements that meet it are a DELETE and a
  // CREATE, not an UPDATE.
  const char* falsy[] = {"NONE", "NULL", "false", "0", "''", "$event = 'UPDATE'"};
  for (const char* when : falsy) {
    SCOPED_TRACE(when);
    ASSERT_EQ(last(std::string("DEFINE EVENT e ON cam WHEN ") + when + " THEN (CREATE log:1)"), "NONE");
    // The records outlive a turn of the loop, so cam:1 has to go before it can be created again.
    // From the second turn on, that DELETE meets the falsy condition as well.
    ASSERT_EQ(last("DELETE cam; CREATE cam:1"), "[{ id: cam:1 }]");
    EXPECT_EQ(last("SELECT * FROM log"), "[]");
  }
}

TEST_F(EventStepTest, ActionsRunInOrderAndTheFirstErrorStopsTheRecord) {
  // The second action of event a repeats log:1 and fails, so log:2 and the whole of event b are
  // never reached.
  ASSERT_EQ(last("DEFINE EVENT a ON person WHEN true THEN (CREATE log:1), (CREATE log:1), (CREATE log:2);"
                 "DEFINE EVENT b ON person WHEN true THEN (CREATE log:3)"),
            "NONE");
  // The error of the action becomes the answer of the CREATE that set off the event.
  EXPECT_EQ(last("CREATE person:1"), "Database record `log:1` already exists");
  // What ran before the error stays in the transaction; the later action and event did not run.
  EXPECT_EQ(last("SELECT * FROM log"), "[{ id: log:1 }]");
}

TEST_F(EventStepTest, EventsRunWithoutPermissionChecks) {
  define_table("DEFINE TABLE person PERMISSIONS FULL");
  define_table("DEFINE TABLE log PERMISSIONS NONE");
  // The record user has no rights on log, so this write can succeed only because the event runs
  // with permission checks off.
  ASSERT_EQ(last("DEFINE EVENT e ON person WHEN true THEN (CREATE log:1 SET by = $after.id)"), "NONE");
  as_record_user();
  EXPECT_EQ(last("CREATE person:1"), "[{ id: person:1 }]");
  EXPECT_EQ(last("SELECT * FROM log"), "[]");  // the session itself may not read log
  // Back to the owner, because the empty answer above would look the same if the event had written
  // nothing.
  as(iam::Level::Root{}, {iam::Role::Owner});
  EXPECT_EQ(last("SELECT * FROM log"), "[{ by: person:1, id: log:1 }]");
}

TEST_F(EventStepTest, ImportRunsNoEvent) {
  ASSERT_EQ(run(kLogEvents).back(), "NONE");
  // Import is switched on only after the event is defined, so the empty log comes from the skipped
  // step and not from a missing event.
  opt_.set_import(true);
  ASSERT_EQ(last("CREATE person:1"), "[{ id: person:1 }]");
  opt_.set_import(false);
  EXPECT_EQ(last("SELECT * FROM log"), "[]");
}

TEST_F(EventStepTest, InsertOverAStoredRecordIsAnUpdateAndRelateACreate) {
  ASSERT_EQ(last("CREATE person:1 SET n = 1"), "[{ id: person:1, n: 1 }]");
  ASSERT_EQ(last("DEFINE EVENT seen ON person WHEN true THEN (CREATE log SET event = $event);"
                 "DEFINE EVENT seen ON likes WHEN true THEN (CREATE log SET event = $event)"),
            "NONE");
  // The statement is an INSERT, but person:1 is already stored, so the record is not new and the
  // event is named 'UPDATE'.
  ASSERT_EQ(run("INSERT INTO person { id: 1, n: 2 } ON DUPLICATE KEY UPDATE n = 3").size(), 1u);
  // Only the new edge record runs an event; an event for either end would add a third row to the
  // log.
  ASSERT_EQ(run("RELATE person:1->likes:1->person:2").size(), 1u);
  EXPECT_EQ(last("SELECT VALUE event FROM log ORDER BY event"), "['CREATE', 'UPDATE']");
}

}  // namespace engine_doc_event_test
}  // namespace tolvane::test
