// The router's Export and Import methods on a real store: file and channel exports, their
// failures, and imports of statement files.
#include "client/router_export.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/dbs/database_export.h"
#include "engine/dbs/datastore.h"
#include "engine/sql/text/display.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_router_export_test {

sql::Value text_value(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class RouterExport : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.datastore = dbs::Datastore::open("speedb://" + dir_.sub("store")).value();
    state_.session.realtime = true;
    ASSERT_TRUE(call(RequestMethod::Use, values(text_value("app"), text_value("main"))).has_value());
  }
  static std::vector<sql::Value> values(sql::Value a, sql::Value b) { return {std::move(a), std::move(b)}; }
  RouteReply call(RequestMethod method, std::vector<sql::Value> v) {
    return route_request(state_, RouterRequest{0, method, RequestParams::from_values(std::move(v))});
  }
  RouteReply with_file(RequestMethod method, const std::string& path) {
    RequestParams params;
    params.file = FilePath{path};
    return route_request(state_, RouterRequest{0, method, std::move(params)});
  }
  // The channel export's items: chunk texts, or "error: " and the failure; then the end.
  std::vector<std::string> export_to_channel() {
    auto channel = rt::Channel<DbResult<std::vector<std::uint8_t>>>::bounded(2);
    RequestParams params;
    params.bytes_sender = std::move(channel.sender);
    auto reply = route_request(state_, RouterRequest{0, RequestMethod::Export, std::move(params)});
    EXPECT_TRUE(reply.has_value());
    std::vector<std::string> items;
    for (auto item = channel.receiver.recv(); item.has_value(); item = channel.receiver.recv()) {
      items.push_back(*item ? std::string((*item)->begin(), (*item)->end()) : "error: " + item->error().to_string());
    }
    return items;
  }

  test::TempDir dir_;
  RouterState state_;
};

TEST_F(RouterExport, AFileExportHoldsExactlyTheDumpAndReplacesTheOldFile) {
  const std::string path = dir_.sub("dump.query");
  write_file(path, "an older, longer file that must go away entirely");
  ASSERT_TRUE(with_file(RequestMethod::Export, path).has_value());
  EXPECT_EQ(file_text(path), std::string(tolvane::dbs::kExportPromise) + "\n" + "-- ------------------------------\n-- OPTION\n-- ------------------------------\n\n"
                             "OPTION IMPORT;\n\n-- END OF EXPORT\n");
  // No temporary file is left beside it.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.sub(""))) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// The temporary file beside the target has a name of its own length: a target whose name is as
// long as a file name may be is written all the same, and nothing is left beside it.
TEST_F(RouterExport, ATargetWithALongFileNameIsWritten) {
  for (const std::size_t length : {std::size_t{226}, std::size_t{255}}) {
    const std::string path = dir_.sub(std::string(length - 6, 'd') + ".query");
    auto done = with_file(RequestMethod::Export, path);
    ASSERT_TRUE(done.has_value()) << length << ": " << done.error().to_string();
    EXPECT_TRUE(file_text(path).ends_with("-- END OF EXPORT\n")) << length;
    std::filesystem::remove(path);
    for (const auto& e : std::filesystem::directory_iterator(dir_.sub(""))) EXPECT_FALSE(e.is_regular_file()) << e.path();
  }
}

TEST_F(RouterExport, FileExportFailures) {
  auto missing_dir = with_file(RequestMethod::Export, dir_.sub("absent/dump.query"));
  ASSERT_FALSE(missing_dir.has_value());
  EXPECT_EQ(missing_dir.error().to_string().rfind("Failed to open `" + dir_.sub("absent/dump.query") + "`: ", 0), 0u);

  // Without a namespace the export fails, and a good dump already there stays whole.
  const std::string path = dir_.sub("kept.query");
  write_file(path, "OPTION IMPORT;\n");
  state_.session.ns.reset();
  auto refused = with_file(RequestMethod::Export, path);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "Specify a namespace to use");
  EXPECT_EQ(file_text(path), "OPTION IMPORT;\n");
  // Neither or both destinations: refused, and the router goes on.
  RequestParams both;
  both.file = FilePath{path};
  both.bytes_sender = rt::Channel<DbResult<std::vector<std::uint8_t>>>::bounded(1).sender;
  EXPECT_FALSE(route_request(state_, RouterRequest{0, RequestMethod::Export, std::move(both)}).has_value());
  EXPECT_FALSE(route_request(state_, RouterRequest{0, RequestMethod::Export, RequestParams{}}).has_value());
}

TEST_F(RouterExport, AChannelExportSendsTheChunksInOrderOrOneError) {
  EXPECT_EQ(export_to_channel(),
            (std::vector<std::string>{std::string(tolvane::dbs::kExportPromise) + "\n", "-- ------------------------------\n", "-- OPTION\n",
                                      "-- ------------------------------\n", "\n", "OPTION IMPORT;\n", "\n",
                                      "-- END OF EXPORT\n"}));
  state_.session.db.reset();
  EXPECT_EQ(export_to_channel(), std::vector<std::string>{"error: Specify a database to use"});
}

// On a store that checks sign-ins, a session that is not an owner of the database gets one
// refusal from either kind of export, and no file appears.
TEST_F(RouterExport, ASessionThatIsNoOwnerExportsNothing) {
  state_.datastore->set_auth_enabled(true);
  const std::string refused = "IAM error: Not enough permissions to perform this action";
  const std::string path = dir_.sub("dump.query");
  auto to_file = with_file(RequestMethod::Export, path);
  ASSERT_FALSE(to_file.has_value());
  EXPECT_EQ(to_file.error().to_string(), refused);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.sub(""))) files += e.is_regular_file();
  EXPECT_EQ(files, 0u);
  EXPECT_EQ(export_to_channel(), std::vector<std::string>{"error: " + refused});
}

TEST_F(RouterExport, ADroppedReceiverEndsTheChannelExportQuietly) {
  auto channel = rt::Channel<DbResult<std::vector<std::uint8_t>>>::bounded(1);
  RequestParams params;
  params.bytes_sender = std::move(channel.sender);
  channel.receiver = rt::Receiver<DbResult<std::vector<std::uint8_t>>>();
  EXPECT_TRUE(route_request(state_, RouterRequest{0, RequestMethod::Export, std::move(params)}).has_value());
  // The router goes on serving meanwhile.
  EXPECT_TRUE(call(RequestMethod::Health, {}).has_value());
}

TEST_F(RouterExport, ImportRunsTheFileAndAnswersTheFirstFailure) {
  ASSERT_TRUE(call(RequestMethod::Set, values(text_value("door"), text_value("north door"))).has_value());
  const std::string good = dir_.sub("good.query");
  write_file(good, "CREATE cam_a:1 SET name = $door; CREATE cam_a:2 SET name = 'yard';");
  ASSERT_TRUE(with_file(RequestMethod::Import, good).has_value());
  auto selected = call(RequestMethod::Select, {sql::Value(sql::Thing{"cam_a", sql::Id(std::int64_t{1})})});
  ASSERT_TRUE(selected.has_value());
  EXPECT_NE(std::get<sql::Value>(*selected), sql::Value());

  const std::string second_fails = dir_.sub("second.query");
  write_file(second_fails, "CREATE cam_a:3; THROW 'stop here'; CREATE cam_a:4;");
  auto failed = with_file(RequestMethod::Import, second_fails);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().to_string(),
            "The query was not executed due to a failed transaction. Line 1: An error occurred: stop here");

  const std::string binary = dir_.sub("binary.query");
  write_file(binary, "CREATE cam_a:5 SET name = '\xff';");
  auto not_text = with_file(RequestMethod::Import, binary);
  ASSERT_FALSE(not_text.has_value());
  EXPECT_EQ(not_text.error().to_string(), "Failed to read `" + binary + "`: stream did not contain valid UTF-8");

  auto absent = with_file(RequestMethod::Import, dir_.sub("absent.query"));
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().to_string().rfind("Failed to open `", 0), 0u);
}

// A failure after the COMMIT line of a file is told at its line of the whole file, whatever the
// file's line ends, with a byte-order mark before it, run or parsed, in a block or out of one.
TEST_F(RouterExport, ImportTellsAFailureAfterACommitLineAtItsLineOfTheFile) {
  struct Case {
    const char* what;
    const char* end;  // line end
    const char* last;  // the statement at line 142
    bool in_block;
  };
  const Case cases[] = {
      {"run", "\n", "THROW 'stop here';", false},
      {"parsed", "\n", "CREATE cam_b:;", false},
      {"run, CR LF", "\r\n", "THROW 'stop here';", false},
      {"parsed, CR LF", "\r\n", "CREATE cam_b:;", false},
      {"run, in a block after the COMMIT", "\n", "THROW 'stop here';", true},
      {"parsed, in a block after the COMMIT, CR LF", "\r\n", "CREATE cam_b:;", true},
  };
  for (const Case& c : cases) {
    std::string text = "\xEF\xBB\xBF-- dump";
    for (const char* line : {"BEGIN TRANSACTION;", "CREATE cam_b:1;", "COMMIT TRANSACTION;"}) {
      text += c.end + std::string(line);
    }
    std::size_t at = 4;
    if (c.in_block) {
      text += c.end + std::string("BEGIN TRANSACTION;");
      ++at;
    }
    for (; at < 141; ++at) text += c.end + std::string("CREATE cam_b:") + std::to_string(at + 1) + ";";
    text += c.end + std::string(c.last) + c.end;
    if (c.in_block) text += std::string("COMMIT TRANSACTION;") + c.end;
    const std::string path = dir_.sub("line142.query");
    write_file(path, text);
    auto failed = with_file(RequestMethod::Import, path);
    ASSERT_FALSE(failed.has_value()) << c.what;
    const std::string told = failed.error().to_string();
    EXPECT_TRUE(told.find("Line 142:") != std::string::npos || told.find("at line 142 ") != std::string::npos)
        << c.what << ": " << told;
    auto some = call(RequestMethod::Select, {sql::Value(sql::Thing{"cam_b", sql::Id(std::int64_t{1})})});
    ASSERT_TRUE(some.has_value());
    EXPECT_EQ(std::get<sql::Value>(*some), sql::Value()) << c.what;
  }
}

// Every kind of definition an export writes, and records of plain, view and edge tables.
constexpr std::string_view kPopulated = R"(
DEFINE USER operator ON DATABASE PASSWORD 'secret-one' ROLES EDITOR COMMENT 'night shift';
DEFINE TOKEN device_key ON DATABASE TYPE HS512 VALUE 'token-key-one';
DEFINE PARAM $threshold VALUE 50;
DEFINE FUNCTION fn::hot($t: number) { RETURN $t > $threshold; } COMMENT 'above the threshold';
DEFINE ANALYZER words TOKENIZERS blank,class FILTERS lowercase,ascii;
DEFINE SCOPE viewer SESSION 1h SIGNIN (SELECT * FROM person WHERE name = $name) SIGNUP (CREATE person SET name = $name);
DEFINE TOKEN scope_key ON SCOPE viewer TYPE HS512 VALUE 'token-key-two';
DEFINE TABLE room SCHEMAFULL PERMISSIONS FOR select FULL, FOR create, update, delete NONE;
DEFINE FIELD name ON room TYPE string ASSERT $value != NONE;
DEFINE FIELD cams ON room TYPE array<record<cam>> DEFAULT [];
DEFINE INDEX room_name ON room FIELDS name UNIQUE;
DEFINE TABLE cam SCHEMALESS CHANGEFEED 1h;
DEFINE FIELD temp ON cam TYPE option<float>;
DEFINE INDEX cam_label ON cam FIELDS label SEARCH ANALYZER words BM25 HIGHLIGHTS;
DEFINE INDEX cam_temp ON cam FIELDS temp;
DEFINE EVENT hot ON cam WHEN $after.temp > 70 THEN (UPDATE alert:last SET cam = $after.id);
DEFINE TABLE cam_count AS SELECT count() AS total FROM cam GROUP ALL;
DEFINE TABLE sees SCHEMALESS;
CREATE room:north SET name = 'north', cams = [cam:a];
CREATE cam:a SET label = 'north door', temp = 21.5;
CREATE cam:b SET label = 'yard gate', temp = 75.0;
CREATE cam:⟨with space⟩ SET label = 'it\'s "quoted"', tags = ['a', 'b'], at = d'2026-01-01T00:00:00Z';
RELATE cam:a->sees->room:north SET since = d'2026-01-02T03:04:05Z';
)";

// What an export and import must keep: the database's and each table's definitions and records
// (or what `queries` shows of them).
std::vector<std::string> database_state(
    RouterState& state,
    std::string_view queries =
        "INFO FOR DB; INFO FOR SCOPE viewer; INFO FOR TABLE room; INFO FOR TABLE cam; INFO FOR TABLE cam_count;"
        "INFO FOR TABLE sees; SELECT * FROM room; SELECT * FROM cam; SELECT * FROM cam_count; SELECT * FROM sees;"
        "SELECT * FROM alert; SELECT id FROM cam WHERE temp = 21.5; SELECT id FROM room WHERE name = 'north';") {
  std::vector<std::string> out;
  auto answers = state.datastore->execute(std::string(queries), state.session, std::nullopt);
  if (!answers) return {"failed: " + answers.error().to_string()};
  for (const auto& a : *answers) out.push_back(a.result ? sql::display(*a.result) : "error: " + a.result.error().to_string());
  return out;
}

// A store of its own in `name`, on app/main.
RouterState fresh_state(const test::TempDir& dir, const std::string& name) {
  RouterState fresh;
  fresh.datastore = dbs::Datastore::open("speedb://" + dir.sub(name)).value();
  fresh.session.realtime = true;
  auto use = route_request(fresh, RouterRequest{0, RequestMethod::Use,
                                                RequestParams::from_values({text_value("app"), text_value("main")})});
  EXPECT_TRUE(use.has_value());
  return fresh;
}

RouteReply import_file(RouterState& state, const std::string& path) {
  RequestParams import;
  import.file = FilePath{path};
  return route_request(state, RouterRequest{0, RequestMethod::Import, std::move(import)});
}

TEST_F(RouterExport, AnExportImportedIntoAFreshStoreGivesTheSameDatabaseAndTheSameExport) {
  const std::string setup = dir_.sub("setup.query");
  write_file(setup, kPopulated);
  auto made = with_file(RequestMethod::Import, setup);
  ASSERT_TRUE(made.has_value()) << made.error().to_string();
  const std::string first = dir_.sub("first.query");
  auto exported = with_file(RequestMethod::Export, first);
  ASSERT_TRUE(exported.has_value()) << exported.error().to_string();
  const std::vector<std::string> before = database_state(state_);
  for (const auto& answer : before) ASSERT_EQ(answer.rfind("error", 0), std::string::npos) << answer;

  RouterState fresh = fresh_state(dir_, "fresh");
  auto imported = import_file(fresh, first);
  ASSERT_TRUE(imported.has_value()) << imported.error().to_string();

  EXPECT_EQ(database_state(fresh), before);
  const std::string second = dir_.sub("second.query");
  RequestParams again;
  again.file = FilePath{second};
  ASSERT_TRUE(route_request(fresh, RouterRequest{0, RequestMethod::Export, std::move(again)}).has_value());
  EXPECT_EQ(file_text(second), file_text(first));
}

// The two records that lost a whole dump: a byte string past 1 MiB, and a record named with a
// trailing backslash. Through a file both come back, and so does everything beside them.
TEST_F(RouterExport, ABigByteStringAndABackslashNameComeBackThroughAFile) {
  sql::Bytes big;
  for (std::size_t i = 0; i < (std::size_t{3} << 19); ++i) big.bytes.push_back(static_cast<std::uint8_t>(i * 7919 % 251));
  ASSERT_TRUE(call(RequestMethod::Set, values(text_value("big"), sql::Value(big))).has_value());
  const std::string setup = dir_.sub("setup.query");
  write_file(setup, "CREATE blob:1 SET data = $big; CREATE type::thing('t', 'a\\\\') SET n = 1; CREATE t:2 SET n = 2;");
  auto made = with_file(RequestMethod::Import, setup);
  ASSERT_TRUE(made.has_value()) << made.error().to_string();
  const std::string dump = dir_.sub("dump.query");
  ASSERT_TRUE(with_file(RequestMethod::Export, dump).has_value());

  RouterState fresh = fresh_state(dir_, "fresh");
  auto imported = import_file(fresh, dump);
  ASSERT_TRUE(imported.has_value()) << imported.error().to_string();
  const std::string state = "SELECT * FROM blob; SELECT * FROM t; RETURN meta::id(`t`:`a\\\\`.id)";
  const std::vector<std::string> before = database_state(state_, state);
  ASSERT_EQ(before.size(), 3u) << before.front();
  EXPECT_EQ(before[2], "'a\\\\'");
  EXPECT_EQ(database_state(fresh, state), before);
}

}  // namespace client_router_export_test
}  // namespace tolvane::client

namespace tolvane::client {
namespace client_router_export_test {

// What an import must leave as it found when it fails: the definitions and the records.
constexpr std::string_view kHeld =
    "INFO FOR DB; INFO FOR TABLE cam; SELECT * FROM cam; SELECT * FROM room; SELECT * FROM sees; SELECT * FROM a;";

// An import applies its whole file or nothing, and a failure names the statement that failed,
// by its line, with that statement's own error. A dump whose records failed kept its definitions
// (its users included) and answered "failed transaction" alone; outside a transaction the
// statements after a failure ran.
TEST_F(RouterExport, AnImportAppliesTheWholeFileOrNothing) {
  const std::string prefix = "The query was not executed due to a failed transaction. ";
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: the import succeeds
  };
  const std::vector<Case> cases = {
      {"a later statement fails", "CREATE a:1;\nCREATE a:2;\n  THROW 'stop';\nCREATE a:3;",
       prefix + "Line 3: An error occurred: stop"},
      {"the records of a dump fail",
       "OPTION IMPORT;\nDEFINE USER night ON DATABASE PASSWORD 'pw' ROLES VIEWER;\nDEFINE TABLE cam SCHEMALESS;\n"
       "BEGIN TRANSACTION;\nUPDATE cam:1 CONTENT { n: 1 };\nUPDATE cam:2 CONTENT { n: 1 + 'x' };\nCOMMIT TRANSACTION;\n",
       prefix + "Line 6: Cannot perform addition with '1' and 'x'"},
      {"a failure before any transaction", "THROW 'first';\nCREATE a:4;", prefix + "Line 1: An error occurred: first"},
      {"two statements on a line", "CREATE a:5; CREATE a:5;",
       prefix + "Line 1: Database record `a:5` already exists"},
      {"a cancelled transaction", "BEGIN;\nCREATE a:6;\nCANCEL;\nCREATE a:7;",
       prefix + "Line 3: The query was not executed due to a cancelled transaction"},
      {"a parse error", "CREATE a:8;\nCREATE a:9 SET = ;",
       "Parse error: Failed to parse query at line 2 column 16 expected a idiom\n  |\n2 | CREATE a:9 SET = ;\n"
       "  |                ^ \n"},
      {"comments only", "-- a note\n/* and another */\n# and a third\n", ""},
      {"nothing at all", "", ""},
      {"a byte-order mark and nothing", "\xEF\xBB\xBF", ""},
      {"a transaction of nothing", "BEGIN;\nCOMMIT;", ""},
      // A dump of the earlier layout (no promise of an end mark) cut inside its block.
      {"an earlier dump cut inside its transaction",
       "OPTION IMPORT;\nDEFINE TABLE cam SCHEMALESS;\nBEGIN TRANSACTION;\nUPDATE cam:1 CONTENT { n: 1 };\n"
       "UPDATE cam:2 CONTENT { n: 2 };\n",
       prefix + "Line 3: the transaction begun here is never committed, so the file was cut short; nothing was imported"},
      {"a second block left open", "BEGIN;\nCREATE a:1;\nCOMMIT;\nBEGIN TRANSACTION;\nCREATE a:2;\nBEGIN;\nCREATE a:3;",
       prefix + "Line 4: the transaction begun here is never committed, so the file was cut short; nothing was imported"},
      // A failure after a committed block is told by its line in the whole file.
      {"a failure after a block", "CREATE a:1;\nBEGIN;\nCREATE a:2;\nCOMMIT;\nCREATE a:3;\nTHROW 'late';\n",
       prefix + "Line 6: An error occurred: late"},
      {"a failure after a block of the earlier layout",
       "OPTION IMPORT;\nBEGIN TRANSACTION;\nUPDATE cam:1 CONTENT { n: 1 };\nCOMMIT TRANSACTION;\n\n"
       "BEGIN TRANSACTION;\nUPDATE cam:2 CONTENT { n: 1 + 'x' };\nCOMMIT TRANSACTION;\n",
       prefix + "Line 7: Cannot perform addition with '1' and 'x'"},
  };
  const std::vector<std::string> before = database_state(state_, kHeld);
  for (const Case& c : cases) {
    const std::string path = dir_.sub("case.query");
    write_file(path, c.text);
    auto done = with_file(RequestMethod::Import, path);
    if (c.error.empty()) {
      EXPECT_TRUE(done.has_value()) << c.what << ": " << done.error().to_string();
    } else {
      ASSERT_FALSE(done.has_value()) << c.what;
      EXPECT_EQ(done.error().to_string(), c.error) << c.what;
    }
    EXPECT_EQ(database_state(state_, kHeld), before) << c.what;
  }
  // A file that starts with a byte-order mark imports as the text after it.
  const std::string marked = dir_.sub("marked.query");
  write_file(marked, "\xEF\xBB\xBF" "CREATE a:1 SET n = 1;");
  ASSERT_TRUE(with_file(RequestMethod::Import, marked).has_value());
  EXPECT_EQ(database_state(state_, "SELECT VALUE n FROM a"), std::vector<std::string>{"[1]"});
}

// An export ends at its end mark: statements after it (and before a second mark at the end) are
// refused with the whole file; a mark that is only a line of a quoted text ends nothing.
TEST_F(RouterExport, AnImportStopsAtItsEndMark) {
  const std::string path = dir_.sub("marks.query");
  const std::string refusal =
      "The query was not executed due to a failed transaction. Line 2: statements follow the end mark of the "
      "export, so the file is not an export as written; nothing was imported";
  for (const std::string& text : {std::string("CREATE a:1;\n-- END OF EXPORT\nCREATE a:2;\n-- END OF EXPORT\n"),
                                 std::string("CREATE a:1;\n-- END OF EXPORT\r\n\n/* x */ CREATE a:2;")}) {
    write_file(path, text);
    auto done = with_file(RequestMethod::Import, path);
    ASSERT_FALSE(done.has_value()) << text;
    EXPECT_EQ(done.error().to_string(), refusal);
    EXPECT_EQ(database_state(state_, "SELECT VALUE id FROM a"), std::vector<std::string>{"[]"}) << text;
  }
  write_file(path, "CREATE a:1 SET t = 'x\n-- END OF EXPORT\ny';\nCREATE a:2;\n\n-- END OF EXPORT\n");
  auto done = with_file(RequestMethod::Import, path);
  ASSERT_TRUE(done.has_value()) << done.error().to_string();
  EXPECT_EQ(database_state(state_, "SELECT VALUE id FROM a"), std::vector<std::string>{"[a:1, a:2]"});
}

// An export that promises its end mark and holds the mark where it does not end the file is
// refused for what it is, a statement after the mark or space after it on its line, not as cut
// short; a mark in other letters is no mark.
TEST_F(RouterExport, AMisplacedEndMarkIsNamedForWhatItIs) {
  const std::string path = dir_.sub("marked.query");
  const std::string head = std::string(tolvane::dbs::kExportPromise) + "\nOPTION IMPORT;\nCREATE a:1;\n";
  const std::string prefix = "The query was not executed due to a failed transaction. ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + "-- END OF EXPORT\nCREATE a:2;\n",
       prefix + "Line 4: statements follow the end mark of the export, so the file is not an export as written; "
                "nothing was imported"},
      {head + "-- END OF EXPORT \n",
       prefix + "Line 4: the end mark of the export has space after it on its line, so the file is not an export as "
                "written; nothing was imported"},
      {head + "-- END OF EXPORT\t\r\n",
       prefix + "Line 4: the end mark of the export has space after it on its line, so the file is not an export as "
                "written; nothing was imported"},
      {head + "-- end of export\n",
       "Failed to read `" + path + "`: the export ends before its end mark: it was cut short"},
  };
  for (const auto& [text, error] : cases) {
    write_file(path, text);
    auto done = with_file(RequestMethod::Import, path);
    ASSERT_FALSE(done.has_value()) << text;
    EXPECT_EQ(done.error().to_string(), error) << text;
    EXPECT_EQ(database_state(state_, "SELECT VALUE id FROM a"), std::vector<std::string>{"[]"}) << text;
  }
  write_file(path, head + "-- END OF EXPORT\n");
  auto whole = with_file(RequestMethod::Import, path);
  EXPECT_TRUE(whole.has_value()) << whole.error().to_string();
}

// A dump cut anywhere (at a statement's end or at any byte) is refused, and the store it was
// imported into stays as it was; the whole dump then imports.
TEST_F(RouterExport, ADumpCutShortIsRefusedWhereverItIsCut) {
  const std::string setup = dir_.sub("setup.query");
  write_file(setup, kPopulated);
  ASSERT_TRUE(with_file(RequestMethod::Import, setup).has_value());
  const std::string dump_path = dir_.sub("dump.query");
  ASSERT_TRUE(with_file(RequestMethod::Export, dump_path).has_value());
  const std::string dump = file_text(dump_path);
  const std::string mark = "-- END OF EXPORT\n";
  ASSERT_TRUE(dump.ends_with(mark));
  const std::string head = std::string(tolvane::dbs::kExportPromise) + "\n" + "-- ------------------------------\n-- OPTION\n-- ------------------------------\n\nOPTION IMPORT;\n";
  ASSERT_TRUE(dump.starts_with(head));

  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < dump.size(); ++i) {
    if (dump[i] == ';') cuts.push_back(i + 1);
  }
  std::mt19937_64 rng(128);
  for (int n = 0; n < 40; ++n) cuts.push_back(head.size() + rng() % (dump.size() - 1 - head.size()));
  cuts.push_back(dump.size() - mark.size());  // everything but the mark
  cuts.push_back(dump.size() - 2);            // the mark cut by one letter

  RouterState fresh = fresh_state(dir_, "fresh");
  const std::vector<std::string> empty = database_state(fresh);
  const std::string cut_path = dir_.sub("cut.query");
  for (const std::size_t cut : cuts) {
    write_file(cut_path, dump.substr(0, cut));
    auto done = import_file(fresh, cut_path);
    ASSERT_FALSE(done.has_value()) << "cut at " << cut << " of " << dump.size();
    EXPECT_EQ(done.error().to_string(),
              "Failed to read `" + cut_path + "`: the export ends before its end mark: it was cut short")
        << "cut at " << cut;
    ASSERT_EQ(database_state(fresh), empty) << "cut at " << cut;
  }
  // A cut inside the head leaves no statement of the export: what is left imports as any file.
  for (std::size_t cut = 0; cut < head.size(); ++cut) {
    write_file(cut_path, dump.substr(0, cut));
    (void)import_file(fresh, cut_path);
    ASSERT_EQ(database_state(fresh), empty) << "cut at " << cut;
  }
  // The whole dump, and the dump without its last line break, import.
  write_file(cut_path, dump.substr(0, dump.size() - 1));
  auto whole = import_file(fresh, cut_path);
  ASSERT_TRUE(whole.has_value()) << whole.error().to_string();
  EXPECT_EQ(database_state(fresh), database_state(state_));
}

// After an import the router defined every index of the database again, which ran the events of
// every indexed table once more, even of tables the file never named.
TEST_F(RouterExport, AnImportLeavesTheTablesItDoesNotNameAlone) {
  const std::string setup = dir_.sub("setup.query");
  write_file(setup,
             "DEFINE INDEX by_n ON cam FIELDS n;"
             "DEFINE EVENT counted ON cam WHEN true THEN (CREATE audit SET of = $after.id);"
             "DEFINE FIELD runs ON cam VALUE ($value OR 0) + 1;"
             "CREATE cam:1 SET n = 1;");
  ASSERT_TRUE(with_file(RequestMethod::Import, setup).has_value());
  const std::string seen = "SELECT VALUE of FROM audit; SELECT VALUE runs FROM cam";
  const std::vector<std::string> before = database_state(state_, seen);
  ASSERT_EQ(before, (std::vector<std::string>{"[cam:1]", "[1]"}));
  const std::string other = dir_.sub("other.query");
  write_file(other, "CREATE room:1 SET n = 2;");
  ASSERT_TRUE(with_file(RequestMethod::Import, other).has_value());
  EXPECT_EQ(database_state(state_, seen), before);
  // The import's own index step keeps the indexes of what it writes.
  write_file(other, "DEFINE INDEX room_n ON room FIELDS n; CREATE room:2 SET n = 3;");
  ASSERT_TRUE(with_file(RequestMethod::Import, other).has_value());
  EXPECT_EQ(database_state(state_, "SELECT VALUE id FROM room WHERE n = 3"), std::vector<std::string>{"[room:2]"});
}

// An import of a directory ended the router; an export renamed its file over a symbolic link, a
// private file's mode and a special file, and over a directory's place.
TEST_F(RouterExport, TheFileCommandsKeepWhatIsAtThePath) {
  namespace fs = std::filesystem;
  const std::string folder = dir_.sub("folder");
  fs::create_directories(folder);
  auto imported = with_file(RequestMethod::Import, folder);
  ASSERT_FALSE(imported.has_value());
  EXPECT_EQ(imported.error().to_string(), "Failed to open `" + folder + "`: Is a directory");
  EXPECT_TRUE(call(RequestMethod::Health, {}).has_value());

  auto into_folder = with_file(RequestMethod::Export, folder);
  ASSERT_FALSE(into_folder.has_value());
  EXPECT_EQ(into_folder.error().to_string(), "Failed to open `" + folder + "`: Is a directory");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));

  const std::string dump = std::string(tolvane::dbs::kExportPromise) + "\n" + "-- ------------------------------\n-- OPTION\n-- ------------------------------\n\n"
                           "OPTION IMPORT;\n\n-- END OF EXPORT\n";
  // A private file keeps its mode.
  const std::string secret = dir_.sub("secret.query");
  write_file(secret, "old");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(with_file(RequestMethod::Export, secret).has_value());
  EXPECT_EQ(file_text(secret), dump);
  EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A link stays a link, and its target (through a second link, of a relative path) takes the dump.
  const std::string link = dir_.sub("link.query");
  const std::string hop = dir_.sub("hop.query");
  fs::create_symlink("secret.query", hop);
  fs::create_symlink(hop, link);
  write_file(secret, "old");
  ASSERT_TRUE(with_file(RequestMethod::Export, link).has_value());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(hop));
  EXPECT_EQ(file_text(secret), dump);
  EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // A link to no file yet makes its target.
  const std::string dangling = dir_.sub("dangling.query");
  fs::create_symlink("made.query", dangling);
  ASSERT_TRUE(with_file(RequestMethod::Export, dangling).has_value());
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(file_text(dir_.sub("made.query")), dump);

  // A named pipe is written into, and stays a pipe.
  const std::string pipe = dir_.sub("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string piped;
  std::thread reader([&] { piped = file_text(pipe); });
  auto to_pipe = with_file(RequestMethod::Export, pipe);
  reader.join();
  ASSERT_TRUE(to_pipe.has_value()) << to_pipe.error().to_string();
  EXPECT_EQ(piped, dump);
  EXPECT_TRUE(fs::is_fifo(pipe));
  // No temporary file is left anywhere.
  for (const auto& e : fs::directory_iterator(dir_.sub(""))) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".export-")) << e.path();
  }
}

// Root passes every folder's mode: for its lifetime this thread leaves the override of file
// permissions out of its effective capabilities (which are the thread's own), and takes it back.
// `also_owner`: the override of file ownership too (a sticky folder's rule).
class WithoutPermissionOverride {
 public:
  explicit WithoutPermissionOverride(bool also_owner = false) {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &header_, data_) != 0) {
      failed_ = true;
      return;
    }
    saved_ = data_[0].effective;
    data_[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    if (also_owner) data_[0].effective &= ~(1u << CAP_FOWNER);
    failed_ = ::syscall(SYS_capset, &header_, data_) != 0;
    dropped_ = !failed_;
  }
  ~WithoutPermissionOverride() {
    if (!dropped_) return;
    data_[0].effective = saved_;
    (void)::syscall(SYS_capset, &header_, data_);
  }
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
  bool failed() const { return failed_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data_[2]{};
  std::uint32_t saved_ = 0;
  bool dropped_ = false;
  bool failed_ = false;
};

std::string empty_dump() {
  return std::string(tolvane::dbs::kExportPromise) + "\n" +
         "-- ------------------------------\n-- OPTION\n-- ------------------------------\n\n"
         "OPTION IMPORT;\n\n-- END OF EXPORT\n";
}

// A file the user may write in a folder where no file can be made takes the dump in place (no
// temporary can be made beside it); a new file there cannot be made at all.
TEST_F(RouterExport, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  namespace fs = std::filesystem;
  const std::string folder = dir_.sub("closed");
  fs::create_directories(folder);
  const std::string path = folder + "/dump.query";
  write_file(path, "an older, longer file that must go away entirely");
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  RouteReply written, made;
  {
    const WithoutPermissionOverride plain_user;
    ASSERT_FALSE(plain_user.failed());
    written = with_file(RequestMethod::Export, path);
    made = with_file(RequestMethod::Export, folder + "/new.query");
  }
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_EQ(file_text(path), empty_dump());
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().to_string(), "Failed to open `" + folder + "/new.query`: Permission denied");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"dump.query"});
}

// A target with other hard links is written in place: every name of it holds the new dump.
TEST_F(RouterExport, ATargetWithOtherHardLinksIsWrittenInPlace) {
  namespace fs = std::filesystem;
  const std::string path = dir_.sub("dump.query");
  const std::string other = dir_.sub("other.query");
  write_file(path, "an older, longer file that must go away entirely");
  fs::create_hard_link(path, other);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(with_file(RequestMethod::Export, path).has_value());
  EXPECT_EQ(file_text(path), empty_dump());
  EXPECT_EQ(file_text(other), empty_dump());
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  // A file of one name is still replaced whole through a temporary beside it.
  fs::remove(other);
  ASSERT_TRUE(with_file(RequestMethod::Export, path).has_value());
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(file_text(path), empty_dump());
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file of the user's own that the user may not write is refused as opening it would be, before
// anything is written, and stays as it was; once writable it takes the dump.
TEST_F(RouterExport, AReadOnlyTargetIsRefusedAndKept) {
  namespace fs = std::filesystem;
  const std::string folder = dir_.sub("kept");
  fs::create_directories(folder);
  const std::string path = folder + "/dump.query";
  write_file(path, "a dump the user keeps");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
  RouteReply refused;
  {
    const WithoutPermissionOverride plain_user;
    ASSERT_FALSE(plain_user.failed());
    refused = with_file(RequestMethod::Export, path);
  }
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "Failed to open `" + path + "`: Permission denied");
  EXPECT_EQ(file_text(path), "a dump the user keeps");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"dump.query"});
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  {
    const WithoutPermissionOverride plain_user;
    ASSERT_TRUE(with_file(RequestMethod::Export, path).has_value());
  }
  EXPECT_EQ(file_text(path), empty_dump());
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"dump.query"});
}

// In a sticky folder that is not the user's, another owner's file the user may write takes the
// dump in place: a rename over it would fail once the whole dump was written. The user's own file
// there is still replaced through a temporary. Needs root, to give the folder and the file owners.
TEST_F(RouterExport, AnotherOwnersFileInAStickyFolderIsWrittenInPlace) {
  namespace fs = std::filesystem;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder and the file other owners";
  constexpr uid_t kFolderOwner = 65534;
  constexpr uid_t kFileOwner = 65533;
  const std::string folder = dir_.sub("shared");
  fs::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), kFolderOwner, kFolderOwner), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  const std::string path = folder + "/dump.query";
  write_file(path, "an older, longer file that must go away entirely");
  ASSERT_EQ(::chown(path.c_str(), kFileOwner, kFileOwner), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::string own = folder + "/own.query";
  write_file(own, "the user's own file");
  struct stat own_before {};
  ASSERT_EQ(::stat(own.c_str(), &own_before), 0);
  RouteReply written, replaced;
  {
    const WithoutPermissionOverride plain_user(true);
    ASSERT_FALSE(plain_user.failed());
    written = with_file(RequestMethod::Export, path);
    replaced = with_file(RequestMethod::Export, own);
  }
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_EQ(file_text(path), empty_dump());
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, kFileOwner);
  ASSERT_TRUE(replaced.has_value()) << replaced.error().to_string();
  EXPECT_EQ(file_text(own), empty_dump());
  ASSERT_EQ(::stat(own.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, own_before.st_ino);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"dump.query", "own.query"}));
}

}  // namespace client_router_export_test
}  // namespace tolvane::client
