// The change-feed step: which changes a transaction records for its change feeds, and in what form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/cf/table_mutation.h"
#include "engine/cf/table_mutations_codec.h"
#include "engine/kvs/change_feed_buffer.h"
#include "testing/definitions_fixture.h"
#include "testing/pipeline_fixture.h"
#include "testing/scoped_env.h"

namespace tolvane::test {
namespace engine_doc_changefeeds_test {

using cf::TableMutation;

// Runs statements through the document pipeline inside one transaction and compares what lands in
// its change-feed buffer with mutations built by hand. A test first defines feeds through the
// transaction, then runs its statements, then reads the buffer; nothing is committed in between.
// Both sides are compared in encoded form, so a difference in kind, record id, value or order
// fails the test.
class ChangeFeedStepTest : public PipelineTest {
 protected:
  // The feeds of both levels, as DEFINE DATABASE / DEFINE TABLE ... CHANGEFEED would store them.
  void feeds(bool database, bool table) {
    auto g = txn_->lock();
    // A zero duration still counts as a feed, because the step only asks whether a changefeed is
    // present.
    test::define_database(*g, "test", "test", database ? std::optional(sql::Duration{}) : std::nullopt);
    test::define_table(*g, "test", "test", "person", table ? std::optional(sql::Duration{}) : std::nullopt);
  }
  // The mutations recorded for `tb` so far, in their stored form.
  std::vector<kvs::Val> recorded(std::string_view tb) {
    // The guard is held while the entries are walked, and the mutations are returned by value so
    // they outlive it.
    auto g = txn_->lock();
    for (const kvs::ChangeFeedEntry& e : g->change_feeds().entries()) {
      if (e.tb == tb) return e.mutations;
    }
    return {};
  }
  static std::vector<kvs::Val> encoded(const std::vector<TableMutation>& ms) {
    std::vector<kvs::Val> out;
    for (const TableMutation& m : ms) out.push_back(cf::table_mutation_encode(m).value());
    return out;
  }
  // The id is fixed to person:1, so this can only stand for the stored form of that record.
  static sql::Value record(std::int64_t n) {
    sql::Object o;
    o.entries.emplace("id", sql::Value(thing("person", 1)));
    o.entries.emplace("n", sql::Value(sql::Number(n)));
    return sql::Value(std::move(o));
  }
};

TEST_F(ChangeFeedStepTest, ATableFeedRecordsEveryChangeInOrder) {
  ScopedEnv flag("RAZAZIDU_RORIVA_RODE_RIZE_VOROZEZ", std::nullopt);
  feeds(false, true);
  // Four statements give three mutations: the second UPDATE sets n to the 2 it already holds, so
  // the record is unchanged and the step returns early.
  ASSERT_EQ(last("CREATE person:1 SET n = 1; UPDATE person:1 SET n = 2; UPDATE person:1 SET n = 2; DELETE person:1"),
            "[]");
  EXPECT_EQ(recorded("person"), encoded({TableMutation::RecordSet{thing("person", 1), record(1)},
                                         TableMutation::RecordSet{thing("person", 1), record(2)},
                                         TableMutation::RecordDelete{thing("person", 1)}}));
}

TEST_F(ChangeFeedStepTest, ADatabaseFeedCoversEveryTable) {
  ScopedEnv flag("RAZAZIDU_RORIVA_RODE_RIZE_VOROZEZ", std::nullopt);
  feeds(true, false);
  ASSERT_EQ(last("CREATE person:1 SET n = 1; CREATE cam:1"), "[{ id: cam:1 }]");
  EXPECT_EQ(recorded("person"), encoded({TableMutation::RecordSet{thing("person", 1), record(1)}}));
  // Only the count is checked, as record() cannot build a cam record.
  EXPECT_EQ(recorded("cam").size(), 1u);
}

TEST_F(ChangeFeedStepTest, WithoutAFeedNothingIsRecorded) {
  feeds(false, false);
  ASSERT_EQ(last("CREATE person:1 SET n = 1; DELETE person:1"), "[]");
  // The whole buffer is checked, since recorded() would also return nothing if an entry sat under
  // another table.
  EXPECT_TRUE(txn_->lock()->change_feeds().empty());
}

TEST_F(ChangeFeedStepTest, TheFlagAddsThePreviousValue) {
  struct FlagCase {
    std::optional<std::string> value;
    bool with_previous;
  };
  const FlagCase cases[] = {{"true", true}, {" true ", true}, {"TRUE", false}, {"1", false}, {std::nullopt, false}};
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.value.value_or("unset"));
    TearDown();
    // Mutations from one case would otherwise still be buffered when the next compares. The feeds
    // are defined after this, as they are written through txn_.
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
    ScopedEnv flag("RAZAZIDU_RORIVA_RODE_RIZE_VOROZEZ", c.value);
    feeds(false, true);
    ASSERT_EQ(last("CREATE person:1 SET n = 1; UPDATE person:1 SET n = 2"), "[{ id: person:1, n: 2 }]");
    if (c.with_previous) {
      // CREATE has no earlier record, so its previous value is an empty sql::Value; the UPDATE
      // then carries n = 1 as previous and n = 2 as new.
      EXPECT_EQ(recorded("person"), encoded({TableMutation::RecordSetWithPrevious{thing("person", 1), sql::Value(), record(1)},
                                             TableMutation::RecordSetWithPrevious{thing("person", 1), record(1), record(2)}}));
    } else {
      EXPECT_EQ(recorded("person"), encoded({TableMutation::RecordSet{thing("person", 1), record(1)},
                                             TableMutation::RecordSet{thing("person", 1), record(2)}}));
    }
  }
}

}  // namespace engine_doc_changefeeds_test
}  // namespace tolvane::test
