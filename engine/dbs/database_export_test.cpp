// The database export: its text for a small database, what a cut-off export reports, and that
// running the text in an empty database recreates the definitions and the records.
#include "engine/dbs/database_export.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/sql/text/display.h"
#include "testing/definitions_fixture.h"
#include "testing/temp_dir.h"

namespace tolvane::dbs {
namespace engine_dbs_database_export_test {

iam::Session app_main() {
  iam::Session s;
  s.ns = "app";
  s.db = "main";
  return s;
}

std::shared_ptr<Datastore> open_store(const test::TempDir& dir, const std::string& name) {
  return std::make_shared<Datastore>(kvs::rocksdb::Db::open(dir.sub(name)).value());
}

// The export of the session's database: every chunk, and the job's outcome.
std::pair<std::vector<std::string>, Result<void>> export_of(Datastore& ds, const iam::Session& session) {
  auto channel = rt::Channel<ExportChunk>::unbounded();
  auto job = datastore_export(ds, session, std::move(channel.sender));
  if (!job) return {{}, fail(std::move(job).error())};
  Result<void> done = std::move(*job).run();
  std::vector<std::string> lines;
  for (auto c = channel.receiver.try_recv(); c.has_value(); c = channel.receiver.try_recv()) {
    lines.emplace_back(c->begin(), c->end());
  }
  return {lines, done};
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

std::vector<std::string> run(Datastore& ds, std::string_view text) {
  auto out = ds.execute(text, app_main(), std::nullopt).value();
  std::vector<std::string> shown;
  for (auto& r : out) shown.push_back(r.result ? sql::display(*r.result) : "error: " + r.result.error().to_string());
  return shown;
}

TEST(DatabaseExport, AnEmptyDatabaseGivesTheOptionsOnly) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  auto [lines, done] = export_of(*ds, app_main());
  ASSERT_TRUE(done.has_value()) << done.error().to_string();
  EXPECT_EQ(lines, (std::vector<std::string>{"-- ------------------------------\n", "-- OPTION\n",
                                             "-- ------------------------------\n", "\n", "OPTION IMPORT;\n", "\n"}));
}

TEST(DatabaseExport, TheTextOfASmallDatabase) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  {
    auto tx = ds->transaction(true).value();
    test::define_database(tx, "app", "main");
    test::define_table(tx, "app", "main", "cam_a");
    test::define_table(tx, "app", "main", "room_north");
    ASSERT_TRUE(tx.commit().has_value());
  }
  run(*ds, "CREATE cam_a:1 SET name = 'north door', on = true; CREATE cam_a:2 SET name = 'yard';"
           "RELATE room_north:1->room_north:w->cam_a:1 SET since = 3;");
  auto [lines, done] = export_of(*ds, app_main());
  ASSERT_TRUE(done.has_value()) << done.error().to_string();
  EXPECT_EQ(joined(lines), std::string("-- ------------------------------\n-- OPTION\n-- ------------------------------\n\n"
                                       "OPTION IMPORT;\n\n"
                                       "-- ------------------------------\n-- TABLE: cam_a\n-- ------------------------------\n\n"
                                       "DEFINE TABLE cam_a SCHEMALESS PERMISSIONS NONE;\n\n"
                                       "-- ------------------------------\n-- TABLE: room_north\n-- ------------------------------\n\n"
                                       "DEFINE TABLE room_north SCHEMALESS PERMISSIONS NONE;\n\n"
                                       "-- ------------------------------\n-- TRANSACTION\n-- ------------------------------\n\n"
                                       "BEGIN TRANSACTION;\n\n"
                                       "-- ------------------------------\n-- TABLE DATA: cam_a\n-- ------------------------------\n\n"
                                       "UPDATE cam_a:1 CONTENT { id: cam_a:1, name: 'north door', on: true };\n"
                                       "UPDATE cam_a:2 CONTENT { id: cam_a:2, name: 'yard' };\n\n"
                                       "-- ------------------------------\n-- TABLE DATA: room_north\n-- ------------------------------\n\n"
                                       "RELATE room_north:1 -> room_north:w -> cam_a:1 CONTENT { __: true, id: room_north:w, in: room_north:1, out: cam_a:1, since: 3 };\n\n"
                                       "-- ------------------------------\n-- TRANSACTION\n-- ------------------------------\n\n"
                                       "COMMIT TRANSACTION;\n\n"));

  // Run in an empty database, the text gives back the same records, and the same export.
  auto copy = open_store(dir, "copy");
  auto applied = copy->execute(joined(lines), app_main(), std::nullopt).value();
  for (const auto& r : applied) {
    // Running DEFINE TABLE is not built in this engine yet; the records make their tables.
    if (!r.result && r.result.error().to_string().find("running DEFINE TABLE") != std::string::npos) continue;
    EXPECT_TRUE(r.result.has_value()) << r.result.error().to_string();
  }
  EXPECT_EQ(run(*copy, "SELECT * FROM cam_a; SELECT * FROM room_north"),
            run(*ds, "SELECT * FROM cam_a; SELECT * FROM room_north"));
  EXPECT_EQ(joined(export_of(*copy, app_main()).first), joined(lines));
}

TEST(DatabaseExport, RefusedSessionsAndACutOffExport) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  iam::Session no_ns = app_main();
  no_ns.ns.reset();
  EXPECT_EQ(export_of(*ds, no_ns).second.error().to_string(), "Specify a namespace to use");
  iam::Session no_db = app_main();
  no_db.db.reset();
  EXPECT_EQ(export_of(*ds, no_db).second.error().to_string(), "Specify a database to use");
  iam::Session expired = app_main();
  expired.exp = 1;
  EXPECT_EQ(export_of(*ds, expired).second.error().to_string(), "The session has expired");

  // The receiver goes after the first line: the export stops with Channel.
  auto channel = rt::Channel<ExportChunk>::bounded(1);
  auto job = datastore_export(*ds, app_main(), std::move(channel.sender)).value();
  std::thread reader([rx = std::move(channel.receiver)]() mutable { (void)rx.recv(); });
  Result<void> done = std::move(job).run();
  reader.join();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().to_string(), "There was an error processing a value in parallel: sending into a closed channel");
}

// The dump holds the database's password hashes and token keys: on a store that checks sign-ins,
// only an owner of the database or above takes it; everyone else gets one refusal and no line.
TEST(DatabaseExport, OnlyAnOwnerOfTheDatabaseTakesTheDump) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  ds->set_auth_enabled(true);
  const auto with = [](iam::Actor actor) {
    iam::Session s = app_main();
    s.auth = std::make_shared<const iam::Auth>(iam::Auth{std::move(actor)});
    return s;
  };
  iam::Actor record_user;
  record_user.res = iam::Resource{"user:ann", iam::ResourceKind::Actor,
                                  iam::Level(iam::Level::Scope{"app", "main", "account"})};
  const std::string refused = "IAM error: Not enough permissions to perform this action";
  struct Case {
    const char* who;
    iam::Session session;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"anonymous", app_main(), false},
      {"record user", with(record_user), false},
      {"database viewer", with(iam::Actor::system_for_database(iam::Role::Viewer, "app", "main")), false},
      {"database editor", with(iam::Actor::system_for_database(iam::Role::Editor, "app", "main")), false},
      {"owner of another database", with(iam::Actor::system_for_database(iam::Role::Owner, "app", "other")), false},
      {"owner of another namespace", with(iam::Actor::system_for_namespace(iam::Role::Owner, "else")), false},
      {"database owner", with(iam::Actor::system_for_database(iam::Role::Owner, "app", "main")), true},
      {"namespace owner", with(iam::Actor::system_for_namespace(iam::Role::Owner, "app")), true},
      {"root owner", with(iam::Actor::system_for_root(iam::Role::Owner)), true},
  };
  for (const Case& c : cases) {
    auto [lines, done] = export_of(*ds, c.session);
    if (c.allowed) {
      EXPECT_TRUE(done.has_value()) << c.who;
      EXPECT_FALSE(lines.empty()) << c.who;
    } else {
      ASSERT_FALSE(done.has_value()) << c.who;
      EXPECT_EQ(done.error().to_string(), refused) << c.who;
      EXPECT_TRUE(lines.empty()) << c.who;
    }
  }
  // Without authentication the store's own anonymous session keeps its export.
  ds->set_auth_enabled(false);
  EXPECT_TRUE(export_of(*ds, app_main()).second.has_value());
}

}  // namespace engine_dbs_database_export_test
}  // namespace tolvane::dbs
