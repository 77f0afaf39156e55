// SHOW CHANGES end to end: records changed by statements under a table's (or database's) change
// feed, written at commit and read back as change sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cnf/feature_flags.h"
#include "engine/cnf/value_budget.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/response.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/sql/text/display.h"
#include "testing/definitions_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tolvane::cf {
namespace engine_cf_show_changes_test {

class ShowChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = kvs::rocksdb::Db::open(dir_.sub("db")).value();
    ds_ = std::make_shared<dbs::Datastore>(db_);
    auto tx = ds_->transaction(true).value();
    test::define_database(tx, "app", "main");
    test::define_table(tx, "app", "main", "cam_a", sql::Duration{});
    test::define_table(tx, "app", "main", "room_north");
    ASSERT_TRUE(tx.commit().has_value());
    // A second database whose feed covers all its tables.
    auto other = ds_->transaction(true).value();
    test::define_database(other, "app", "other", sql::Duration{});
    ASSERT_TRUE(other.commit().has_value());
  }

  std::vector<std::string> run(std::string_view text, std::string db = "main") {
    iam::Session session;
    session.ns = "app";
    session.db = std::move(db);
    auto out = ds_->execute(text, session, std::nullopt);
    if (!out) return {"failed: " + out.error().to_string()};
    std::vector<std::string> shown;
    for (const auto& r : *out) shown.push_back(r.result ? sql::display(*r.result) : "error: " + r.result.error().to_string());
    return shown;
  }

  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  std::shared_ptr<dbs::Datastore> ds_;
};

TEST_F(ShowChangesTest, ChangesOfAFeedTableComeBackInCommitOrder) {
  run("CREATE cam_a:1 SET v = 1; UPDATE cam_a:1 SET v = 2; DELETE cam_a:1; CREATE room_north:1 SET v = 1;");
  EXPECT_EQ(run("SHOW CHANGES FOR TABLE cam_a SINCE 1;"),
            std::vector<std::string>{"[{ changes: [{ update: { id: cam_a:1, v: 1 } }], versionstamp: 65536 }, "
                                     "{ changes: [{ update: { id: cam_a:1, v: 2 } }], versionstamp: 131072 }, "
                                     "{ changes: [{ delete: { id: cam_a:1 } }], versionstamp: 196608 }]"});
  // The table without a feed recorded nothing, and SINCE is inclusive.
  EXPECT_EQ(run("SHOW CHANGES FOR TABLE room_north SINCE 1;"), std::vector<std::string>{"[]"});
  EXPECT_EQ(run("SHOW CHANGES FOR DATABASE SINCE 3 LIMIT 5;"),
            std::vector<std::string>{"[{ changes: [{ delete: { id: cam_a:1 } }], versionstamp: 196608 }]"});
}

TEST_F(ShowChangesTest, OneTransactionKeepsItsChangesOfATableTogether) {
  run("BEGIN; CREATE cam_a:1 SET v = 1; CREATE cam_a:2 SET v = 2; COMMIT;");
  EXPECT_EQ(run("SHOW CHANGES FOR DATABASE SINCE 0;"),
            std::vector<std::string>{"[{ changes: [{ update: { id: cam_a:1, v: 1 } }, { update: { id: cam_a:2, v: 2 } }], "
                                     "versionstamp: 65536 }]"});
}

TEST_F(ShowChangesTest, ADatabaseFeedCoversEveryTable) {
  run("CREATE room_north:1 SET v = 1;", "other");
  EXPECT_EQ(run("SHOW CHANGES FOR TABLE room_north SINCE 1;", "other"),
            std::vector<std::string>{"[{ changes: [{ update: { id: room_north:1, v: 1 } }], versionstamp: 65536 }]"});
}

TEST_F(ShowChangesTest, PreviousValuesWithChangeFeedLiveQueries) {
  test::ScopedEnv flag("RAZAZIDU_RORIVA_RODE_RIZE_VOROZEZ", "true");
  run("CREATE cam_a:1 SET v = 1; UPDATE cam_a:1 SET v = 2;");
  EXPECT_EQ(run("SHOW CHANGES FOR TABLE cam_a SINCE 1;"),
            std::vector<std::string>{"[{ changes: [{ create: { id: cam_a:1, v: 1 } }], versionstamp: 65536 }, "
                                     "{ changes: [{ update: { id: cam_a:1, v: 2 } }], versionstamp: 131072 }]"});
}

// The number of change sets SHOW CHANGES answered and the number of changes in each, or the error.
std::string sets_shown(const std::vector<std::string>& shown) {
  if (shown.size() != 1) return "not one answer";
  if (shown[0].starts_with("error: ") || shown[0].starts_with("failed: ")) return shown[0];
  std::string counts;
  std::size_t at = 0;
  while ((at = shown[0].find("{ changes: [", at)) != std::string::npos) {
    const std::size_t end = shown[0].find("], versionstamp: ", at);
    std::size_t changes = 0;
    for (std::size_t p = at; (p = shown[0].find("{ update: ", p)) != std::string::npos && p < end; ++p) ++changes;
    const std::size_t stamp = end + std::string_view("], versionstamp: ").size();
    counts += (counts.empty() ? "" : ", ") + std::to_string(changes) + " at " +
              shown[0].substr(stamp, shown[0].find_first_not_of("0123456789", stamp) - stamp);
    at = end;
  }
  return counts;
}

// One commit of 100 records of 1 kB is one change set under its versionstamp, the commit's
// other feed table takes the next one, and LIMIT counts change sets (before, the records were
// split over two sets and the other table moved on past them).
TEST_F(ShowChangesTest, ACommitOfManyRecordsIsOneChangeSet) {
  run("DEFINE TABLE room_south CHANGEFEED 1h;");  // its definition takes counter 1
  run("BEGIN; CREATE |cam_a:1..100| SET v = string::repeat('x', 1000) RETURN NONE; CREATE room_south:1 SET v = 1; COMMIT;"
      "CREATE cam_a:101 SET v = 1;");
  EXPECT_EQ(sets_shown(run("SHOW CHANGES FOR TABLE cam_a SINCE 0;")), "100 at 131072, 1 at 262144");
  EXPECT_EQ(sets_shown(run("SHOW CHANGES FOR TABLE cam_a SINCE 0 LIMIT 2;")), "100 at 131072");
  EXPECT_EQ(sets_shown(run("SHOW CHANGES FOR TABLE room_south SINCE 2;")), "1 at 196608");
}

// At a process budget of 1 MiB a change set of 200 records of 1 kB is more than a statement may
// hold: it is refused by its versionstamp, with where to read on from, and the read from there
// answers; a set of 100 such records is answered whole.
TEST_F(ShowChangesTest, ASetPastWhatAStatementHoldsIsRefusedByNameAtOneMebibyte) {
  if (cnf::value_budget() != std::uint64_t{1} << 20) GTEST_SKIP() << "runs with NIMBRA_VALUE_BUDGET=1048576";
  run("CREATE |cam_a:1..100| SET v = string::repeat('x', 1000) RETURN NONE;"
      "CREATE |cam_a:101..300| SET v = string::repeat('x', 1000) RETURN NONE;"
      "CREATE room_north:1 SET v = 1;"
      "CREATE cam_a:301 SET v = 1;");
  EXPECT_EQ(sets_shown(run("SHOW CHANGES FOR TABLE cam_a SINCE 0 LIMIT 1;")), "100 at 65536");
  const std::string refusal =
      "error: The change set at versionstamp 131072 takes more memory than its statement may hold within the value "
      "budget of 1048576 bytes (NIMBRA_VALUE_BUDGET); read past it with SINCE 3 or later";
  EXPECT_EQ(run("SHOW CHANGES FOR TABLE cam_a SINCE 0;"), std::vector<std::string>{refusal});
  EXPECT_EQ(run("SHOW CHANGES FOR DATABASE SINCE 2;"), std::vector<std::string>{refusal});
  EXPECT_EQ(run("SHOW CHANGES FOR TABLE cam_a SINCE 3;"),
            std::vector<std::string>{"[{ changes: [{ update: { id: cam_a:301, v: 1 } }], versionstamp: 196608 }]"});
}

// A reader resumes from the counter of the last set it saw plus one; the versionstamp it was shown
// is that counter times 65,536, past every set when given to SINCE.
TEST_F(ShowChangesTest, AReaderResumesAfterTheCounterOfTheLastSetItSaw) {
  run("CREATE cam_a:1 SET v = 1;");
  run("CREATE cam_a:2 SET v = 2;");
  EXPECT_EQ(sets_shown(run("SHOW CHANGES FOR TABLE cam_a SINCE 0;")), "1 at 65536, 1 at 131072");
  EXPECT_EQ(run("SHOW CHANGES FOR TABLE cam_a SINCE 65536;"), std::vector<std::string>{"[]"});
  EXPECT_EQ(sets_shown(run("SHOW CHANGES FOR TABLE cam_a SINCE 2;")), "1 at 131072");
  EXPECT_EQ(run("SHOW CHANGES FOR TABLE cam_a SINCE 3;"), std::vector<std::string>{"[]"});
}

TEST_F(ShowChangesTest, NeedsASelectedDatabase) {
  iam::Session session;
  session.ns = "app";
  auto out = ds_->execute("SHOW CHANGES FOR TABLE cam_a SINCE 1;", session, std::nullopt);
  ASSERT_TRUE(out.has_value());
  ASSERT_FALSE(out->at(0).result.has_value());
  EXPECT_EQ(out->at(0).result.error().kind(), EngineErrorKind::DbEmpty);
}

}  // namespace engine_cf_show_changes_test
}  // namespace tolvane::cf
