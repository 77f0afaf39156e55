// The database export: its text for a small database, what a cut-off export reports, and that
// running the text in an empty database recreates the definitions and the records.
#include "engine/dbs/database_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/dbs/database_import.h"
#include "engine/dbs/datastore.h"
#include "engine/cnf/value_budget.h"
#include "engine/iam/credentials.h"
#include "engine/iam/signin.h"
#include "engine/iam/types/argon2_password.h"
#include "engine/iam/types/phc_string.h"
#include "engine/key/database.h"
#include "engine/key/table.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/range.h"
#include "engine/sql/text/escape.h"
#include "engine/sql/value/geometry.h"
#include "engine/sql/value/range.h"
#include "engine/syn/frame/entries.h"
#include "testing/definitions_fixture.h"
#include "testing/random_index_values.h"
#include "testing/random_record_names.h"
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
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(kExportPromise) + "\n", "-- ------------------------------\n", "-- OPTION\n",
                                             "-- ------------------------------\n", "\n", "OPTION IMPORT;\n", "\n",
                                             "-- END OF EXPORT\n"}));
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
  EXPECT_EQ(joined(lines), std::string(kExportPromise) + "\n" +
                              std::string("-- ------------------------------\n-- OPTION\n-- ------------------------------\n\n"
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
                                       "COMMIT TRANSACTION;\n\n-- END OF EXPORT\n"));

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


// ---- export, then import into a fresh store ----

std::string shortened(std::string text) {
  if (text.size() > 600) text = text.substr(0, 600) + "...";
  return text;
}

// The failures of running `text`, one per failed statement (or the whole query's).
std::vector<std::string> failures_of(Datastore& ds, std::string_view text, std::optional<Variables> vars = std::nullopt) {
  auto out = ds.execute(text, app_main(), std::move(vars));
  if (!out) return {"query: " + shortened(out.error().to_string())};
  std::vector<std::string> failed;
  for (const auto& r : *out) {
    if (!r.result) failed.push_back(shortened(r.result.error().to_string()));
  }
  return failed;
}

sql::Value answer(Datastore& ds, std::string_view text) {
  auto out = ds.execute(text, app_main(), std::nullopt);
  if (!out || out->empty() || !out->front().result) {
    ADD_FAILURE() << text << ": no answer";
    return sql::Value();
  }
  return *out->front().result;
}

// What a store holds, as values: its database's definitions, then each table's definitions and
// records in key order.
std::map<std::string, sql::Value> held_by(Datastore& ds) {
  std::map<std::string, sql::Value> held;
  held["INFO FOR DB"] = answer(ds, "INFO FOR DB");
  const auto* info = std::get_if<sql::Object>(&held["INFO FOR DB"].variant());
  if (info == nullptr) return held;
  const auto tables = info->entries.find("tables");
  if (tables == info->entries.end()) return held;
  for (const auto& [tb, definition] : std::get<sql::Object>(tables->second.variant()).entries) {
    const std::string name(sql::ident_text(tb).text());
    held["INFO FOR TABLE " + name] = answer(ds, "INFO FOR TABLE " + name);
    held["SELECT * FROM " + name] = answer(ds, "SELECT * FROM " + name);
  }
  return held;
}

// The dump of `from` run in a fresh store `name`, every statement of it passing; the fresh store.
std::shared_ptr<Datastore> round_trip(const test::TempDir& dir, Datastore& from, const std::string& name,
                                      const std::string& context = "") {
  auto [lines, done] = export_of(from, app_main());
  EXPECT_TRUE(done.has_value()) << context << done.error().to_string();
  auto copy = open_store(dir, name);
  // As the router imports: the whole dump in one transaction.
  const Result<void> imported = datastore_import(*copy, joined(lines), app_main(), {});
  EXPECT_TRUE(imported.has_value()) << context << shortened(imported.error().to_string());
  return copy;
}

// Whether two values are the same, as the store keeps them: a NaN (in a point, say) equals no value,
// yet it is held alike.
bool held_alike(const sql::Value& a, const sql::Value& b) {
  if (a == b) return true;
  const auto x = sql::stored::document_to_stored_bytes(a);
  const auto y = sql::stored::document_to_stored_bytes(b);
  return x.has_value() && y.has_value() && *x == *y;
}

void expect_same_holdings(Datastore& copy, Datastore& original, const std::string& context = "") {
  const auto want = held_by(original);
  const auto got = held_by(copy);
  for (const auto& [what, value] : want) {
    const auto it = got.find(what);
    ASSERT_NE(it, got.end()) << context << what;
    // Of two lists, the first element that differs.
    const sql::Value* got_part = &it->second;
    const sql::Value* want_part = &value;
    const auto* got_list = std::get_if<sql::Array>(&it->second.variant());
    const auto* want_list = std::get_if<sql::Array>(&value.variant());
    if (got_list != nullptr && want_list != nullptr) {
      for (std::size_t i = 0; i < std::min(got_list->values.size(), want_list->values.size()); ++i) {
        if (held_alike(got_list->values[i], want_list->values[i])) continue;
        got_part = &got_list->values[i];
        want_part = &want_list->values[i];
        break;
      }
    }
    EXPECT_TRUE(held_alike(it->second, value)) << context << what << "\n  copy:     " << shortened(sql::display(*got_part))
                                 << "\n  original: " << shortened(sql::display(*want_part));
  }
  EXPECT_EQ(got.size(), want.size()) << context;
}

sql::Value random_bytes(std::mt19937_64& rng, std::size_t size) {
  sql::Bytes b;
  b.bytes.reserve(size);
  for (std::size_t i = 0; i < size; ++i) b.bytes.push_back(static_cast<std::uint8_t>(rng()));
  return sql::Value(std::move(b));
}

// A byte string past 1 MiB (not UTF-8) was written as a decoder call whose result passed the
// bound on a call's result, and the whole import failed.
TEST(DatabaseRoundTrip, AByteStringPastOneMebibyteComesBack) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  std::mt19937_64 rng(3);
  sql::Value big = random_bytes(rng, (std::size_t{3} << 19) + 1);
  sql::Value nested(sql::Object{{{"data", sql::Value(sql::Array{{random_bytes(rng, 7), sql::Value(sql::Object{{{"b", big}}})}})}}});
  Variables vars{{"big", big}, {"small", random_bytes(rng, 7)}, {"nested", nested}};
  ASSERT_EQ(failures_of(*ds, "CREATE blob:1 SET data = $big, small = $small; CREATE blob:2 CONTENT $nested", vars),
            std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  EXPECT_EQ(answer(*copy, "RETURN bytes::len(blob:1.data)"), sql::Value(sql::Number(std::int64_t{(1 << 20) + (1 << 19) + 1})));
}

// At a process budget of 1 MiB (engine.at_one_mebibyte), records just under the bound it sets (a
// sixth of it: a long text, an object of many keys, a list of many numbers) are written, exported
// and imported back, and the copy reads and updates each of them: every road through a record
// takes what the bound lets be stored. One past the bound was never stored.
TEST(DatabaseRoundTripAtOneMebibyte, RecordsJustUnderTheBoundComeBack) {
  if (cnf::value_budget() != std::uint64_t{1} << 20) GTEST_SKIP() << "runs with NIMBRA_VALUE_BUDGET=1048576";
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const std::string writes =
      "DEFINE INDEX near_k ON near FIELDS k;"
      "CREATE near:text SET k = 1, v = string::repeat('x', 174000) RETURN NONE;"
      "LET $e = SELECT VALUE ['k' + <string> $this, $this] FROM array::filter_index("
      "<array<int>> string::split(string::repeat('1,', 1479) + '1', ','), 1);"
      "INSERT INTO near { id: 'keys', k: 2, o: object::from_entries($e) } RETURN NONE;"
      "CREATE near:nums SET k = 3, v = <array<int>> string::split(string::repeat('1,', 2099) + '1', ',') RETURN NONE;";
  EXPECT_EQ(failures_of(*ds, writes), std::vector<std::string>{});
  const std::vector<std::string> past = failures_of(*ds, "CREATE near:past SET k = 4, v = string::repeat('x', 175000)");
  ASSERT_EQ(past.size(), 1U);
  EXPECT_NE(past.front().find("The record `near:past` takes more than 174762 bytes"), std::string::npos) << past.front();

  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  EXPECT_EQ(answer(*copy, "SELECT VALUE k FROM near WHERE k > 0"), answer(*ds, "SELECT VALUE k FROM near WHERE k > 0"));
  EXPECT_EQ(answer(*copy, "RETURN array::len(SELECT * FROM near)"), sql::Value(sql::Number(std::int64_t{3})));
  EXPECT_EQ(failures_of(*copy, "UPDATE near SET w = 1 RETURN NONE"), std::vector<std::string>{});
}

// Record ids of every kind, in tables of odd names: a name that ends in a backslash was written
// ⟨a\⟩, read as an escaped bracket, and the whole import failed.
TEST(DatabaseRoundTrip, RecordIdsOfEveryKindComeBack) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const std::vector<std::string> tables = {"t", "a\\", "my-table", "it's \"x\"", "\u27e8x\u27e9", "123"};
  const std::vector<sql::Id> ids = {
      sql::Id(std::string("a\\")), sql::Id(std::string("\\")), sql::Id(std::string("a\\\\")),
      sql::Id(std::string("\\\u27e9")), sql::Id(std::string("a\u27e9b\\")), sql::Id(std::string("it's \"x\"")),
      sql::Id(std::string("\u27e8a\u27e9")), sql::Id(std::string("line\nbreak\t\x01\x7f")), sql::Id(std::string("")),
      sql::Id(std::string("123")), sql::Id(std::string("-1")), sql::Id(std::string("1.5")), sql::Id(std::string("a`b")),
      sql::Id(std::string("caf\u00e9 \U0001F600")), sql::Id(std::int64_t{0}), sql::Id(std::int64_t{-7}),
      sql::Id(std::numeric_limits<std::int64_t>::min()),
      sql::Id(sql::Array{{sql::Value(sql::Number(std::int64_t{1})), sql::Value(sql::Strand{"x\\"})}}),
      sql::Id(sql::Object{{{"k\\", sql::Value(sql::Strand{"v"})}, {"", sql::Value(true)}}}),
  };
  std::string text;
  Variables vars;
  std::size_t n = 0;
  for (const std::string& tb : tables) {
    for (const sql::Id& id : ids) {
      const std::string p = "r" + std::to_string(n++);
      vars[p] = sql::Value(sql::Thing{tb, id});
      // Each record also links to the one before it, so ids are written inside values too.
      text += "CREATE $" + p + " SET link = $" + (n > 1 ? "r" + std::to_string(n - 2) : p) + ";";
    }
    text += "CREATE type::table($t" + std::to_string(n) + ") SET generated = true;";
    vars["t" + std::to_string(n)] = sql::Value(sql::Strand{tb});
  }
  ASSERT_EQ(failures_of(*ds, text, vars), std::vector<std::string>{});
  ASSERT_EQ(failures_of(*ds, "CREATE t:uuid(), t:ulid(), t:rand() SET generated = true"), std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
}

// Object keys holding both quotes, and uuids whose version the uuid literal does not take (made
// by a cast of their text): the first had no text, so the whole import failed; the second came
// back as a text. In values, record ids, edges and definitions alike.
TEST(DatabaseRoundTrip, KeysOfBothQuotesAndUuidsOfEveryVersionComeBack) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const auto uuid = [](std::uint8_t version_byte, std::uint8_t fill) {
    sql::Uuid u;
    u.bytes.fill(fill);
    u.bytes[6] = version_byte;
    return sql::Value(u);
  };
  const sql::Value zero = uuid(0x0a, 0x31), nine = uuid(0x9f, 0x02), ones = uuid(0xff, 0xff), four = uuid(0x4b, 0x77);
  sql::Object key;
  key.entries.insert_or_assign("it's \"q\"", zero);
  key.entries.insert_or_assign("'\"\\", sql::Value(sql::Array{{nine, four}}));
  key.entries.insert_or_assign("plain", ones);
  Variables vars{{"zero", zero}, {"nine", nine}, {"ones", ones}, {"key", sql::Value(key)},
                 {"edge", sql::Value(sql::Object{{{"a'\"b", nine}}})},
                 {"id", sql::Value(sql::Thing{"t", sql::Id(sql::Array{{zero, sql::Value(key)}})})},
                 {"other", sql::Value(sql::Thing{"t", sql::Id(key)})}};
  ASSERT_EQ(failures_of(*ds,
                        "DEFINE PARAM $odd VALUE $key;"
                        "DEFINE FIELD u ON t DEFAULT $ones;"
                        "CREATE $id CONTENT $key;"
                        "CREATE $other SET at = $nine;"
                        "CREATE t:2 SET n = 2;"
                        "RELATE t:2->links->t:2 CONTENT $edge;",
                        vars),
            std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  const std::string kinds = "SELECT id, type::is::uuid(at) AS at_is_uuid, type::is::uuid(u) AS u_is_uuid FROM t ORDER BY id";
  EXPECT_EQ(answer(*copy, kinds), answer(*ds, kinds));
  EXPECT_EQ(answer(*copy, "RETURN $odd"), sql::Value(key));
}

// An event stored by an earlier build, whose INSERT paired a short VALUES row with the first
// fields only: its text was refused for the row's length, and the whole import failed.
TEST(DatabaseRoundTrip, AShortValuesRowOfAnEarlierBuildImports) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const sql::Idiom a = syn::parse_idiom("a").value();
  const sql::Idiom b = syn::parse_idiom("b").value();
  const auto number = [](std::int64_t i) { return sql::Value(sql::Number(i)); };
  for (const bool short_first : {false, true}) {
    sql::Data::ValuesExpression values;
    values.rows.push_back({{a, number(1)}, {b, number(2)}});
    values.rows.push_back({{a, number(3)}});
    if (short_first) std::swap(values.rows.front(), values.rows.back());
    sql::InsertStatement insert;
    insert.into = sql::Value(sql::Table{"log"});
    insert.data = sql::Data(std::move(values));
    sql::DefineEventStatement ev;
    ev.name.value = short_first ? "short_first" : "short_last";
    ev.what.value = "u";
    ev.when = sql::Value(true);
    ev.then.values.push_back(sql::Value(sql::Subquery(std::move(insert))));
    auto tx = ds->transaction(true).value();
    test::define_database(tx, "app", "main");
    test::define_table(tx, "app", "main", "u");
    ASSERT_TRUE(tx.set(key::TableEvent{"app", "main", "u", ev.name.value}.encode().value(),
                       sql::stored::event_definition_to_bytes(ev).value())
                    .has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  // The events of both stores write the same log records.
  for (Datastore* store : {ds.get(), copy.get()}) {
    ASSERT_EQ(failures_of(*store, "CREATE u:1"), std::vector<std::string>{});
  }
  const std::string logged = "SELECT a, b FROM log ORDER BY a, b";
  EXPECT_EQ(answer(*copy, logged), answer(*ds, logged));
  EXPECT_EQ(sql::display(answer(*copy, logged)), "[{ a: 1, b: 2 }, { a: 1, b: 2 }, { a: 3, b: NONE }, { a: 3, b: NONE }]");
}

// The indexes of a restored store hold its records: a dump restored without index entries
// answered every indexed query with nothing.
TEST(DatabaseRoundTrip, IndexesHoldTheRestoredRecords) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  ASSERT_EQ(failures_of(*ds, "DEFINE INDEX by_n ON cam FIELDS n; DEFINE INDEX one_mail ON cam FIELDS mail UNIQUE;"
                             "CREATE cam:1 SET n = 3, mail = 'a'; CREATE cam:2 SET n = 3, mail = 'b'; CREATE cam:3 SET n = 4"),
            std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  const std::string queries[] = {"SELECT VALUE id FROM cam WHERE n = 3", "SELECT VALUE id FROM cam WHERE mail = 'b'"};
  for (const std::string& q : queries) {
    EXPECT_EQ(answer(*copy, q), answer(*ds, q)) << q;
    EXPECT_NE(answer(*copy, q), sql::Value(sql::Array{})) << q;
  }
  // The unique index refuses a second holder in the copy too.
  EXPECT_EQ(failures_of(*copy, "CREATE cam:9 SET mail = 'a'").size(), 1u);
}

// A quoted text is a record id, datetime or uuid only when all of it between its quotes is one:
// a record id of a quote-holding name ran on past its closing quote and swallowed the next text.
TEST(DatabaseRoundTrip, AQuotedTextEndsAtItsQuote) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const auto strand = [](std::string s) { return sql::Value(sql::Strand{std::move(s)}); };
  const auto two = [&](std::string a, std::string b) { return sql::Value(sql::Array{{strand(a), strand(b)}}); };
  EXPECT_EQ(answer(*ds, "RETURN ['cmd:`ls', 'x`']"), two("cmd:`ls", "x`"));
  EXPECT_EQ(answer(*ds, "RETURN ['n:⟨x', 'y⟩']"), two("n:⟨x", "y⟩"));
  EXPECT_EQ(answer(*ds, "RETURN [\"t:{a: \", \"}\"]"), two("t:{a: ", "}"));
  ASSERT_EQ(failures_of(*ds, "CREATE t:1 SET l = ['n:⟨x', 'y⟩']"), std::vector<std::string>{});
  EXPECT_EQ(answer(*ds, "RETURN t:1.l"), two("n:⟨x", "y⟩"));
  // What is one whole still reads as one.
  const std::pair<const char*, sql::Value> whole[] = {
      {"RETURN 'cmd:`ls, x`'", sql::Value(sql::Thing{"cmd", sql::Id(std::string("ls, x"))})},
      {"RETURN \"n:⟨x', 'y⟩\"", sql::Value(sql::Thing{"n", sql::Id(std::string("x', 'y"))})},
      {"RETURN type::is::datetime('2026-01-02T03:04:05Z')", sql::Value(true)},
      {"RETURN type::is::uuid('0190d1b2-8f3a-7c4e-9a1b-2c3d4e5f6a7b')", sql::Value(true)},
  };
  for (const auto& [query, want] : whole) EXPECT_EQ(answer(*ds, query), want) << query;
  // Two such texts written otherwise, exported and imported, are two texts again.
  Variables vars{{"l", two("cmd:`ls", "x`")}, {"m", two("n:⟨x", "y⟩")}};
  ASSERT_EQ(failures_of(*ds, "CREATE t:2 SET l = $l, m = $m", vars), std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
}

// Infinities and NaN were written inf, -inf and NaN, which read back as fields: -inf failed the
// whole import, the others came back NONE, and record ids told apart by them became one.
TEST(DatabaseRoundTrip, InfinitiesAndNaNComeBackEverywhere) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const sql::Value inf{sql::Number(std::numeric_limits<double>::infinity())};
  const sql::Value minus_inf{sql::Number(-std::numeric_limits<double>::infinity())};
  const sql::Value nan{sql::Number(std::numeric_limits<double>::quiet_NaN())};
  const sql::Value all(sql::Array{{inf, minus_inf, nan}});
  const sql::Value point(sql::Geometry(sql::geo::Point{std::numeric_limits<double>::infinity(), -0.5}));
  const sql::Value low(sql::Geometry(sql::geo::Point{-std::numeric_limits<double>::infinity(), 1}));
  const sql::Value line(sql::Geometry(sql::geo::Line{{{-std::numeric_limits<double>::infinity(), 1},
                                                      {std::numeric_limits<double>::infinity(), 2}}}));
  Variables vars{{"inf", inf}, {"minus_inf", minus_inf}, {"nan", nan}, {"all", all}, {"point", point},
                 {"shapes", sql::Value(sql::Array{{low, line}})},
                 {"object", sql::Value(sql::Object{{{"a", inf}, {"b", sql::Value(sql::Object{{{"c", nan}}})}}})}};
  for (const auto& [name, v] : std::vector<std::pair<std::string, sql::Value>>{{"i", inf}, {"m", minus_inf}, {"n", nan}}) {
    vars["id_" + name] = sql::Value(sql::Thing{"t", sql::Id(sql::Array{{v, sql::Value(sql::Number(std::int64_t{1}))}})});
  }
  ASSERT_EQ(failures_of(*ds,
                        "DEFINE PARAM $limit VALUE $minus_inf;"
                        "DEFINE FIELD d ON t DEFAULT $nan;"
                        "CREATE t:1 SET a = $inf, b = $minus_inf, c = $nan, l = $all, o = $object, p = $point, g = $shapes;"
                        "CREATE $id_i SET link = $id_m; CREATE $id_m SET link = $id_n; CREATE $id_n SET link = $id_i;"
                        // A point of a NaN coordinate equals no value, yet as an id it names its record.
                        "CREATE gi:[<point> [<float> 'NaN', 1]] SET n = 1; CREATE gi:2 SET n = 2;"
                        // Two ids that differ only by the sign of a NaN name two records.
                        "CREATE gi:[<point> [<float> '-NaN', 1]] SET n = 4, link = gi:[<point> [1, <float> '-NaN']],"
                        " p = <point> [<float> '-NaN', <float> 'NaN'];"
                        "CREATE gi:[<point> [1, <float> '-NaN']] SET n = 8;",
                        vars),
            std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  EXPECT_EQ(answer(*copy, "RETURN count(SELECT * FROM t)"), sql::Value(sql::Number(std::int64_t{4})));
  EXPECT_EQ(answer(*copy, "RETURN math::sum(SELECT VALUE n FROM gi)"), sql::Value(sql::Number(std::int64_t{15})));
  EXPECT_EQ(answer(*copy, "RETURN (SELECT VALUE link.n FROM gi WHERE n = 4)[0]"), sql::Value(sql::Number(std::int64_t{8})));
  const sql::Value held = answer(*copy, "RETURN (SELECT VALUE p FROM gi WHERE n = 4)[0]");
  const auto* p = std::get_if<sql::Geometry>(&held.variant());
  ASSERT_NE(p, nullptr) << sql::display(held);
  const auto& kept = std::get<sql::geo::Point>(*p);
  EXPECT_TRUE(std::isnan(kept.x) && std::signbit(kept.x) && std::isnan(kept.y) && !std::signbit(kept.y))
      << sql::display(held);
  EXPECT_EQ(answer(*copy, "RETURN $limit"), minus_inf);
  EXPECT_EQ(answer(*copy, "RETURN [t:1.a, t:1.b, type::is::float(t:1.c), t:1.p, t:1.g]"),
            sql::Value(sql::Array{{inf, minus_inf, sql::Value(true), point, sql::Value(sql::Array{{low, line}})}}));
}

// A table name holding a line break broke its comment line and the whole import failed; table
// values came back NONE, far datetimes as texts and objects of a geometry's shape as geometries.
TEST(DatabaseRoundTrip, OddNamesTablesFarDatetimesAndGeometryShapesComeBack) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const auto strand = [](std::string s) { return sql::Value(sql::Strand{std::move(s)}); };
  const auto number = [](std::int64_t i) { return sql::Value(sql::Number(i)); };
  const sql::Value table(sql::Table{"cam"});
  const sql::Value odd_table(sql::Table{"a\nb it's"});
  const sql::Value far(sql::Datetime{253402300800, 0});        // +10000-01-01
  const sql::Value farther(sql::Datetime{300000000000, 7});
  const sql::Value before_zero(sql::Datetime{-62167219201, 999'999'999});
  const sql::Value point_shape(sql::Object{{{"type", strand("Point")}, {"coordinates", sql::Value(sql::Array{{number(1), number(2)}})}}});
  const sql::Value line_shape(sql::Object{{{"type", strand("LineString")},
                                           {"coordinates", sql::Value(sql::Array{{sql::Value(sql::Array{{number(0), number(0)}}),
                                                                                  sql::Value(sql::Array{{number(1), number(1)}})}})}}});
  const sql::Value collection_shape(sql::Object{{{"type", strand("GeometryCollection")},
                                                 {"geometries", sql::Value(sql::Array{{point_shape}})}}});
  Variables vars{{"table", table}, {"odd_table", odd_table}, {"far", far}, {"farther", farther},
                 {"before_zero", before_zero}, {"point_shape", point_shape}, {"line_shape", line_shape},
                 {"collection_shape", collection_shape},
                 {"id", sql::Value(sql::Thing{"t", sql::Id(sql::Array{{table, far, point_shape}})})}};
  std::string text =
      "DEFINE PARAM $when VALUE $far; DEFINE PARAM $which VALUE $table;"
      "CREATE t:1 SET tb = $table, odd = $odd_table, far = $far, farther = $farther, early = $before_zero,"
      "  shapes = [$point_shape, $line_shape, $collection_shape], real = (1, 2);"
      "CREATE $id SET n = 1;";
  const std::vector<std::string> names = {"line\nfeed", "carriage\rreturn", "both\r\nends", "\n", "-- TABLE: x\nDELETE t"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    vars["name" + std::to_string(i)] = strand(names[i]);
    text += "CREATE type::thing($name" + std::to_string(i) + ", 1) SET n = " + std::to_string(i) + ";";
  }
  ASSERT_EQ(failures_of(*ds, text, vars), std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  EXPECT_EQ(answer(*copy, "RETURN [$when, $which]"), sql::Value(sql::Array{{far, table}}));
  EXPECT_EQ(answer(*copy, "RETURN [type::is::object(t:1.shapes[0]), type::is::datetime(t:1.far), type::is::geometry(t:1.real)]"),
            sql::Value(sql::Array{{sql::Value(true), sql::Value(true), sql::Value(true)}}));
}

// The store keeps values nested as deep as a computation may go (114 levels), the parser read 30:
// one such record made the whole dump unimportable.
TEST(DatabaseRoundTrip, ValuesAsDeepAsTheStoreKeepsComeBack) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const auto nested = [](int depth, bool objects) {
    sql::Value v(sql::Number(std::int64_t{1}));
    for (int i = 0; i < depth; ++i) {
      if (objects && i % 2 == 1) {
        v = sql::Value(sql::Object{{{"k", v}}});
      } else {
        v = sql::Value(sql::Array{{v, sql::Value(sql::Strand{"x"})}});
      }
    }
    return v;
  };
  int deepest = 0;
  for (int depth = 100; depth < 200; ++depth) {
    if (!failures_of(*ds, "CREATE probe:1 SET v = $v; DELETE probe:1", Variables{{"v", nested(depth, false)}}).empty()) break;
    deepest = depth;
  }
  ASSERT_GE(deepest, 100);
  Variables vars{{"lists", nested(deepest, false)}, {"mixed", nested(deepest, true)}};
  ASSERT_EQ(failures_of(*ds, "CREATE t:1 SET v = $lists; CREATE t:2 SET v = $mixed; DEFINE PARAM $deep VALUE $lists", vars),
            std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  EXPECT_EQ(answer(*copy, "RETURN $deep"), nested(deepest, false));
}

// A dump of an earlier build carries neither the promise line nor the end mark: it was refused as
// cut short, as was a note after the mark. Only a dump that promises the mark needs it.
TEST(DatabaseRoundTrip, DumpsOfEarlierBuildsImportAndTheMarkProvesWhatIsPromised) {
  const std::string earlier =
      "-- ------------------------------\n-- OPTION\n-- ------------------------------\n\nOPTION IMPORT;\n\n"
      "-- ------------------------------\n-- TABLE: cam\n-- ------------------------------\n\n"
      "DEFINE TABLE cam SCHEMALESS PERMISSIONS NONE;\n\n"
      "-- ------------------------------\n-- TRANSACTION\n-- ------------------------------\n\n"
      "BEGIN TRANSACTION;\n\n"
      "-- ------------------------------\n-- TABLE DATA: cam\n-- ------------------------------\n\n"
      "UPDATE cam:1 CONTENT { id: cam:1, name: 'north door' };\n"
      "UPDATE cam:2 CONTENT { id: cam:2, name: 'yard' };\n\n"
      "-- ------------------------------\n-- TRANSACTION\n-- ------------------------------\n\n"
      "COMMIT TRANSACTION;\n\n";
  const std::string promise = std::string(kExportPromise) + "\n";
  const std::string mark = std::string(kExportEndMark) + "\n";
  struct Case {
    const char* what;
    std::string text;
    bool cut_short;
  };
  const std::vector<Case> cases = {
      {"a dump of an earlier build", earlier, false},
      {"a dump of an earlier build cut in a record", earlier.substr(0, earlier.find("'yard'")), false},
      {"an earlier dump with the mark", earlier + mark, false},
      {"a dump that promises the mark", promise + earlier + mark, false},
      {"the same with carriage returns", promise + earlier + std::string(kExportEndMark) + "\r\n", false},
      {"a note after the mark", promise + earlier + mark + "-- restored on the 3rd\n-- by the yard cam\n\n", false},
      {"a promise without its mark", promise + earlier, true},
      {"a promise and the mark cut by one letter", promise + earlier + mark.substr(0, mark.size() - 2), true},
      {"a promise and a cut record", promise + earlier.substr(0, earlier.find("'yard'")), true},
      {"a promise and the mark inside a line", promise + earlier + "UPDATE cam:3 CONTENT {}; " + mark, true},
  };
  test::TempDir dir;
  std::size_t n = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(export_cut_short(c.text), c.cut_short) << c.what;
    if (c.cut_short) continue;
    // What is not cut short imports as it did: whole, or (cut in a record) nothing.
    auto ds = open_store(dir, "db" + std::to_string(n++));
    const Result<void> imported = datastore_import(*ds, c.text, app_main(), {});
    const bool whole = c.text.find("COMMIT TRANSACTION;") != std::string::npos;
    EXPECT_EQ(imported.has_value(), whole) << c.what;
    EXPECT_EQ(sql::display(answer(*ds, "SELECT VALUE name FROM cam")), whole ? "['north door', 'yard']" : "[]")
        << c.what;
  }
}

// A failure after an earlier dump's COMMIT line is told at its line of the whole file, whether the
// statement fails to parse or fails to run.
TEST(DatabaseRoundTrip, AFailureAfterACommitLineIsToldAtItsLineOfTheFile) {
  std::string dump = "-- an earlier build's dump\nBEGIN TRANSACTION;\nCREATE cam:1 SET name = 'north door';\n"
                     "COMMIT TRANSACTION;\n";
  for (int i = 2; i < 40; ++i) dump += "CREATE cam:" + std::to_string(i) + " SET name = 'yard';\n";
  const std::size_t line = 4 + 38 + 1;  // the line after the last CREATE
  struct Case {
    const char* what;
    std::string tail;
  };
  const Case cases[] = {
      {"a statement that fails to run", "THROW 'refused';\n"},
      {"a statement that fails to parse", "CREATE cam:;\n"},
  };
  test::TempDir dir;
  std::size_t n = 0;
  for (const Case& c : cases) {
    auto ds = open_store(dir, "line" + std::to_string(n++));
    const Result<void> imported = datastore_import(*ds, dump + c.tail, app_main(), {});
    ASSERT_FALSE(imported.has_value()) << c.what;
    const std::string text = imported.error().to_string();
    const bool told = text.find("Line " + std::to_string(line) + ":") != std::string::npos ||
                      text.find("at line " + std::to_string(line) + " ") != std::string::npos;
    EXPECT_TRUE(told) << c.what << ": " << text;
    EXPECT_EQ(sql::display(answer(*ds, "SELECT VALUE name FROM cam")), "[]") << c.what;
  }
}

// The same, for the shapes a file of statements takes around its COMMIT lines: statements over
// several lines, a block after the COMMIT, line ends of CR LF or CR alone, comment lines, a COMMIT
// line inside a quoted text, a bare COMMIT, several statements on one line; a parse error (told by
// its own position, or by the snippet under it) and a run error alike.
TEST(DatabaseRoundTrip, AFailureAfterACommitIsToldAtItsLineWhateverTheShapeOfTheFile) {
  const std::string head = "-- dump\nBEGIN TRANSACTION;\nCREATE cam:1 SET name = 'a';\nCOMMIT TRANSACTION;\n";
  const std::string head_crlf =
      "-- dump\r\nBEGIN TRANSACTION;\r\nCREATE cam:1 SET name = 'a';\r\nCOMMIT TRANSACTION;\r\n";
  struct Case {
    const char* what;
    std::string text;
    std::size_t line;
  };
  const Case cases[] = {
      {"a run error", head + "CREATE cam:2;\nTHROW 'x';\n", 6},
      {"a parse error", head + "CREATE cam:2;\nCREATE cam:;\n", 6},
      {"a statement over lines", head + "CREATE cam:2;\nCREATE cam:3\n SET a = 1,\n b = 2;\nTHROW\n 'x';\n", 9},
      {"a parse error over lines", head + "CREATE cam:2;\nCREATE cam:3\n SET a = 1,\n b = ;\n", 8},
      {"a parse error inside a block statement", head + "CREATE cam:2;\nIF true {\n CREATE cam:;\n};\n", 7},
      {"a literal that fails to parse", head + "CREATE cam:2;\nCREATE cam:3 SET at = d'2024-13-45';\n", 6},
      {"a block after the COMMIT", head + "BEGIN TRANSACTION;\nCREATE cam:2;\nTHROW 'x';\nCOMMIT TRANSACTION;\n", 7},
      {"a parse error in a block after it", head + "BEGIN TRANSACTION;\nCREATE cam:;\nCOMMIT TRANSACTION;\n", 6},
      {"two blocks", head + "BEGIN;\nCREATE cam:5;\nCOMMIT;\nCREATE cam:2;\nTHROW 'x';\n", 9},
      {"CR LF, a run error", head_crlf + "CREATE cam:2;\r\nTHROW 'x';\r\n", 6},
      {"CR LF, a parse error", head_crlf + "CREATE cam:2;\r\nCREATE cam:;\r\n", 6},
      {"CR alone", "BEGIN;\rCREATE cam:1;\rCOMMIT;\rCREATE cam:2;\rTHROW 'x';\r", 5},
      {"comment lines", head + "-- note\nCREATE cam:2;\n-- note\nTHROW 'x';\n", 8},
      {"a COMMIT line in a text", head + "CREATE cam:2 SET t = 'a\nCOMMIT TRANSACTION;\nb';\nTHROW 'x';\n", 8},
      {"the same, a parse error", head + "CREATE cam:2 SET t = 'a\nCOMMIT TRANSACTION;\nb';\nCREATE cam:;\n", 8},
      {"a bare COMMIT", head + "COMMIT;\nCREATE cam:2;\nTHROW 'x';\n", 7},
      {"a record that exists", head + "CREATE cam:2;\nCREATE cam:1;\n", 6},
      {"statements on the COMMIT's line", "BEGIN; CREATE cam:1; COMMIT; CREATE cam:2;\nTHROW 'x';\n", 2},
  };
  test::TempDir dir;
  std::size_t n = 0;
  for (const Case& c : cases) {
    auto ds = open_store(dir, "shape" + std::to_string(n++));
    const Result<void> imported = datastore_import(*ds, c.text, app_main(), {});
    ASSERT_FALSE(imported.has_value()) << c.what;
    const std::string text = imported.error().to_string();
    const std::string line = std::to_string(c.line);
    const bool told = text.find("Line " + line + ":") != std::string::npos ||
                      text.find("at line " + line + " ") != std::string::npos ||
                      text.find("\n" + line + " | ") != std::string::npos;
    EXPECT_TRUE(told) << c.what << ": " << text;
    EXPECT_EQ(sql::display(answer(*ds, "SELECT VALUE id FROM cam")), "[]") << c.what;
  }
}

// An earlier build took a PASSHASH asking for more work than a new hash, and its export writes
// the user as it is stored: the dump imports whole, the user comes back with that hash and is
// named in the import's warnings, and signing in as that user is still refused after checks of a
// new hash's work alone, one per level tried.
// The hash app/main holds for the database user `name`, or "(none)".
std::string stored_user_hash(Datastore& ds, std::string_view name) {
  kvs::Transaction tx = ds.transaction(false).value();
  std::optional<kvs::Val> bytes = tx.get(key::DatabaseUser{"app", "main", name}.encode().value()).value();
  (void)tx.cancel();
  if (!bytes) return "(none)";
  return kvs::definition_from_bytes<sql::DefineUserStatement>(std::move(*bytes)).value().hash;
}

TEST(DatabaseRoundTrip, AUserWithACostlierPasshashComesBackNamedAndCostsOneStandardHashPerLevel) {
  std::vector<std::uint8_t> salt(16, 7);
  std::vector<std::uint8_t> hash(32);
  iam::Argon2Params costly;
  costly.m = 2 * iam::kArgon2MemoryKib;
  costly.t = iam::kArgon2Passes + 1;
  ASSERT_TRUE(iam::argon2_hash_into(costly, "costly_pw", salt, hash));
  const std::string costly_phc =
      iam::PhcString{"argon2id", iam::kArgon2Version13,
                     {{"m", std::to_string(costly.m)}, {"t", std::to_string(costly.t)}, {"p", "1"}}, salt, hash}
          .to_string();
  ASSERT_GT(iam::argon2_check_work(costly_phc).value(), iam::kArgon2Work);

  test::TempDir dir;
  auto ds = open_store(dir, "db");
  {
    // Stored as an earlier build stored it.
    sql::DefineUserStatement stored;
    stored.name = sql::Ident{"costly"};
    stored.base = sql::Base(sql::Base::Db{});
    stored.hash = costly_phc;
    stored.code = std::string(128, 'c');
    stored.roles = {sql::Ident{"Viewer"}};
    kvs::Transaction tx = ds->transaction(true).value();
    ASSERT_TRUE(tx.set(key::DatabaseUser{"app", "main", "costly"}.encode().value(),
                       kvs::definition_to_bytes(stored).value()));
    ASSERT_TRUE(tx.commit());
  }
  for (const std::string& a : run(*ds, "DEFINE USER plain ON DATABASE PASSWORD 'plain_pw' ROLES EDITOR;"
                                       "DEFINE TABLE cam SCHEMALESS; CREATE cam:1 SET name = 'yard';")) {
    ASSERT_FALSE(a.starts_with("error: ")) << a;
  }
  auto [lines, done] = export_of(*ds, app_main());
  ASSERT_TRUE(done.has_value()) << done.error().to_string();
  const std::string dump = joined(lines);
  ASSERT_NE(dump.find("DEFINE USER costly ON DATABASE PASSHASH '" + costly_phc + "'"), std::string::npos) << dump;

  // The dump's line alone: refused outside an import, stored as given under OPTION IMPORT.
  const std::string line = "DEFINE USER costly ON DATABASE PASSHASH '" + costly_phc + "' ROLES VIEWER;";
  for (const bool import : {false, true}) {
    auto alone = open_store(dir, import ? "alone_import" : "alone");
    const std::vector<std::string> answers = run(*alone, (import ? "OPTION IMPORT; " : "") + line);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), import ? "NONE"
                                     : "error: The PASSHASH asks for more work (memory times passes) than a new "
                                       "password hash (m=19456, t=2), so no sign-in would check it")
        << import;
    EXPECT_EQ(stored_user_hash(*alone, "costly"), import ? costly_phc : "(none)") << import;
  }

  auto copy = open_store(dir, "copy");
  std::vector<std::string> warnings;
  const Result<void> imported = datastore_import(*copy, dump, app_main(), {}, &warnings);
  ASSERT_TRUE(imported.has_value()) << imported.error().to_string();
  expect_same_holdings(*copy, *ds);
  EXPECT_EQ(stored_user_hash(*copy, "costly"), costly_phc);
  // The user no sign-in will check is named; the one with a new hash is not.
  EXPECT_EQ(warnings, std::vector<std::string>{"The user costly ON DATABASE holds a password hash that no sign-in will "
                                               "check (it asks for more work than a new hash): it cannot sign in until "
                                               "its password is defined again"});
  // A hash that is no hash the check reads is named too; a dump without one has no warnings.
  for (const bool unreadable : {true, false}) {
    auto other = open_store(dir, unreadable ? "unreadable" : "plain_only");
    std::vector<std::string> told{"left over"};
    const std::string text = unreadable ? "DEFINE USER odd ON DATABASE PASSHASH 'not a hash' ROLES VIEWER;"
                                        : "DEFINE USER fine ON DATABASE PASSWORD 'fine_pw' ROLES VIEWER;";
    ASSERT_TRUE(datastore_import(*other, text, app_main(), {}, &told));
    EXPECT_EQ(told, unreadable ? std::vector<std::string>{"The user odd ON DATABASE holds a password hash that no "
                                                          "sign-in will check (it is no hash the check reads): it "
                                                          "cannot sign in until its password is defined again"}
                               : std::vector<std::string>{});
  }

  // Root, the namespace and the database are tried: none holds a hash the check runs for `costly`.
  struct Case {
    const char* user;
    const char* pass;
    const char* answer;
    std::uint64_t stand_in_checks;
  };
  const Case cases[] = {
      {"costly", "costly_pw", "InvalidAuth", 3},
      {"costly", "wrong", "InvalidAuth", 3},
      {"plain", "plain_pw", "ok", 2},
      {"plain", "wrong", "InvalidAuth", 2},
  };
  for (const Case& c : cases) {
    iam::Session session;
    sql::Object credentials;
    const std::pair<const char*, const char*> given[] = {{"NS", "app"}, {"DB", "main"}, {"user", c.user}, {"pass", c.pass}};
    for (const auto& [k, v] : given) {
      credentials.entries.insert_or_assign(k, sql::Value(sql::Strand{v}));
    }
    const std::uint64_t stand_in_before = iam::unknown_user_checks();
    const std::uint64_t work_before = iam::password_hash_work();
    const auto signed_in = iam::signin(*copy, session, std::move(credentials));
    EXPECT_EQ(signed_in ? std::string("ok") : std::string(signed_in.error().name()), c.answer) << c.user << " " << c.pass;
    EXPECT_EQ(iam::password_hash_work() - work_before, 3 * iam::kArgon2Work) << c.user << " " << c.pass;
    EXPECT_EQ(iam::unknown_user_checks() - stand_in_before, c.stand_in_checks) << c.user << " " << c.pass;
  }
}

// The NaN of 0 / 0.0 has its sign bit set; it was written as the positive one, so it came back
// positive and records whose ids differ only by that sign became one.
TEST(DatabaseRoundTrip, ANegativeNaNComesBackNegative) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const sql::Value nan{sql::Number(std::numeric_limits<double>::quiet_NaN())};
  const sql::Value minus_nan{sql::Number(-std::numeric_limits<double>::quiet_NaN())};
  const auto id = [](const sql::Value& v) {
    return sql::Value(sql::Thing{"t", sql::Id(sql::Array{{v, sql::Value(sql::Number(std::int64_t{1}))}})});
  };
  Variables vars{{"nan", nan}, {"minus_nan", minus_nan}, {"plus_id", id(nan)}, {"minus_id", id(minus_nan)}};
  ASSERT_EQ(failures_of(*ds,
                        "DEFINE PARAM $low VALUE $minus_nan;"
                        "CREATE t:1 SET n = $minus_nan, p = $nan, l = [$minus_nan, $nan];"
                        "CREATE $plus_id SET n = 1; CREATE $minus_id SET n = 2;",
                        vars),
            std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  EXPECT_EQ(answer(*copy, "RETURN count(SELECT * FROM t)"), sql::Value(sql::Number(std::int64_t{3})));
  for (const char* query : {"RETURN t:1.n", "RETURN $low"}) {
    const sql::Value got = answer(*copy, query);
    const auto* number = std::get_if<sql::Number>(&got.variant());
    ASSERT_TRUE(number != nullptr && number->index() == 1) << query << ": " << sql::display(got);
    EXPECT_TRUE(std::isnan(std::get<1>(*number)) && std::signbit(std::get<1>(*number))) << query;
  }
  const sql::Value positive = answer(*copy, "RETURN t:1.p");
  EXPECT_FALSE(std::signbit(std::get<1>(std::get<sql::Number>(positive.variant()))));
}

// An edge whose own id holds a form computed on reading (an infinity, a NaN, a table value, a
// far datetime, an object of a geometry's shape, bytes) was written as RELATE with that id, which RELATE
// takes as it stands: it came back under another key. One whose object id has a key of both
// quotes was written in a form RELATE does not read, and the whole import failed.
TEST(DatabaseRoundTrip, EdgesWhoseOwnIdsHoldComputedFormsComeBackUnderTheirKeys) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  const auto one = [](sql::Value v) { return sql::Id(sql::Array{{std::move(v)}}); };
  const sql::Value point_shape(sql::Object{{{"type", sql::Value(sql::Strand{"Point"})},
                                            {"coordinates", sql::Value(sql::Array{{sql::Value(sql::Number(std::int64_t{1})),
                                                                                   sql::Value(sql::Number(std::int64_t{2}))}})}}});
  const std::vector<sql::Id> ids = {
      one(sql::Value(sql::Number(std::numeric_limits<double>::infinity()))),
      one(sql::Value(sql::Number(-std::numeric_limits<double>::infinity()))),
      one(sql::Value(sql::Number(-std::numeric_limits<double>::quiet_NaN()))),
      one(sql::Value(sql::Table{"cam"})),
      one(sql::Value(sql::Datetime{253402300800, 5})),
      one(sql::Value(sql::Datetime{-8334601228800, 0})),
      one(point_shape),
      sql::Id(sql::Object{{{"a'\"b", sql::Value(sql::Strand{"x"})}}}),
      sql::Id(sql::Object{{{"k", sql::Value(sql::Number(std::numeric_limits<double>::infinity()))}}}),
      // Bytes are written as the call that makes them, which RELATE kept as the id; the nil uuid
      // is a literal.
      one(sql::Value(sql::Bytes{{0x19, 0x34, 0xff, 0x00}})),
      one(sql::Value(sql::Uuid{})),
      sql::Id(std::string("plain")),
  };
  std::string text = "CREATE t:1, t:2;";
  Variables vars;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string e = "e" + std::to_string(i);
    vars[e] = sql::Value(sql::Thing{"links", ids[i]});
    text += "RELATE t:1->links->t:2 SET id = $" + e + ", n = " + std::to_string(i) + ";";
  }
  ASSERT_EQ(failures_of(*ds, text, vars), std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  // Each edge is found by its own id, and the graph leads through all of them.
  for (const auto& [name, thing] : vars) {
    const std::string query = "SELECT VALUE n FROM $" + name;
    EXPECT_EQ(failures_of(*copy, query, vars), std::vector<std::string>{}) << name;
    auto got = copy->execute(query, app_main(), vars).value();
    auto want = ds->execute(query, app_main(), vars).value();
    ASSERT_TRUE(got.front().result.has_value() && want.front().result.has_value()) << name;
    EXPECT_EQ(*got.front().result, *want.front().result) << name;
    EXPECT_NE(*want.front().result, sql::Value(sql::Array{})) << name;
  }
  const std::string graph = "RETURN count(t:1->links)";
  EXPECT_EQ(answer(*copy, graph), answer(*ds, graph));
}

// rand::time made datetimes up to the end of year 262143, a year past the last the store reads
// back: one such value made its whole table unreadable. Every maker stops at the stored bounds.
TEST(DatabaseRoundTrip, DatetimesAtTheStoredBoundsComeBackAndNoneBeyondIsMade) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  ASSERT_EQ(failures_of(*ds,
                        "CREATE t:1 SET first = time::from::secs(-8334601228800), last = time::from::secs(8210266876799),"
                        "  last_unix = time::from::unix(8210266876799), drawn = rand::time(8210266876799, 8210266876799),"
                        "  nanos = time::from::nanos(-9223372036854775808);"
                        "DEFINE PARAM $first VALUE time::from::secs(-8334601228800);"),
            std::vector<std::string>{});
  const char* beyond[] = {"time::from::secs(-8334601228801)", "time::from::secs(-8334601315200)", "time::from::secs(8210266876800)",
                          "time::from::unix(-8334601228801)", "time::from::unix(8210266876800)",
                          "rand::time(5, 8210266876800)", "rand::time(8210298412799, 8210298412799)"};
  for (const char* maker : beyond) {
    EXPECT_EQ(failures_of(*ds, std::string("CREATE t:2 SET d = ") + maker).size(), 1u) << maker;
  }
  EXPECT_EQ(answer(*ds, "SELECT VALUE id FROM t"), sql::Value(sql::Array{{sql::Value(sql::Thing{"t", sql::Id(std::int64_t{1})})}}));
  EXPECT_EQ(answer(*ds, "RETURN time::unix(t:1.drawn)"), sql::Value(sql::Number(std::int64_t{8210266876799})));
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  EXPECT_EQ(answer(*copy, "RETURN [time::unix(t:1.first), time::unix(t:1.last), time::unix($first)]"),
            sql::Value(sql::Array{{sql::Value(sql::Number(std::int64_t{-8334601228800})),
                                   sql::Value(sql::Number(std::int64_t{8210266876799})),
                                   sql::Value(sql::Number(std::int64_t{-8334601228800}))}}));
}

// A float literal past the range in a definition is kept as the infinity; it was written inf or
// -inf, which read back as a field (the default became NONE, the event fired on every write), and
// a point of it did not parse, so the whole import failed.
TEST(DatabaseRoundTrip, DefinitionsHoldingNumbersWithoutLiteralsComeBackTheSame) {
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  ASSERT_EQ(failures_of(*ds,
                        "DEFINE FUNCTION fn::top() { RETURN [1e999, -1e999]; };"
                        "DEFINE FIELD high ON t DEFAULT 1e999;"
                        "DEFINE FIELD low ON t DEFAULT -1e999;"
                        "DEFINE FIELD at ON t DEFAULT (-1e999, 0);"
                        "DEFINE FIELD near ON t DEFAULT t:[1e999, -1e999];"
                        "DEFINE EVENT big ON t WHEN $after.n > 1e999 THEN (CREATE log SET of = $after.id);"
                        "DEFINE TABLE tops AS SELECT count() AS c FROM t WHERE n < 1e999 GROUP BY n;"),
            std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  // The restored definitions do as the original ones do.
  for (Datastore* store : {ds.get(), copy.get()}) {
    ASSERT_EQ(failures_of(*store, "CREATE t:1 SET n = 5"), std::vector<std::string>{});
  }
  const std::string seen = "RETURN [fn::top(), t:1.high, t:1.low, t:1.at, t:1.near, count(SELECT * FROM log), "
                           "(SELECT VALUE c FROM tops)]";
  EXPECT_EQ(answer(*copy, seen), answer(*ds, seen));
  const sql::Value inf{sql::Number(std::numeric_limits<double>::infinity())};
  EXPECT_EQ(answer(*copy, "RETURN [t:1.high, count(SELECT * FROM log)]"),
            sql::Value(sql::Array{{inf, sql::Value(sql::Number(std::int64_t{0}))}}));
}

// A text holding the NUL character (only JSON from outside stores one) and a record range whose
// bound is an object with a key of both quotes have no text that reads back: the dump was written
// and failed to import as a whole. The export stops at the record or parameter that holds one,
// and what it sent is refused on import as cut short.
TEST(DatabaseRoundTrip, WhatNoTextReadsBackStopsTheExportNamingTheRecord) {
  const sql::Value nul_text(sql::Strand{std::string("door\0yard", 9)});
  const auto bound = [](sql::Id id) {
    sql::Bound b{sql::Bound::Included{}};
    std::get<sql::Bound::Included>(b).id = std::move(id);
    return b;
  };
  const sql::Value both_quotes_range(
      sql::Range{"cam", bound(sql::Id(sql::Object{{{"a'\"b", sql::Value(true)}}})), sql::Bound{sql::Bound::Unbounded{}}});
  const std::string nul = "a text with the NUL character, which no query text can hold";
  const std::string range =
      "a record range whose bound is an object with a key holding both quote kinds, which no query text can hold";
  struct Case {
    const char* what;
    std::string query;
    sql::Value v;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"a text", "CREATE cam:1 SET name = $v", nul_text, "The record `cam:1` cannot be exported: it holds " + nul},
      {"a key", "CREATE cam:⟨north door⟩ CONTENT { at: [1, { k: $v }] }",
       sql::Value(sql::Object{{{std::string("k\0", 2), sql::Value(true)}}}),
       "The record `cam:⟨north door⟩` cannot be exported: it holds " + nul},
      {"a record id held", "CREATE cam:2 SET link = $v", sql::Value(sql::Thing{"cam", sql::Id(std::string("a\0", 2))}),
       "The record `cam:2` cannot be exported: it holds " + nul},
      {"a table value", "CREATE cam:3 SET tb = $v", sql::Value(sql::Table{std::string("a\0", 2)}),
       "The record `cam:3` cannot be exported: it holds " + nul},
      {"an edge", "CREATE cam:1, cam:2; RELATE cam:1->sees->cam:2 SET id = sees:e1, note = $v", nul_text,
       "The record `sees:e1` cannot be exported: it holds " + nul},
      {"a range", "CREATE cam:4 SET r = $v", both_quotes_range, "The record `cam:4` cannot be exported: it holds " + range},
      {"a range in a list", "CREATE cam:5 SET r = [1, $v]", both_quotes_range,
       "The record `cam:5` cannot be exported: it holds " + range},
      {"a parameter", "DEFINE PARAM $gate VALUE { note: $v }", nul_text,
       "The parameter $gate cannot be exported: it holds " + nul},
      {"a parameter's range", "DEFINE PARAM $span VALUE $v", both_quotes_range,
       "The parameter $span cannot be exported: it holds " + range},
  };
  test::TempDir dir;
  std::size_t n = 0;
  for (const Case& c : cases) {
    auto ds = open_store(dir, "db" + std::to_string(n++));
    ASSERT_EQ(failures_of(*ds, "CREATE cam:0 SET n = 0;" + c.query, Variables{{"v", c.v}}), std::vector<std::string>{})
        << c.what;
    auto [lines, done] = export_of(*ds, app_main());
    if (done.has_value()) {
      ADD_FAILURE() << c.what << ": exported";
      continue;
    }
    EXPECT_EQ(done.error().to_string(), "An error occurred: " + c.refusal) << c.what;
    // Nothing of the record was sent, and what was lacks the end mark: an import refuses it.
    const std::string sent = joined(lines);
    EXPECT_EQ(sent.find('\0'), std::string::npos) << c.what;
    EXPECT_TRUE(export_cut_short(sent)) << c.what;
  }
}

// What the refusal lets through: every part of a range but an object bound's key of both quotes
// reads back (such an object inside a list bound, numbers without literals, odd names), and so do
// texts holding every other control character.
TEST(DatabaseRoundTrip, RangesAndTextsBesideWhatNoTextReadsBackComeBack) {
  const auto bound = [](sql::Id id, bool included) {
    sql::Bound b{sql::Bound::Included{}};
    if (!included) b = sql::Bound{sql::Bound::Excluded{}};
    std::visit([&](auto& arm) {
      if constexpr (requires { arm.id; }) arm.id = std::move(id);
    }, b);
    return b;
  };
  const sql::Value inf{sql::Number(std::numeric_limits<double>::infinity())};
  const sql::Value minus_nan{sql::Number(-std::numeric_limits<double>::quiet_NaN())};
  const sql::Value both_quotes(sql::Object{{{"a'\"b", sql::Value(true)}}});
  const sql::Value point_shape(sql::Object{{{"type", sql::Value(sql::Strand{"Point"})},
                                            {"coordinates", sql::Value(sql::Array{{sql::Value(sql::Number(std::int64_t{1})),
                                                                                   sql::Value(sql::Number(std::int64_t{2}))}})}}});
  const sql::Bound open{sql::Bound::Unbounded{}};
  const sql::Value ranges(sql::Array{{
      sql::Value(sql::Range{"cam", bound(sql::Id(sql::Array{{both_quotes}}), true), open}),
      sql::Value(sql::Range{"cam", bound(sql::Id(sql::Array{{inf, minus_nan, sql::Value(sql::Table{"gate"})}}), false),
                            bound(sql::Id(sql::Object{{{"at", sql::Value(sql::Datetime{253402300800, 5})}}}), true)}),
      sql::Value(sql::Range{"cam", bound(sql::Id(std::get<sql::Object>(point_shape.variant())), true), open}),
      sql::Value(sql::Range{"a\\", bound(sql::Id(std::string("x\u27e9\\")), true), bound(sql::Id(std::string("a`b'\"")), false)}),
      sql::Value(sql::Range{"it's \"x\"", bound(sql::Id(std::string("")), true), bound(sql::Id(std::string("123")), true)}),
  }});
  std::string controls;
  for (char c = 1; c < 32; ++c) controls.push_back(c);
  controls.push_back('\x7f');
  test::TempDir dir;
  auto ds = open_store(dir, "db");
  Variables vars{{"ranges", ranges}, {"controls", sql::Value(sql::Strand{controls})},
                 {"keyed", sql::Value(sql::Object{{{controls, both_quotes}}})}};
  ASSERT_EQ(failures_of(*ds,
                        "CREATE cam:1 SET r = $ranges, t = $controls, k = $keyed;"
                        "DEFINE PARAM $spans VALUE $ranges;",
                        vars),
            std::vector<std::string>{});
  auto copy = round_trip(dir, *ds, "copy");
  expect_same_holdings(*copy, *ds);
  EXPECT_EQ(answer(*copy, "RETURN [cam:1.r, cam:1.t, cam:1.k, $spans]"),
            sql::Value(sql::Array{{ranges, sql::Value(sql::Strand{controls}), vars["keyed"], ranges}}));
}

// ---- the property: random stores round-trip ----

// A random store, as the statements and parameters that make it.
class RandomStore {
 public:
  explicit RandomStore(std::uint64_t seed) : names_(seed) {}

  std::string key() { return names_.key(); }
  sql::Id id() { return names_.id([this] { return value(2); }); }
  // A value of any kind the store keeps, `depth` levels deep at most.
  sql::Value value(unsigned depth) {
    switch (below(depth > 0 ? 22 : 19)) {
      case 0: return sql::Value(sql::Value::Null{});
      case 1: return sql::Value(below(2) == 0);
      case 2: return sql::Value(sql::Number(names_.integer()));
      case 3: return sql::Value(sql::Number(std::ldexp(static_cast<double>(names_.integer()), -static_cast<int>(below(80)))));
      case 4: return sql::Value(sql::Number(*sql::Decimal::parse(std::to_string(below(100000)) + "." + std::string(below(4), '0') + std::to_string(below(10)))));
      case 5: return sql::Value(sql::Strand{names_.name(4)});
      case 6: return sql::Value(sql::Duration{below(1'000'000), static_cast<std::uint32_t>(below(1'000'000'000))});
      case 7: return sql::Value(sql::Datetime{static_cast<std::int64_t>(below(4'000'000'000)) - 1'000'000'000,
                                               static_cast<std::uint32_t>(below(1'000'000'000))});
      case 8: return sql::Value(names_.uuid());
      case 9: return random_bytes(rng(), below(40));
      case 10: return sql::Value(sql::Thing{tables_[below(tables_.size())], id()});
      case 11: return geometry();
      case 12: return sql::Value(sql::Strand{std::string(below(3), '\\') + "it's \"q\" \u27e9\\"});
      case 13: {
        constexpr double kNonFinite[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
        const double d = kNonFinite[below(std::size(kNonFinite))];
        // A point of a NaN coordinate equals no value, yet as a record's id it names its record;
        // either coordinate may be the non-finite one, a NaN of either sign.
        if (below(4) == 0) {
          const double other = static_cast<double>(below(9));
          return sql::Value(sql::Geometry(below(2) == 0 ? sql::geo::Point{d, other} : sql::geo::Point{other, d}));
        }
        return sql::Value(sql::Number(d));
      }
      case 14: return sql::Value(sql::Table{names_.name(4)});
      case 15: {  // past year 9999 or before year 0, up to the first and last instants kept
        if (below(4) == 0) {
          return sql::Value(below(2) == 0 ? sql::Datetime{-8334601228800, 0} : sql::Datetime{8210266876799, 999'999'999});
        }
        const std::int64_t secs = static_cast<std::int64_t>(below(1'000'000'000'000));
        return sql::Value(sql::Datetime{below(2) == 0 ? 253402300800 + secs : -62167219201 - secs,
                                        static_cast<std::uint32_t>(below(2) == 0 ? 0 : below(1'000'000'000))});
      }
      case 16: return geometry_shape();
      case 17: return sql::Value(sql::Strand{lookalike()});
      case 18: return range();
      case 19:
      case 20: {
        sql::Array a;
        for (std::size_t n = below(4); n > 0; --n) a.values.push_back(value(depth - 1));
        return sql::Value(std::move(a));
      }
      default: {
        sql::Object o;
        for (std::size_t n = below(4); n > 0; --n) o.entries.insert_or_assign(key(), value(depth - 1));
        return sql::Value(std::move(o));
      }
    }
  }

  const std::vector<std::string>& tables() const { return tables_; }
  std::size_t below(std::size_t n) { return names_.below(n); }
  std::mt19937_64& rng() { return names_.rng(); }

  // Geometries of every shape, as the store answered them (see kShapes).
  void set_shapes(const sql::Value& shapes) { shapes_ = std::get<sql::Array>(shapes.variant()).values; }

  // A value nested `levels` deep in lists and objects.
  sql::Value nested(unsigned levels) {
    sql::Value v = value(0);
    for (unsigned i = 0; i < levels; ++i) {
      if (below(2) == 0) {
        v = sql::Value(sql::Array{{std::move(v), value(0)}});
      } else {
        v = sql::Value(sql::Object{{{key(), std::move(v)}}});
      }
    }
    return v;
  }

 private:
  // An object of a geometry's shape, which is no geometry.
  sql::Value geometry_shape() {
    const auto n = [this] { return sql::Value(sql::Number(static_cast<std::int64_t>(below(9)))); };
    const sql::Value pair(sql::Array{{n(), n()}});
    sql::Object o;
    switch (below(3)) {
      case 0:
        o.entries.insert_or_assign("type", sql::Value(sql::Strand{"Point"}));
        o.entries.insert_or_assign("coordinates", pair);
        break;
      case 1:
        o.entries.insert_or_assign("type", sql::Value(sql::Strand{"MultiPoint"}));
        o.entries.insert_or_assign("coordinates", sql::Value(sql::Array{{pair, pair}}));
        break;
      default:
        o.entries.insert_or_assign("type", sql::Value(sql::Strand{"GeometryCollection"}));
        o.entries.insert_or_assign("geometries", sql::Value(sql::Array{{geometry_shape()}}));
        break;
    }
    return sql::Value(std::move(o));
  }
  // A text built of the pieces of record ids, datetimes and uuids, quotes, backticks and brackets.
  std::string lookalike() {
    static constexpr std::string_view kPieces[] = {
        "t", "cmd", ":", "`", "'", "\"", "\u27e8", "\u27e9", "2026-01-02T03:04:05Z", "2026-01-02",
        "0190d1b2-8f3a-7c4e-9a1b-2c3d4e5f6a7b", ", ", "{", "}", "[", "]", "\\", "r", "d", "u", "s", " ", "1", "..", "ls"};
    std::string out;
    for (std::size_t n = 1 + below(7); n > 0; --n) out += kPieces[below(std::size(kPieces))];
    return out;
  }

  sql::Value geometry() { return shapes_.empty() ? sql::Value() : shapes_[below(shapes_.size())]; }

  // A record range between ids of any kind. An object bound with a key of both quotes has no text
  // (the export refuses it, see WhatNoTextReadsBackStopsTheExportNamingTheRecord): that one is
  // drawn inside a list, where it reads back.
  sql::Value range() {
    const auto bound = [this]() {
      sql::Id id = this->id();
      if (const auto* o = std::get_if<3>(&id)) {
        const bool both = std::ranges::any_of(o->entries, [](const auto& e) {
          return e.first.find('\'') != std::string::npos && e.first.find('"') != std::string::npos;
        });
        if (both) id = sql::Id(sql::Array{{sql::Value(*o)}});
      }
      sql::Bound b{sql::Bound::Unbounded{}};
      if (below(3) == 0) return b;
      if (below(2) == 0) {
        b = sql::Bound{sql::Bound::Included{}};
        std::get<sql::Bound::Included>(b).id = std::move(id);
      } else {
        b = sql::Bound{sql::Bound::Excluded{}};
        std::get<sql::Bound::Excluded>(b).id = std::move(id);
      }
      return b;
    };
    sql::Bound beg = bound();
    return sql::Value(sql::Range{tables_[below(tables_.size())], std::move(beg), bound()});
  }

  test::RandomRecordNames names_;
  std::vector<std::string> tables_ = {"cam", "a\\", "my room", "it's", "line\nfeed", "carriage\rreturn\r\n"};
  std::vector<sql::Value> shapes_;
};

constexpr std::string_view kShapes =
    "RETURN [(1.5, -2), { type: 'LineString', coordinates: [[0, 0], [1, 1]] },"
    "{ type: 'Polygon', coordinates: [[[0, 0], [4, 0], [4, 4], [0, 0]]] },"
    "{ type: 'MultiPoint', coordinates: [[0, 0], [1, 2]] },"
    "{ type: 'MultiLineString', coordinates: [[[0, 0], [1, 1]], [[2, 2], [3, 3]]] },"
    "{ type: 'MultiPolygon', coordinates: [[[[0, 0], [1, 0], [1, 1], [0, 0]]]] },"
    "{ type: 'GeometryCollection', geometries: [{ type: 'Point', coordinates: [1, 2] }] }]";

// The definitions of every kind; `tb` names each table as written.
std::string definitions_text(RandomStore& draw) {
  std::string text =
      "DEFINE USER ann ON DATABASE PASSWORD 'pw' ROLES EDITOR;"
      "DEFINE TOKEN tk ON DATABASE TYPE HS512 VALUE 'a secret';"
      "DEFINE PARAM $limits VALUE { most: 3, names: ['a\\\\', 'b'] };"
      "DEFINE FUNCTION fn::twice($n: number) { RETURN $n * 2; };"
      "DEFINE FUNCTION fn::edges() { RETURN [1e999, -1e999, (-1e999, 0), t:[1e999]]; };"
      "DEFINE ANALYZER words TOKENIZERS blank, class FILTERS lowercase, ascii;"
      "DEFINE SCOPE account SESSION 1h SIGNUP (CREATE user SET mail = $mail) SIGNIN (SELECT * FROM user WHERE mail = $mail);"
      "DEFINE TOKEN stk ON SCOPE account TYPE HS256 VALUE 'another';";
  for (const std::string& tb : draw.tables()) {
    const std::string t(sql::ident_text(tb).text());
    const std::string clauses[] = {"SCHEMALESS", "SCHEMALESS CHANGEFEED 1h", "SCHEMALESS PERMISSIONS FOR select WHERE true",
                                   "SCHEMALESS COMMENT 'a \\\\ table'"};
    text += "DEFINE TABLE " + t + " " + clauses[draw.below(std::size(clauses))] + ";";
    text += "DEFINE FIELD tag ON " + t + " TYPE option<string> DEFAULT 'none' PERMISSIONS FULL;";
    text += "DEFINE FIELD seen ON " + t + " VALUE $value OR time::now() ASSERT $value != NONE;";
    // Numbers without a literal of their own, in a default and a condition.
    text += "DEFINE FIELD far ON " + t + " DEFAULT [1e999, -1e999, (-1e999, 1)];";
    text += "DEFINE EVENT past ON " + t + " WHEN $after.n > 1e999 THEN (CREATE audit SET past = true);";
    text += "DEFINE INDEX by_n ON " + t + " FIELDS n;";
    text += "DEFINE INDEX one_u ON " + t + " FIELDS u UNIQUE;";
    text += "DEFINE INDEX words_s ON " + t + " FIELDS s SEARCH ANALYZER words BM25 HIGHLIGHTS;";
    text += "DEFINE INDEX near_v ON " + t + " FIELDS v MTREE DIMENSION 2;";
    text += "DEFINE EVENT noted ON " + t + " WHEN $event = 'CREATE' THEN (CREATE audit SET of = $after.id, n = $after.n);";
    text += "DEFINE TABLE " + std::string(sql::ident_text("by n " + tb).text()) +
            " AS SELECT count() AS c, math::sum(n) AS total FROM " + t + " GROUP BY n;";
  }
  return text;
}

TEST(DatabaseRoundTrip, RandomStoresComeBackWhole) {
  static constexpr std::string_view kWords[] = {"north", "door", "yard", "gate", "Room", "cam"};
  for (const std::uint64_t seed : test::index_property_seeds(1200, 2)) {
    const std::string context = "seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) +
                                " repeats it)\n";
    test::TempDir dir;
    auto ds = open_store(dir, "db");
    RandomStore draw(seed);
    draw.set_shapes(answer(*ds, kShapes));
    ASSERT_EQ(failures_of(*ds, definitions_text(draw)), std::vector<std::string>{}) << context;

    // Records: every value kind under fields of odd names, the indexed fields n, u, s and v, and
    // edges between them.
    std::string text;
    Variables vars;
    std::vector<std::string> made;
    std::size_t unique = 0;
    for (std::size_t i = 0; i < 40; ++i) {
      const std::string p = "r" + std::to_string(i);
      const std::string& tb = draw.tables()[draw.below(draw.tables().size())];
      sql::Object content;
      for (std::size_t n = draw.below(5); n > 0; --n) content.entries.insert_or_assign(draw.key(), draw.value(3));
      if (draw.below(4) > 0) content.entries.insert_or_assign("n", sql::Value(sql::Number(std::int64_t(draw.below(4)))));
      if (draw.below(2) == 0) content.entries.insert_or_assign("u", sql::Value(sql::Number(std::int64_t(unique++))));
      if (draw.below(2) == 0) {
        content.entries.insert_or_assign(
            "s", sql::Value(sql::Strand{std::string(kWords[draw.below(6)]) + " " + std::string(kWords[draw.below(6)])}));
      }
      {  // every record of an MTREE index holds its vector
        content.entries.insert_or_assign(
            "v", sql::Value(sql::Array{{sql::Value(sql::Number(std::int64_t(draw.below(9)))),
                                        sql::Value(sql::Number(std::int64_t(draw.below(9))))}}));
      }
      vars[p] = sql::Value(sql::Thing{tb, draw.id()});
      vars[p + "c"] = sql::Value(std::move(content));
      text += "CREATE $" + p + " CONTENT $" + p + "c;";
      made.push_back(p);
    }
    // Values nested as deep as the store keeps them, and a parameter of any kind.
    vars["deep"] = draw.nested(100);
    vars["param"] = draw.value(3);
    text += "CREATE cam:deep SET deep = $deep, n = 3, v = [2, 2]; DEFINE PARAM $drawn VALUE $param;";
    // A few values past 1 MiB: a byte string, a text, a list and an object.
    vars["big"] = random_bytes(draw.rng(), (std::size_t{1} << 20) + draw.below(1000));
    text += "CREATE cam:big SET data = $big, n = 1, v = [0, 0];";
    {
      constexpr std::string_view kSpelled = "ab 'q' \"d\" \\ \u27e8x\u27e9 `t` \n\t";
      std::string long_text;
      while (long_text.size() <= (std::size_t{1} << 20)) long_text += kSpelled;
      long_text += std::to_string(draw.below(1000));
      sql::Array list;
      sql::Object object;
      for (std::size_t n = 0; n < 1100; ++n) {
        sql::Value piece(sql::Strand{std::string(900 + n % 97, "xy'\"\\"[n % 5])});
        list.values.push_back(piece);
        object.entries.insert_or_assign(draw.key() + std::to_string(n), std::move(piece));
      }
      vars["bigtext"] = sql::Value(sql::Strand{std::move(long_text)});
      vars["biglist"] = sql::Value(std::move(list));
      vars["bigobject"] = sql::Value(std::move(object));
      text += "CREATE cam:bigger SET t = $bigtext, l = $biglist, o = $bigobject, n = 2, v = [1, 1];";
    }
    for (std::size_t i = 0; i + 1 < made.size(); i += 3) {
      const std::string e = "e" + std::to_string(i);
      vars[e] = draw.value(2);
      // Every other edge has an id of its own, of any value.
      if (draw.below(2) == 0) {
        vars[e + "id"] = sql::Value(sql::Thing{"links", sql::Id(sql::Array{{draw.value(1)}})});
        text += "RELATE $" + made[i] + "->links->$" + made[i + 1] + " SET id = $" + e + "id, at = $" + e + ";";
      } else {
        text += "RELATE $" + made[i] + "->links->$" + made[i + 1] + " SET at = $" + e + ";";
      }
    }
    const std::vector<std::string> failed = failures_of(*ds, text, vars);
    // A random id may repeat one already made, or hold a list whose text element begins with a
    // byte the key encoding keeps for itself: that CREATE alone is refused, and not in the store.
    for (const std::string& f : failed) {
      EXPECT_TRUE(f.find("already exists") != std::string::npos || f.find("Key encoding error") != std::string::npos)
          << context << f;
    }

    // Now and then one record holds what no text reads back: the export stops there, naming it.
    if (const std::string& p = made[draw.below(made.size())]; draw.below(3) == 0) {
      const sql::Value ids = answer(*ds, "SELECT VALUE id FROM $" + p + "");
      const auto* found = std::get_if<sql::Array>(&ids.variant());
      // (A record whose CREATE was refused is not there to take it.)
      if (found != nullptr && found->values.size() == 1 && std::holds_alternative<sql::Thing>(found->values[0].variant())) {
        sql::Bound beg{sql::Bound::Included{}};
        std::get<sql::Bound::Included>(beg).id = sql::Id(sql::Object{{{"it's \"q\"", draw.value(1)}}});
        vars["unreadable"] = draw.below(2) == 0
                                 ? sql::Value(sql::Strand{draw.key() + std::string(1, '\0') + draw.key()})
                                 : sql::Value(sql::Range{"cam", std::move(beg), sql::Bound{sql::Bound::Unbounded{}}});
        ASSERT_EQ(failures_of(*ds, "UPDATE $" + p + " SET unreadable = [$unreadable]", vars), std::vector<std::string>{})
            << context;
        const auto [sent, done] = export_of(*ds, app_main());
        ASSERT_FALSE(done.has_value()) << context;
        EXPECT_TRUE(done.error().to_string().starts_with("An error occurred: The record `" +
                                                         sql::display(found->values.front()) + "` cannot be exported"))
            << context << done.error().to_string();
        EXPECT_TRUE(export_cut_short(joined(sent))) << context;
        ASSERT_EQ(failures_of(*ds, "UPDATE $" + p + " UNSET unreadable", vars), std::vector<std::string>{}) << context;
      }
    }

    auto copy = round_trip(dir, *ds, "copy", context);
    expect_same_holdings(*copy, *ds, context);
    {
      // The same dump as earlier builds wrote it, without the promise and the end mark, imports too.
      std::string earlier = joined(export_of(*ds, app_main()).first);
      ASSERT_TRUE(earlier.starts_with(std::string(kExportPromise) + "\n")) << context;
      ASSERT_TRUE(earlier.ends_with(std::string(kExportEndMark) + "\n")) << context;
      earlier = earlier.substr(kExportPromise.size() + 1, earlier.size() - kExportPromise.size() - kExportEndMark.size() - 2);
      EXPECT_FALSE(export_cut_short(earlier)) << context;
      auto restored = open_store(dir, "earlier");
      const Result<void> imported = datastore_import(*restored, earlier, app_main(), {});
      ASSERT_TRUE(imported.has_value()) << context << shortened(imported.error().to_string());
      expect_same_holdings(*restored, *ds, context);
    }

    // The indexes of the copy answer as those of the original.
    for (const std::string& tb : draw.tables()) {
      const std::string t(sql::ident_text(tb).text());
      const std::string queries[] = {
          "SELECT VALUE id FROM " + t + " WHERE n = 1",
          "SELECT VALUE id FROM " + t + " WHERE n IN [2, 3]",
          "SELECT VALUE id FROM " + t + " WHERE u = 3",
          "SELECT VALUE id FROM " + t + " WHERE s @@ 'door'",
          "SELECT VALUE id FROM " + t + " WHERE v <|3|> [4, 4]",
      };
      for (const std::string& q : queries) {
        sql::Value want = answer(*ds, q);
        sql::Value got = answer(*copy, q);
        for (sql::Value* v : {&want, &got}) {
          if (auto* a = std::get_if<sql::Array>(&v->variant())) {
            std::sort(a->values.begin(), a->values.end(),
                      [](const sql::Value& x, const sql::Value& y) { return sql::display(x) < sql::display(y); });
          }
        }
        EXPECT_EQ(got, want) << context << q << "\n  copy:     " << sql::display(got) << "\n  original: "
                             << sql::display(want);
      }
    }
  }
}

// One part of an edge's id as written between RELATE's arrows, and the value it stands for.
struct DrawnPart {
  std::string text;
  sql::Value value;
};

DrawnPart drawn_whole(RandomStore& draw, Variables& vars, const std::vector<sql::Thing>& ends, unsigned depth, bool list);

// A part of a computed edge id: a parameter of any value, an expression, a call, a record id of
// an end, or (above depth 0) a list or an object of such parts. Parameters go into `vars`.
DrawnPart drawn_part(RandomStore& draw, Variables& vars, const std::vector<sql::Thing>& ends, unsigned depth) {
  const std::string p = "p" + std::to_string(vars.size());
  switch (draw.below(depth > 0 ? 6 : 4)) {
    case 0: {
      vars[p] = draw.value(1);
      return {"$" + p, vars[p]};
    }
    case 1: {
      const auto a = static_cast<std::int64_t>(draw.below(1000));
      const auto b = static_cast<std::int64_t>(draw.below(1000));
      vars[p] = sql::Value(sql::Number(a));
      return {"($" + p + " + " + std::to_string(b) + ")", sql::Value(sql::Number(a + b))};
    }
    case 2: {
      const std::string t = draw.key();
      vars[p] = sql::Value(sql::Strand{t});
      return {"string::concat($" + p + ", '-')", sql::Value(sql::Strand{t + "-"})};
    }
    case 3: {
      vars[p] = sql::Value(ends[draw.below(ends.size())]);
      return {"$" + p, vars[p]};
    }
    default: return drawn_whole(draw, vars, ends, depth - 1, draw.below(2) == 0);
  }
}

// A list or an object of one to three parts.
DrawnPart drawn_whole(RandomStore& draw, Variables& vars, const std::vector<sql::Thing>& ends, unsigned depth, bool list) {
  std::string text = list ? "[" : "{ ";
  sql::Array a;
  sql::Object o;
  for (std::size_t n = 1 + draw.below(3), i = 0; i < n; ++i) {
    DrawnPart part = drawn_part(draw, vars, ends, depth);
    if (i > 0) text += ", ";
    if (list) {
      text += part.text;
      a.values.push_back(std::move(part.value));
    } else {
      // A key of both quotes has no text an object reads (the export writes such an id through
      // CONTENT, see EdgesWhoseOwnIdsHoldComputedFormsComeBackUnderTheirKeys): it keeps one kind.
      std::string key = draw.key();
      if (key.find('\'') != std::string::npos) std::erase(key, '"');
      text += std::string(sql::object_key_text(key).text()) + ": " + part.text;
      o.entries.insert_or_assign(key, std::move(part.value));
    }
  }
  text += list ? "]" : " }";
  return {std::move(text), list ? sql::Value(std::move(a)) : sql::Value(std::move(o))};
}

// Edges whose own ids are written with computed list and object parts (parameters of any value,
// expressions, calls), made on every road RELATE takes: each is stored under its computed id, and
// after an export and an import it is found by that id and from both its ends, with its own ends.
TEST(DatabaseRoundTrip, EdgesWithComputedIdsComeBackWholeAndReachable) {
  for (const std::uint64_t seed : test::index_property_seeds(3100, 3)) {
    const std::string context = "seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) +
                                " repeats it)\n";
    test::TempDir dir;
    auto ds = open_store(dir, "db");
    RandomStore draw(seed);
    draw.set_shapes(answer(*ds, kShapes));

    // The ends: records of odd names, each made alone (a drawn id may repeat one or be refused).
    std::vector<sql::Thing> ends;
    for (std::size_t i = 0; ends.size() < 8 && i < 40; ++i) {
      const sql::Thing end{draw.tables()[draw.below(draw.tables().size())], draw.id()};
      if (failures_of(*ds, "CREATE $end", Variables{{"end", sql::Value(end)}}).empty()) ends.push_back(end);
    }
    ASSERT_GE(ends.size(), 2u) << context;

    struct Edge {
      sql::Thing id, in, out;
      std::int64_t n;
    };
    std::vector<Edge> edges;
    static constexpr std::string_view kRoads[] = {
        "RELATE $in -> EDGE -> $out SET n = NUM;",
        "RELATE [$in, $other] -> EDGE -> $out SET n = NUM;",
        "RELATE $in -> EDGE -> [$out, $other] SET n = NUM;",
        "RETURN { RELATE $in -> EDGE -> $out SET n = NUM; };",
        "BEGIN; RELATE $in -> EDGE -> $out SET n = NUM; COMMIT;",
        "RETURN (RELATE $in -> EDGE -> $out SET n = NUM);",
    };
    for (std::int64_t n = 0; n < 30; ++n) {
      Variables vars;
      const DrawnPart whole = drawn_whole(draw, vars, ends, 2, draw.below(2) == 0);
      const auto* list = std::get_if<sql::Array>(&whole.value.variant());
      const sql::Thing id{"links", list != nullptr ? sql::Id(*list) : sql::Id(std::get<sql::Object>(whole.value.variant()))};
      // Two drawn ids that are one record make one edge: the later one is left out.
      if (std::ranges::any_of(edges, [&](const Edge& e) { return held_alike(sql::Value(e.id), sql::Value(id)); })) continue;
      const Edge edge{id, ends[draw.below(ends.size())], ends[draw.below(ends.size())], n};
      vars["in"] = sql::Value(edge.in);
      vars["out"] = sql::Value(edge.out);
      vars["other"] = sql::Value(ends[draw.below(ends.size())]);
      std::string text(kRoads[draw.below(std::size(kRoads))]);
      text.replace(text.find("EDGE"), 4, "links:" + whole.text);
      text.replace(text.find("NUM"), 3, std::to_string(n));
      const std::vector<std::string> failed = failures_of(*ds, text, vars);
      // A list whose text element begins with a byte the key encoding keeps for itself is refused.
      if (failed.size() == 1 && failed.front().find("Key encoding error") != std::string::npos) continue;
      ASSERT_EQ(failed, std::vector<std::string>{}) << context << text;
      edges.push_back(edge);
    }
    // Most drawn ids are kept: the test is about them.
    ASSERT_GE(edges.size(), 20u) << context;

    auto copy = round_trip(dir, *ds, "copy", context);
    expect_same_holdings(*copy, *ds, context);
    for (Datastore* store : {ds.get(), copy.get()}) {
      const std::string which = context + (store == ds.get() ? "original: " : "copy: ");
      ASSERT_EQ(sql::display(answer(*store, "RETURN count(SELECT id FROM links)")), std::to_string(edges.size())) << which;
      for (const Edge& e : edges) {
        const Variables vars{{"id", sql::Value(e.id)}, {"in", sql::Value(e.in)}, {"out", sql::Value(e.out)}};
        const std::string what = which + sql::display(e.id);
        // By its id, whole: its ends and its data.
        auto by_id = store->execute("SELECT VALUE [id, in, out, n] FROM $id", app_main(), vars).value();
        ASSERT_TRUE(by_id.front().result.has_value()) << what;
        const sql::Value want(sql::Array{{sql::Value(sql::Array{{sql::Value(e.id), sql::Value(e.in), sql::Value(e.out),
                                                                 sql::Value(sql::Number(e.n))}})}});
        EXPECT_TRUE(held_alike(*by_id.front().result, want))
            << what << "\n  given: " << sql::display(*by_id.front().result);
        // From both ends, through the graph.
        for (const char* walk : {"SELECT VALUE ->links FROM ONLY $in", "SELECT VALUE <-links FROM ONLY $out"}) {
          auto found = store->execute(walk, app_main(), vars).value();
          ASSERT_TRUE(found.front().result.has_value()) << what << walk << found.front().result.error().to_string();
          const auto* list = std::get_if<sql::Array>(&found.front().result->variant());
          ASSERT_NE(list, nullptr) << what << walk;
          EXPECT_TRUE(std::ranges::any_of(list->values, [&](const sql::Value& v) { return held_alike(v, sql::Value(e.id)); }))
              << what << " " << walk << "\n  given: " << shortened(sql::display(*found.front().result));
        }
      }
    }
  }
}

}  // namespace engine_dbs_database_export_test
}  // namespace tolvane::dbs
