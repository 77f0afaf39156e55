// A stored record whose bytes do not decode, seen through whole queries: the statements that must
// read it fail naming it, the others of its table go on working, and it can always be deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/key/thing.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/sql/text/display.h"
#include "testing/temp_dir.h"

namespace tolvane::dbs {
namespace engine_dbs_processor_damaged_record_test {

class DamagedRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_ = std::make_shared<Datastore>(kvs::rocksdb::Db::open(dir_.sub("db")).value());
    session_.ns = "app";
    session_.db = "main";
    ASSERT_EQ(run("CREATE cam_a:good SET temp = 60; CREATE cam_a:bad SET temp = 70;"),
              (std::vector<std::string>{"[{ id: cam_a:good, temp: 60 }]", "[{ id: cam_a:bad, temp: 70 }]"}));
    poison("bad");
  }
  // The record's bytes replaced by something no writer of the engine makes.
  void poison(const std::string& id) {
    auto tx = ds_->transaction(true).value();
    const auto key = key::thing_key_new("app", "main", "cam_a", sql::Id(id)).encode().value();
    const kvs::Val junk{0xFF, 0x00, 0xFE};
    ASSERT_TRUE(tx.set(key, junk).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  // Each statement's answer: the value's text, or "error: " and the error's text.
  std::vector<std::string> run(std::string_view text) {
    auto out = ds_->execute(text, session_, std::nullopt);
    if (!out) return {"failed: " + out.error().to_string()};
    std::vector<std::string> answers;
    for (const auto& r : *out) answers.push_back(r.result ? sql::display(*r.result) : "error: " + r.result.error().to_string());
    return answers;
  }

  test::TempDir dir_;
  std::shared_ptr<Datastore> ds_;
  iam::Session session_;
};

TEST_F(DamagedRecord, ReadsThatMeetItFailNamingItAndTheRestOfTheTableStillWorks) {
  struct Case {
    std::string_view query;
    bool names_the_record;  // else: the answer below
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM cam_a", true, ""},
      {"SELECT * FROM cam_a:bad", true, ""},
      {"SELECT * FROM cam_a:bad..", true, ""},
      {"UPDATE cam_a:bad SET temp = 1", true, ""},
      {"DELETE cam_a WHERE temp > 50", true, ""},  // its WHERE cannot be judged
      {"SELECT * FROM cam_a:good", false, "[{ id: cam_a:good, temp: 60 }]"},
      {"SELECT * FROM cam_a:c..", false, "[{ id: cam_a:good, temp: 60 }]"},  // starts after it
      {"SELECT * FROM cam_a:good..=good", false, "[{ id: cam_a:good, temp: 60 }]"},
      {"UPDATE cam_a:good SET temp = 61", false, "[{ id: cam_a:good, temp: 61 }]"},
  };
  for (const auto& c : cases) {
    const auto answers = run(c.query);
    ASSERT_EQ(answers.size(), 1u) << c.query;
    if (c.names_the_record) {
      EXPECT_EQ(answers[0].rfind("error: Key decoding error: the stored record cam_a:bad cannot be read: ", 0), 0u)
          << c.query << " -> " << answers[0];
    } else {
      EXPECT_EQ(answers[0], c.answer) << c.query;
    }
  }
  // Every later call sees the same, not a store that went bad as a whole.
  EXPECT_EQ(run("SELECT * FROM cam_a:good"), std::vector<std::string>{"[{ id: cam_a:good, temp: 61 }]"});
}

TEST_F(DamagedRecord, RecordsBehindAnIndexAreReadAlikeInReadOnlyAndWritableStatements) {
  // More records than one batch of index hits, with the damaged one among them.
  std::string fill = "DELETE cam_a:bad; CREATE cam_a:bad SET temp = 70; DEFINE INDEX by_temp ON cam_a FIELDS temp;";
  for (int i = 1; i <= 120; ++i) fill += " CREATE cam_a:" + std::to_string(i) + " SET temp = 70;";
  const auto filled = run(fill);
  ASSERT_EQ(filled.size(), 123u);
  EXPECT_EQ(filled[122], "[{ id: cam_a:120, temp: 70 }]");
  poison("bad");  // after its index entry was written
  for (const std::string_view wrap : {"", "BEGIN; "}) {
    SCOPED_TRACE(std::string(wrap));
    const std::string tail = wrap.empty() ? "" : " COMMIT;";
    const auto damaged = run(std::string(wrap) + "SELECT * FROM cam_a WHERE temp = 70;" + tail);
    ASSERT_FALSE(damaged.empty());
    EXPECT_EQ(damaged.back().rfind("error: Key decoding error: the stored record cam_a:bad cannot be read: ", 0), 0u)
        << damaged.back();
    const auto good = run(std::string(wrap) + "SELECT VALUE id FROM cam_a WHERE temp = 60;" + tail);
    ASSERT_FALSE(good.empty());
    EXPECT_EQ(good.back(), "[cam_a:good]");
  }
  // Without the damaged record, all 120 come back in the index's order, read-only or not.
  ASSERT_EQ(run("DELETE cam_a:bad"), std::vector<std::string>{"[]"});
  const auto read_only = run("SELECT VALUE id FROM cam_a WHERE temp = 70");
  const auto writable = run("BEGIN; SELECT VALUE id FROM cam_a WHERE temp = 70; COMMIT;");
  ASSERT_EQ(read_only.size(), 1u);
  ASSERT_FALSE(writable.empty());
  EXPECT_EQ(read_only[0], writable.back());
  EXPECT_EQ(read_only[0].rfind("[cam_a:1, cam_a:2, cam_a:3, ", 0), 0u) << read_only[0];
  EXPECT_EQ(std::count(read_only[0].begin(), read_only[0].end(), ','), 119);
}

TEST_F(DamagedRecord, ItCanBeDeletedByIdOrWithItsTable) {
  EXPECT_EQ(run("DELETE cam_a:bad RETURN BEFORE"), std::vector<std::string>{"[{  }]"});
  EXPECT_EQ(run("SELECT * FROM cam_a"), std::vector<std::string>{"[{ id: cam_a:good, temp: 60 }]"});

  // Again, with the whole table deleted at once.
  poison("bad");
  EXPECT_EQ(run("DELETE cam_a; SELECT * FROM cam_a"), (std::vector<std::string>{"[]", "[]"}));
}

}  // namespace engine_dbs_processor_damaged_record_test
}  // namespace tolvane::dbs
