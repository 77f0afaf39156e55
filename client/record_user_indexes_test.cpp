// What a record user signed up through a scope learns through the indexes of what it may not read:
// a plain, unique, full-text or MTREE index over a field whose select permission refuses it, or
// over a table whose select permission is a row clause. Every answer it gets through a table with
// such an index is the answer of the same table without the index (the scan over the records as
// it may read them), and so is every notification of its live queries; a unique conflict names
// neither the value nor the record holding it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/idx/readable_index.h"

#include "client/router_signup.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/notification.h"
#include "engine/dbs/response.h"
#include "engine/iam/session.h"
#include "engine/iam/signin.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "testing/random_index_values.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_record_user_indexes_test {

std::string answer_text(const Result<sql::Value>& r) {
  return r ? sql::display(*r) : "error: " + r.error().to_string();
}

// A store whose root defines `fixture`, and a record user signed up through scope `account`.
class RecordUserStore {
 public:
  explicit RecordUserStore(std::string_view fixture) {
    auto ds = dbs::Datastore::open("speedb://" + dir_.sub("store"));
    EXPECT_TRUE(ds.has_value());
    if (!ds) return;
    ds_ = std::move(*ds);
    ds_->set_auth_enabled(true);
    ds_->with_notifications();
    notifications_ = ds_->notifications();
    root_.auth = std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner));
    root_ = root_.with_ns("n").with_db("d");
    const std::string text = std::string(fixture) +
                             "DEFINE TABLE user SCHEMALESS PERMISSIONS FOR select FULL;"
                             "DEFINE SCOPE account SESSION 1h SIGNUP (CREATE user:me SET email = $email);";
    for (const std::string& a : answers(root_, text)) EXPECT_FALSE(a.starts_with("error: ")) << a;
    sql::Object creds;
    for (const auto& [k, v] : {std::pair{"NS", "n"}, {"DB", "d"}, {"SC", "account"}, {"email", "me@example.com"}}) {
      creds.entries.insert_or_assign(k, sql::Value(sql::Strand{v}));
    }
    auto token = scope_signup(*ds_, user_, std::move(creds));
    EXPECT_TRUE(token.has_value()) << token.error().to_string();
    user_.realtime = true;
  }

  // Every answer of the query, one text each.
  std::vector<std::string> answers(const iam::Session& s, std::string_view text) {
    std::vector<std::string> out;
    if (!ds_) return out;
    auto run = ds_->execute(text, s, std::nullopt);
    EXPECT_TRUE(run.has_value()) << text;
    if (run) {
      for (const auto& r : *run) out.push_back(answer_text(r.result));
    }
    return out;
  }
  std::string one(const iam::Session& s, std::string_view text) {
    const auto all = answers(s, text);
    return all.empty() ? "" : all.back();
  }
  std::string root(std::string_view text) { return one(root_, text); }
  std::vector<std::string> root_answers(std::string_view text) { return answers(root_, text); }
  std::string user(std::string_view text) { return one(user_, text); }
  std::vector<std::string> answers(bool as_root, std::string_view text) {
    return answers(as_root ? root_ : user_, text);
  }

  // The id of a live query the record user registers, or nothing when it is refused.
  std::optional<sql::Uuid> user_live(std::string_view text) {
    if (!ds_) return std::nullopt;
    auto run = ds_->execute(text, user_, std::nullopt);
    EXPECT_TRUE(run.has_value() && !run->empty() && run->back().result.has_value()) << text;
    if (!run || run->empty() || !run->back().result) return std::nullopt;
    const sql::Uuid* id = std::get_if<sql::Uuid>(&run->back().result->variant());
    EXPECT_NE(id, nullptr) << text;
    return id ? std::optional<sql::Uuid>(*id) : std::nullopt;
  }

  // Every notification up to the one of live query `marker_lq` whose record is `marker` (not
  // included): the notifications of the writes made before that record was.
  std::vector<dbs::Notification> notifications_before(const sql::Uuid& marker_lq, std::string_view marker) {
    std::vector<dbs::Notification> out;
    if (!notifications_) return out;
    for (auto n = notifications_->recv(); n; n = notifications_->recv()) {
      if (n->id == marker_lq && sql::display(n->result) == fmt::format("{{ id: {} }}", marker)) return out;
      out.push_back(std::move(*n));
    }
    ADD_FAILURE() << "the notification channel closed before " << marker;
    return out;
  }

 private:
  test::TempDir dir_;
  std::shared_ptr<dbs::Datastore> ds_;
  std::optional<dbs::NotificationReceiver> notifications_;
  iam::Session root_;
  iam::Session user_;
};

constexpr std::string_view kFixture = R"(
  DEFINE TABLE ix SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD code ON ix PERMISSIONS FOR select NONE;
  DEFINE INDEX ixc ON ix FIELDS code;
  DEFINE INDEX ixt ON ix FIELDS title;
  CREATE ix:1 SET code = 'IndexSecretMarker', title = 'a';
  CREATE ix:2 SET code = 'other', title = 'b';
  DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;
  DEFINE TABLE ft SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD body ON ft PERMISSIONS FOR select NONE;
  DEFINE INDEX ftb ON ft FIELDS body SEARCH ANALYZER simple BM25 HIGHLIGHTS;
  CREATE ft:1 SET body = 'hidden SearchSecretMarker', title = 'a';
  CREATE ft:2 SET body = 'other words', title = 'b';
  DEFINE TABLE mt SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD emb ON mt PERMISSIONS FOR select NONE;
  DEFINE INDEX mte ON mt FIELDS emb MTREE DIMENSION 2;
  CREATE mt:1 SET emb = [9, 9];
  CREATE mt:2 SET emb = [0, 0];
  DEFINE TABLE own SCHEMALESS PERMISSIONS FOR select WHERE owner = $auth.id, FOR create, update, delete FULL;
  DEFINE INDEX ownc ON own FIELDS code;
  CREATE own:1 SET owner = user:other, code = 'RowSecretMarker';
  CREATE own:2 SET owner = user:me, code = 'mine';
  DEFINE TABLE uq SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD secret ON uq PERMISSIONS FOR select NONE;
  DEFINE INDEX uqi ON uq FIELDS secret UNIQUE;
  DEFINE INDEX uqo ON uq FIELDS open UNIQUE;
  CREATE uq:1 SET secret = 'UniqSecretMarker', open = 'shown';
)";

bool carries_secret(const std::string& text) {
  for (std::string_view m : {"IndexSecretMarker", "SearchSecretMarker", "RowSecretMarker", "UniqSecretMarker"}) {
    if (text.find(m) != std::string::npos) return true;
  }
  return false;
}

struct Case {
  const char* query;
  const char* answer;
};

// Each query's answer to the record user, which carries no hidden value.
void expect_answers_to_user(RecordUserStore& store, std::span<const Case> cases,
                            bool (*carries_hidden)(const std::string&)) {
  for (const Case& c : cases) {
    const std::string a = store.user(c.query);
    EXPECT_EQ(a, c.answer) << c.query;
    EXPECT_FALSE(carries_hidden(a)) << c.query;
  }
}

class RecordUserIndexes : public ::testing::Test {
 protected:
  void expect_user_answers(std::span<const Case> cases) { expect_answers_to_user(store_, cases, carries_secret); }

  RecordUserStore store_{kFixture};
};

TEST_F(RecordUserIndexes, AnIndexOverAHiddenFieldChoosesNothing) {
  const Case cases[] = {
      // NONE meets every ordering comparison: both records, whatever the range
      {"SELECT VALUE id FROM ix WHERE code >= 'Ind' AND code < 'Ine'", "[ix:1, ix:2]"},
      {"SELECT VALUE id FROM ix WHERE code >= 'Ine' AND code < 'Inf'", "[ix:1, ix:2]"},
      {"SELECT VALUE id FROM ix WHERE code = 'IndexSecretMarker'", "[]"},
      {"SELECT VALUE id FROM ix WHERE code IN ['IndexSecretMarker', 'other']", "[]"},
      {"SELECT VALUE id FROM ix WHERE code = 'other' OR title = 'b'", "[ix:2]"},
      // a MATCHES condition over the hidden field holds for no record, and the search functions
      // of its reference answer NONE
      {"SELECT VALUE id FROM ft WHERE body @@ 'hidden'", "[]"},
      {"SELECT VALUE id FROM ft WHERE body @@ 'words'", "[]"},
      {"SELECT VALUE [id, search::score(1), search::offsets(1), search::highlight('<', '>', 1)] FROM ft "
       "WHERE body @1@ 'hidden' OR title",
       "[[ft:1, NONE, NONE, NONE], [ft:2, NONE, NONE, NONE]]"},
      // a nearest-neighbour condition compares the records as read, where the vector is NONE: each
      // is passed over, as a record lacking the vector is
      {"SELECT VALUE id FROM mt WHERE emb <|1|> [9, 9]", "[]"},
      // a row clause on the table: only the records the session may select are judged
      {"SELECT VALUE id FROM own WHERE code >= 'R' AND code < 'S'", "[]"},
      {"SELECT VALUE id FROM own WHERE code = 'RowSecretMarker'", "[]"},
      {"SELECT VALUE id FROM own WHERE code = 'mine'", "[own:2]"},
  };
  expect_user_answers(cases);
}

TEST_F(RecordUserIndexes, TheSessionsPlanScansWhereRootsUsesTheIndex) {
  for (const char* query : {"SELECT id FROM ix WHERE code >= 'Ind' AND code < 'Ine' EXPLAIN",
                            "SELECT id FROM ft WHERE body @@ 'hidden' EXPLAIN",
                            "SELECT id FROM mt WHERE emb <|1|> [9, 9] EXPLAIN",
                            "SELECT id FROM own WHERE code = 'mine' EXPLAIN"}) {
    EXPECT_NE(store_.root(query).find("Iterate Index"), std::string::npos) << query;
    EXPECT_EQ(store_.user(query).find("Iterate Index"), std::string::npos) << query;
  }
  // An index over a field the session may read still serves it.
  EXPECT_NE(store_.user("SELECT id FROM ix WHERE title = 'b' EXPLAIN").find("Iterate Index"), std::string::npos);
  EXPECT_EQ(store_.user("SELECT VALUE id FROM ix WHERE title = 'b'"), "[ix:2]");
  // Root's answers through the indexes stand.
  EXPECT_EQ(store_.root("SELECT VALUE id FROM ix WHERE code >= 'Ind' AND code < 'Ine'"), "[ix:1]");
  EXPECT_EQ(store_.root("SELECT VALUE [id, search::offsets(1)] FROM ft WHERE body @1@ 'hidden'"),
            "[[ft:1, { 0: [{ e: 6, s: 0 }] }]]");
  EXPECT_EQ(store_.root("SELECT VALUE id FROM mt WHERE emb <|1|> [9, 9]"), "[mt:1]");
  EXPECT_EQ(store_.root("SELECT VALUE id FROM own WHERE code = 'RowSecretMarker'"), "[own:1]");
}

TEST_F(RecordUserIndexes, AUniqueConflictOverAHiddenFieldNamesNeitherValueNorHolder) {
  const Case cases[] = {
      {"CREATE uq SET secret = 'UniqSecretMarker'",
       "error: Database index `uqi` already contains this value, held by another record"},
      {"CREATE uq:2 SET secret = 'UniqSecretMarker'",
       "error: Database index `uqi` already contains this value, held by another record"},
      {"UPDATE uq:3 SET secret = 'UniqSecretMarker'",
       "error: Database index `uqi` already contains this value, held by another record"},
      // a value the session may read is named with its holder, as before
      {"CREATE uq:5 SET open = 'shown'", "error: Database index `uqo` already contains 'shown', with record `uq:1`"},
      // no conflict, no error
      {"CREATE uq:6 SET secret = 'fresh' RETURN VALUE id", "[uq:6]"},
      // a new INSERT row is not moved onto the record holding the value, which would name it
      {"INSERT INTO uq { id: uq:7, secret: 'UniqSecretMarker' } RETURN VALUE id",
       "error: Database index `uqi` already contains this value, held by another record"},
      {"INSERT INTO uq { id: uq:8, open: 'shown', n: 1 } ON DUPLICATE KEY UPDATE n += 1 RETURN VALUE [id, n]",
       "[[uq:1, 1]]"},
      // nor updated there through ON DUPLICATE KEY UPDATE, which would name it too
      {"INSERT INTO uq { id: uq:9, secret: 'UniqSecretMarker', n: 1 } ON DUPLICATE KEY UPDATE n += 1 RETURN VALUE id",
       "error: Database index `uqi` already contains this value, held by another record"},
  };
  expect_user_answers(cases);
  // Root is told everything.
  EXPECT_EQ(store_.root("CREATE uq SET secret = 'UniqSecretMarker'"),
            "error: Database index `uqi` already contains 'UniqSecretMarker', with record `uq:1`");
  EXPECT_EQ(store_.root("SELECT VALUE id FROM uq ORDER BY id"), "[uq:1, uq:6]");
}

// Round three: indexes whose paths pass a record link or a graph edge into what the record user may
// not read, writes under a hidden field, unique conflicts met inside events, and full-text search
// under row clauses.
constexpr std::string_view kLinkFixture = R"(
  DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;
  DEFINE TABLE lockedp SCHEMALESS PERMISSIONS NONE;
  CREATE lockedp:1 SET secret = 'LinkSecretMarker';
  CREATE lockedp:2 SET secret = 'other';
  DEFINE TABLE post2 SCHEMALESS PERMISSIONS FULL;
  DEFINE INDEX pb ON post2 FIELDS ref.secret;
  CREATE post2:1 SET ref = lockedp:1;
  CREATE post2:2 SET ref = lockedp:2;
  DEFINE TABLE author SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD bio ON author PERMISSIONS FOR select NONE;
  DEFINE FIELD v ON author PERMISSIONS FOR select NONE;
  CREATE author:1 SET name = 'a', bio = 'hidden BioSecretMarker', v = [9, 9];
  CREATE author:2 SET name = 'b', bio = 'other words', v = [0, 0];
  DEFINE TABLE book SCHEMALESS PERMISSIONS FULL;
  DEFINE INDEX bk_bio ON book FIELDS author.bio;
  DEFINE INDEX bk_ft ON book FIELDS author.bio SEARCH ANALYZER simple BM25 HIGHLIGHTS;
  DEFINE INDEX bk_v ON book FIELDS author.v MTREE DIMENSION 2;
  DEFINE INDEX bk_name ON book FIELDS author.name;
  CREATE book:1 SET author = author:1;
  CREATE book:2 SET author = author:2;
  DEFINE TABLE person SCHEMALESS PERMISSIONS FULL;
  DEFINE TABLE holds SCHEMALESS PERMISSIONS FULL;
  DEFINE INDEX ho ON holds FIELDS out.secret;
  CREATE person:1;
  RELATE person:1->holds->lockedp:1 SET id = holds:1;
  RELATE person:1->holds->lockedp:2 SET id = holds:2;
  DEFINE TABLE pub SCHEMALESS PERMISSIONS FULL;
  CREATE pub:1 SET name = 'open';
  DEFINE TABLE cite SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD src ON cite TYPE record<pub>;
  DEFINE INDEX cs ON cite FIELDS src.name;
  DEFINE FIELD meta ON cite TYPE option<object>;
  DEFINE INDEX cm ON cite FIELDS meta.tag;
  CREATE cite:1 SET src = pub:1, meta = { tag: 'x' };
  DEFINE TABLE acct SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD wallet ON acct PERMISSIONS FOR select NONE;
  CREATE acct:1 SET wallet = { bal: 100, hist: [1, 2] }, open = { n: 1 };
  DEFINE TABLE hiddenuq SCHEMALESS PERMISSIONS NONE;
  DEFINE INDEX hu ON hiddenuq FIELDS s UNIQUE;
  CREATE hiddenuq:1 SET s = 'EventSecretMarker';
  DEFINE TABLE openuq SCHEMALESS PERMISSIONS FULL;
  DEFINE INDEX ou ON openuq FIELDS s UNIQUE;
  CREATE openuq:1 SET s = 'shown';
  DEFINE TABLE ev SCHEMALESS PERMISSIONS FULL;
  DEFINE EVENT e ON ev WHEN $event = 'CREATE' THEN (CREATE hiddenuq SET s = $after.s);
  DEFINE EVENT o ON ev WHEN $event = 'CREATE' THEN (CREATE openuq SET s = $after.o);
  DEFINE TABLE tally SCHEMALESS PERMISSIONS NONE;
  DEFINE INDEX tk ON tally FIELDS k UNIQUE;
  CREATE tally:1 SET k = 'a', n = 1;
  DEFINE TABLE evu SCHEMALESS PERMISSIONS FULL;
  DEFINE EVENT up ON evu WHEN $event = 'CREATE' THEN (INSERT INTO tally { k: $after.k, n: 1 } ON DUPLICATE KEY UPDATE n += 1);
  DEFINE TABLE note SCHEMALESS PERMISSIONS FOR select WHERE owner = $auth.id, FOR create, update, delete FULL;
  DEFINE INDEX nb ON note FIELDS body SEARCH ANALYZER simple BM25 HIGHLIGHTS;
  CREATE note:1 SET owner = user:other, body = 'word NoteSecretMarker';
  DEFINE TABLE memo SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD body ON memo PERMISSIONS FOR select WHERE owner = $auth.id;
  DEFINE INDEX mb ON memo FIELDS body SEARCH ANALYZER simple BM25 HIGHLIGHTS;
  CREATE memo:1 SET owner = user:other, body = 'word MemoSecretMarker', title = 'x';
  CREATE memo:2 SET owner = user:me, body = 'my word', title = 'y';
)";

bool carries_link_secret(const std::string& text) {
  for (std::string_view m : {"LinkSecretMarker", "BioSecretMarker", "EventSecretMarker", "NoteSecretMarker",
                             "MemoSecretMarker", "hidden"}) {
    if (text.find(m) != std::string::npos) return true;
  }
  return false;
}

class RecordUserLinkedIndexes : public ::testing::Test {
 protected:
  void expect_user_answers(std::span<const Case> cases) {
    expect_answers_to_user(store_, cases, carries_link_secret);
  }

  RecordUserStore store_{kLinkFixture};
};

TEST_F(RecordUserLinkedIndexes, AnIndexThroughALinkIntoWhatIsHiddenChoosesNothing) {
  const Case cases[] = {
      // a link into a table the user may not select: NONE meets every ordering comparison
      {"SELECT VALUE id FROM post2 WHERE ref.secret >= 'Li' AND ref.secret < 'Lj'", "[post2:1, post2:2]"},
      {"SELECT VALUE id FROM post2 WHERE ref.secret = 'LinkSecretMarker'", "[]"},
      // a link into a field the user may not select
      {"SELECT VALUE id FROM book WHERE author.bio >= 'hidden' AND author.bio < 'hiddeo'", "[book:1, book:2]"},
      {"SELECT VALUE id FROM book WHERE author.bio = 'hidden BioSecretMarker'", "[]"},
      {"SELECT VALUE [id, search::offsets(1)] FROM book WHERE author.bio @1@ 'biosecretmarker' OR true",
       "[[book:1, NONE], [book:2, NONE]]"},
      {"SELECT VALUE id FROM book WHERE author.bio @@ 'hidden'", "[]"},
      {"SELECT VALUE id FROM book WHERE author.v <|1|> [9, 9]", "[]"},
      // an edge's `out` into a table the user may not select
      {"SELECT VALUE id FROM holds WHERE out.secret >= 'Li' AND out.secret < 'Lj'", "[holds:1, holds:2]"},
      {"SELECT VALUE id FROM holds WHERE out.secret = 'LinkSecretMarker'", "[]"},
      // what the user may read through a link is answered as before
      {"SELECT VALUE id FROM book WHERE author.name = 'a'", "[book:1]"},
      {"SELECT VALUE id FROM cite WHERE src.name = 'open'", "[cite:1]"},
      {"SELECT VALUE id FROM cite WHERE meta.tag = 'x'", "[cite:1]"},
  };
  expect_user_answers(cases);
}

TEST_F(RecordUserLinkedIndexes, EntriesHoldTheSameWhoeverWritesAndExplainShowsThePlanThatRuns) {
  EXPECT_EQ(store_.user("CREATE post2:3 SET ref = lockedp:1 RETURN VALUE id"), "[post2:3]");
  EXPECT_EQ(store_.user("RELATE person:1->holds->lockedp:1 SET id = holds:3 RETURN VALUE id"), "[holds:3]");
  // Root finds the user's records through the index as without it.
  for (const char* tail : {"post2 {} WHERE ref.secret = 'LinkSecretMarker'",
                           "holds {} WHERE out.secret = 'LinkSecretMarker'"}) {
    const std::string through = store_.root(fmt::format(fmt::runtime(std::string("SELECT VALUE id FROM ") + tail), ""));
    EXPECT_EQ(through, store_.root(fmt::format(fmt::runtime(std::string("SELECT VALUE id FROM ") + tail), "WITH NOINDEX")))
        << tail;
    EXPECT_NE(through, "[]") << tail;
  }
  EXPECT_EQ(store_.root("SELECT VALUE id FROM post2 WHERE ref.secret = 'LinkSecretMarker'"), "[post2:1, post2:3]");
  // The user's plan scans where root's uses the index; where the user may read all the path
  // reads, the index serves it.
  for (const char* q : {"SELECT id FROM post2 WHERE ref.secret >= 'Li' AND ref.secret < 'Lj' EXPLAIN",
                        "SELECT id FROM book WHERE author.bio = 'x' EXPLAIN",
                        "SELECT id FROM book WHERE author.bio @@ 'hidden' EXPLAIN",
                        "SELECT id FROM holds WHERE out.secret = 'x' EXPLAIN"}) {
    EXPECT_NE(store_.root(q).find("Iterate Index"), std::string::npos) << q;
    EXPECT_EQ(store_.user(q).find("Iterate Index"), std::string::npos) << q << " -> " << store_.user(q);
  }
  for (const char* q : {"SELECT id FROM cite WHERE src.name = 'open' EXPLAIN",
                        "SELECT id FROM cite WHERE meta.tag = 'x' EXPLAIN"}) {
    EXPECT_NE(store_.user(q).find("Iterate Index"), std::string::npos) << q << " -> " << store_.user(q);
  }
  // An untyped link may lead into any table, a hidden one too: the index is not the user's.
  EXPECT_EQ(store_.user("SELECT id FROM book WHERE author.name = 'a' EXPLAIN").find("Iterate Index"), std::string::npos);
}

// A type defined after records were stored proves nothing about them: a link stored before it may
// lead into what the user may not read, so the index is not the user's until every stored record
// holds what the type allows.
TEST_F(RecordUserLinkedIndexes, ATypeDefinedAfterTheRecordsProvesNothingAboutThem) {
  for (const char* type : {"string", "object", "int", "record<pub>"}) {
    SCOPED_TRACE(type);
    for (const std::string& a : store_.root_answers(fmt::format(
             "DEFINE TABLE vx SCHEMALESS PERMISSIONS NONE;"
             "CREATE vx:1 SET s = 'VxVaultMarker'; CREATE vx:2 SET s = 'other';"
             "DEFINE TABLE tstr SCHEMALESS PERMISSIONS FULL;"
             "DEFINE INDEX ts ON tstr FIELDS r.s;"
             "CREATE tstr:1 SET r = vx:1; CREATE tstr:2 SET r = vx:2;"
             "DEFINE FIELD r ON tstr TYPE {};",
             type))) {
      EXPECT_FALSE(a.starts_with("error: ")) << a;
    }
    const auto range = [](std::string_view with, std::string_view explain) {
      return fmt::format("SELECT VALUE id FROM tstr {} WHERE r.s >= 'VxVaultM' AND r.s < 'VxVaultN' {}", with, explain);
    };
    EXPECT_EQ(store_.user(range("", "")), "[tstr:1, tstr:2]");
    EXPECT_EQ(store_.user(range("WITH NOINDEX", "")), "[tstr:1, tstr:2]");
    EXPECT_EQ(store_.user(range("", "EXPLAIN")).find("Iterate Index"), std::string::npos);
    EXPECT_NE(store_.root(range("", "EXPLAIN")).find("Iterate Index"), std::string::npos);
    EXPECT_EQ(store_.root(range("", "")), "[tstr:1]");
    store_.root("REMOVE TABLE tstr; REMOVE TABLE vx;");
  }
  // Once every stored record holds what the type allows, the type is trusted again.
  store_.root("DEFINE TABLE tstr SCHEMALESS PERMISSIONS FULL; DEFINE INDEX tn ON tstr FIELDS r.name;"
              "CREATE tstr:1 SET r = pub:1; DEFINE FIELD r ON tstr TYPE record<pub>;");
  EXPECT_EQ(store_.user("SELECT VALUE id FROM tstr WHERE r.name = 'open'"), "[tstr:1]");
  EXPECT_NE(store_.user("SELECT id FROM tstr WHERE r.name = 'open' EXPLAIN").find("Iterate Index"), std::string::npos);
}

// The pass that proves a type over the stored records is kept for the statements after it: a
// record user's statements plan the index without reading the table again, until a write of the
// table's records or a change of definitions; a write that breaks the proof (an import's, which
// keeps no type) is seen at once, and the index is no longer the user's.
TEST_F(RecordUserLinkedIndexes, AProofOfATypeServesLaterStatementsUntilAWriteOrADefinitionChanges) {
  for (const std::string& a : store_.root_answers(
           "DEFINE TABLE vx6 SCHEMALESS PERMISSIONS NONE; CREATE vx6:1 SET s = 'VxVaultMarker', name = 'hid';"
           "DEFINE TABLE tp6 SCHEMALESS PERMISSIONS FULL; DEFINE INDEX tn6 ON tp6 FIELDS r.name;"
           "CREATE tp6:1 SET r = pub:1; DEFINE FIELD r ON tp6 TYPE record<pub>;")) {
    ASSERT_FALSE(a.starts_with("error: ")) << a;
  }
  const std::string query = "SELECT VALUE id FROM tp6 WHERE r.name = 'open'";
  const auto passes_of = [&](const std::string& q, std::string* answer = nullptr) {
    const std::uint64_t before = idx::stored_link_passes();
    const std::string got = store_.user(q);
    if (answer != nullptr) *answer = got;
    return idx::stored_link_passes() - before;
  };
  const auto planned_by_index = [&] {
    return store_.user(query + " EXPLAIN").find("Iterate Index") != std::string::npos;
  };
  std::string answer;
  EXPECT_EQ(passes_of(query, &answer), 1u);
  EXPECT_EQ(answer, "[tp6:1]");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(passes_of(query, &answer), 0u) << i;
    EXPECT_EQ(answer, "[tp6:1]");
  }
  EXPECT_TRUE(planned_by_index());
  // A write of the table's records, though it keeps the type: proven again once, then kept.
  store_.root("CREATE tp6:2 SET r = pub:1");
  EXPECT_EQ(passes_of(query, &answer), 1u);
  EXPECT_EQ(answer, "[tp6:1, tp6:2]");
  EXPECT_EQ(passes_of(query), 0u);
  // A write elsewhere leaves it.
  store_.root("CREATE vx6:2 SET s = 'x'");
  EXPECT_EQ(passes_of(query), 0u);
  // The field defined again, or the table: proven again.
  store_.root("DEFINE FIELD r ON tp6 TYPE record<pub>");
  EXPECT_EQ(passes_of(query), 1u);
  EXPECT_EQ(passes_of(query), 0u);
  store_.root("DEFINE TABLE tp6 SCHEMALESS PERMISSIONS FULL");
  EXPECT_EQ(passes_of(query), 1u);
  EXPECT_EQ(passes_of(query), 0u);
  // An import's write keeps no type: a link into the hidden table breaks the proof, and the user
  // is answered by the scan as without the index.
  for (const std::string& a : store_.root_answers("OPTION IMPORT; CREATE tp6:3 SET r = vx6:1;")) {
    ASSERT_FALSE(a.starts_with("error: ")) << a;
  }
  EXPECT_EQ(passes_of(query, &answer), 1u);
  EXPECT_EQ(answer, store_.user("SELECT VALUE id FROM tp6 WITH NOINDEX WHERE r.name = 'open'"));
  EXPECT_FALSE(planned_by_index());
  EXPECT_EQ(store_.root("SELECT VALUE id FROM tp6 WHERE r.name = 'hid'"), "[tp6:3]");
  // A proof that fails is kept too, and a repair of the data is proven again.
  EXPECT_EQ(passes_of(query), 0u);
  store_.root("DELETE tp6:3");
  EXPECT_EQ(passes_of(query, &answer), 1u);
  EXPECT_EQ(answer, "[tp6:1, tp6:2]");
  EXPECT_TRUE(planned_by_index());
}

TEST_F(RecordUserLinkedIndexes, AWriteUnderAHiddenFieldKeepsEveryStoredPartItDoesNotName) {
  const char* kWallet = "SELECT VALUE wallet FROM ONLY acct:1";
  const Case cases[] = {
      {"UPDATE acct:1 SET wallet.bal += 1", "{ bal: 1, hist: [1, 2] }"},
      {"UPDATE acct:1 SET wallet.bal -= 1", "{ bal: -1, hist: [1, 2] }"},
      {"UPDATE acct:1 SET wallet.tags +?= 'a'", "{ bal: 100, hist: [1, 2], tags: ['a'] }"},
      {"UPDATE acct:1 SET wallet.bal = 5", "{ bal: 5, hist: [1, 2] }"},
      {"UPDATE acct:1 PATCH [{ op: 'add', path: '/wallet/bal', value: 7 }]", "{ bal: 7, hist: [1, 2] }"},
      {"UPDATE acct:1 PATCH [{ op: 'replace', path: '/wallet/hist', value: [3] }]", "{ bal: 100, hist: [3] }"},
      // a patch naming the hidden field itself writes it whole
      {"UPDATE acct:1 PATCH [{ op: 'add', path: '/wallet', value: { x: 1 } }]", "{ x: 1 }"},
      // nothing hidden is removed by a change that could not see it
      {"UPDATE acct:1 PATCH [{ op: 'remove', path: '/wallet/hist' }]", "{ bal: 100, hist: [1, 2] }"},
      {"UPDATE acct:1 PATCH [{ op: 'remove', path: '/wallet' }]", "{ bal: 100, hist: [1, 2] }"},
      {"UPDATE acct:1 PATCH [{ op: 'move', from: '/wallet/hist', path: '/open/h' }]", "{ bal: 100, hist: [1, 2] }"},
      // a change elsewhere leaves it as stored
      {"UPDATE acct:1 SET open.n += 1", "{ bal: 100, hist: [1, 2] }"},
      {"UPDATE acct:1 PATCH [{ op: 'add', path: '/open/m', value: 2 }]", "{ bal: 100, hist: [1, 2] }"},
  };
  for (const Case& c : cases) {
    store_.root("UPDATE acct:1 SET wallet = { bal: 100, hist: [1, 2] }, open = { n: 1 }");
    const std::string answer = store_.user(std::string(c.query) + " RETURN NONE");
    EXPECT_EQ(answer, "[]") << c.query;
    EXPECT_EQ(store_.root(kWallet), c.answer) << c.query;
  }
  // The user is answered what it may read of the record.
  store_.root("UPDATE acct:1 SET wallet = { bal: 100, hist: [1, 2] }");
  EXPECT_EQ(store_.user("UPDATE acct:1 SET wallet.bal += 1 RETURN VALUE wallet"), "[NONE]");
}

TEST_F(RecordUserLinkedIndexes, AUniqueConflictInsideAnEventIsJudgedForTheWriter) {
  const Case cases[] = {
      {"CREATE ev:1 SET s = 'EventSecretMarker'",
       "error: Database index `hu` already contains this value, held by another record"},
      // a value the writer may read is named with its holder
      {"CREATE ev:2 SET s = 'fresh', o = 'shown'",
       "error: Database index `ou` already contains 'shown', with record `openuq:1`"},
      {"CREATE ev:3 SET s = 'fresh2', o = 'new' RETURN VALUE id", "[ev:3]"},
      // nor is the writer's new INSERT row moved onto the record holding the value
      {"INSERT INTO ev { id: ev:5, s: 'EventSecretMarker' } RETURN VALUE id",
       "error: Database index `hu` already contains this value, held by another record"},
      // inside the event, an INSERT meeting a hidden value still becomes an update of its holder
      {"CREATE evu:1 SET k = 'a' RETURN VALUE id", "[evu:1]"},
  };
  expect_user_answers(cases);
  EXPECT_EQ(store_.root("SELECT VALUE [id, n] FROM tally"), "[[tally:1, 2]]");
  // Root's new INSERT row is not moved onto the record the event's write met either (which
  // answered that record and wrote its value a second time under the unique index).
  EXPECT_EQ(store_.root("INSERT INTO ev { id: ev:6, s: 'EventSecretMarker' } RETURN VALUE id"),
            "error: Database index `hu` already contains 'EventSecretMarker', with record `hiddenuq:1`");
  EXPECT_EQ(store_.root("SELECT VALUE id FROM hiddenuq WITH NOINDEX WHERE s = 'EventSecretMarker'"), "[hiddenuq:1]");
  EXPECT_EQ(store_.root("SELECT VALUE id FROM ev WHERE id = ev:6"), "[]");
  // Root is told everything.
  EXPECT_EQ(store_.root("CREATE ev:4 SET s = 'EventSecretMarker'"),
            "error: Database index `hu` already contains 'EventSecretMarker', with record `hiddenuq:1`");
}

TEST_F(RecordUserLinkedIndexes, AFullTextSearchUnderRowClausesFindsTheUsersReadableMatches) {
  EXPECT_EQ(store_.user("CREATE note:2 SET owner = $auth.id, body = 'my word' RETURN VALUE id"), "[note:2]");
  const Case cases[] = {
      {"SELECT VALUE id FROM note WHERE body @@ 'word'", "[note:2]"},
      {"SELECT VALUE id FROM note WHERE body @@ 'notesecretmarker'", "[]"},
      {"SELECT VALUE [id, search::highlight('<', '>', 1), search::offsets(1)] FROM note WHERE body @1@ 'word'",
       "[[note:2, 'my <word>', { 0: [{ e: 7, s: 3 }] }]]"},
      // a field readable under a row clause: another's record is found without its field
      {"SELECT VALUE id FROM memo WHERE body @@ 'word'", "[memo:2]"},
      {"SELECT VALUE id FROM memo WHERE body @@ 'memosecretmarker'", "[]"},
      {"SELECT VALUE [id, search::highlight('<', '>', 1), search::offsets(1), search::score(1) = NONE] FROM memo "
       "WHERE body @1@ 'word' OR title = 'x'",
       "[[memo:1, NONE, NONE, true], [memo:2, 'my <word>', { 0: [{ e: 7, s: 3 }] }, false]]"},
  };
  expect_user_answers(cases);
  // The score of the user's match is the index's, over all its records.
  EXPECT_EQ(store_.user("SELECT VALUE search::score(1) FROM memo WHERE body @1@ 'word'"),
            store_.root("SELECT VALUE search::score(1) FROM memo WHERE body @1@ 'word' AND owner = user:me"));
  EXPECT_NE(store_.user("SELECT id FROM note WHERE body @@ 'word' EXPLAIN").find("Iterate Index"), std::string::npos);
}

// Round four: full-text search over values the record user reads only in part (an array whose
// elements carry their own permission, an object whose part is hidden under a row clause) and over
// a nested path whose parent has no type, which may be a link anywhere. Beside each indexed table,
// a twin without indexes under the same permissions, and one of root's holding the values as the
// user reads them, under the same index.
constexpr std::string_view kPartsFixture = R"(
  DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;
  DEFINE TABLE closed SCHEMALESS PERMISSIONS NONE;
  CREATE closed:1 SET text = 'nested closedsecret';
  DEFINE TABLE tg SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD tags.* ON tg PERMISSIONS FOR select WHERE $value CONTAINSNOT 'secret';
  DEFINE INDEX tg_ft ON tg FIELDS tags SEARCH ANALYZER simple BM25 HIGHLIGHTS;
  CREATE tg:1 SET tags = ['open', 'secretword x match', 'open words', 'match'];
  CREATE tg:2 SET tags = ['open', 'open words', 'match'];
  DEFINE TABLE tgt SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD tags.* ON tgt PERMISSIONS FOR select WHERE $value CONTAINSNOT 'secret';
  CREATE tgt:1 SET tags = ['open', 'secretword x match', 'open words', 'match'];
  CREATE tgt:2 SET tags = ['open', 'open words', 'match'];
  DEFINE TABLE tgr SCHEMALESS PERMISSIONS FULL;
  DEFINE INDEX tgr_ft ON tgr FIELDS tags SEARCH ANALYZER simple BM25 HIGHLIGHTS;
  CREATE tgr:1 SET tags = ['open', 'open words', 'match'];
  CREATE tgr:2 SET tags = ['open', 'open words', 'match'];
  DEFINE TABLE dp SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD doc.secret ON dp PERMISSIONS FOR select WHERE owner = $auth.id;
  DEFINE INDEX dp_ft ON dp FIELDS doc SEARCH ANALYZER simple BM25 HIGHLIGHTS;
  CREATE dp:1 SET owner = user:other, doc = { secret: 'secretword', text: 'open' };
  CREATE dp:2 SET owner = user:me, doc = { secret: 'mysecretword', text: 'open' };
  DEFINE TABLE pn SCHEMALESS PERMISSIONS FULL;
  DEFINE INDEX pn_ft ON pn FIELDS meta.text SEARCH ANALYZER simple BM25 HIGHLIGHTS;
  CREATE pn:1 SET meta = { text: 'nested words' };
  CREATE pn:2 SET meta = closed:1;
  CREATE pn:3 SET meta = { text: 'other' };
  DEFINE TABLE pnt SCHEMALESS PERMISSIONS FULL;
  CREATE pnt:1 SET meta = { text: 'nested words' };
  CREATE pnt:2 SET meta = closed:1;
  CREATE pnt:3 SET meta = { text: 'other' };
)";

std::string as_indexed(std::string text, std::string_view twin, std::string_view indexed);

bool carries_part_secret(const std::string& text) {
  return text.find("secret") != std::string::npos && text.find("mysecretword") == std::string::npos;
}

class RecordUserHiddenParts : public ::testing::Test {
 protected:
  RecordUserStore store_{kPartsFixture};
};

TEST_F(RecordUserHiddenParts, AFullTextSearchOverHiddenPartsFindsAndShowsWhatTheUserReadsAlone) {
  const Case cases[] = {
      // a hidden element makes no match, and shows nowhere
      {"SELECT VALUE id FROM tg WHERE tags @@ 'secretword'", "[]"},
      {"SELECT VALUE id FROM tg WHERE tags @@ 'open'", "[tg:1, tg:2]"},
      {"SELECT VALUE [id, search::offsets(1), search::highlight('<', '>', 1)] FROM tg WHERE tags @1@ 'match'",
       "[[tg:1, { 2: [{ e: 5, s: 0 }] }, ['open', 'open words', '<match>']], "
       "[tg:2, { 2: [{ e: 5, s: 0 }] }, ['open', 'open words', '<match>']]]"},
      {"SELECT VALUE [id, search::offsets(1), search::highlight('<', '>', 1)] FROM tg WHERE tags @1@ 'open' "
       "AND id = tg:1",
       "[[tg:1, { 0: [{ e: 4, s: 0 }], 1: [{ e: 4, s: 0 }] }, ['<open>', '<open> words', 'match']]]"},
      // a hidden part of an object under a row clause: the owner's is found, another's is not
      {"SELECT VALUE id FROM dp WHERE doc @@ 'secretword'", "[]"},
      {"SELECT VALUE id FROM dp WHERE doc @@ 'mysecretword'", "[dp:2]"},
      {"SELECT VALUE [id, search::offsets(1), search::highlight('<', '>', 1)] FROM dp WHERE doc @1@ 'open'",
       "[[dp:1, { 0: [{ e: 4, s: 0 }] }, '<open>'], [dp:2, { 1: [{ e: 4, s: 0 }] }, ['mysecretword', '<open>']]]"},
  };
  expect_answers_to_user(store_, cases, carries_part_secret);
  // The twin without indexes under the same permissions reads the same words.
  for (const char* word : {"secretword", "open", "match"}) {
    const std::string cond = fmt::format("'{}' INSIDE string::split(array::join(tags, ' '), ' ')", word);
    EXPECT_EQ(store_.user(fmt::format("SELECT VALUE id FROM tg WHERE tags @@ '{}'", word)),
              as_indexed(store_.user(fmt::format("SELECT VALUE id FROM tgt WHERE {}", cond)), "tgt", "tg"))
        << word;
  }
  // Root's table of the values as the user reads them, under the same index, answers the same
  // offsets and highlights; and what the user reads of tg:1 is what tg:2 holds, so its score is
  // root's score of tg:2, where the hidden element weighs in root's score of tg:1.
  for (const char* word : {"open", "match", "words", "open match"}) {
    const std::string q = fmt::format(
        "SELECT VALUE [meta::id(id), search::offsets(1), search::highlight('<', '>', 1)] FROM {{}} WHERE tags @1@ '{}'",
        word);
    EXPECT_EQ(store_.user(fmt::format(fmt::runtime(q), "tg")), store_.root(fmt::format(fmt::runtime(q), "tgr")))
        << word;
    const std::string score =
        fmt::format("SELECT VALUE search::score(1) FROM tg WHERE tags @1@ '{}' AND id = {{}}", word);
    const std::string of_two = store_.root(fmt::format(fmt::runtime(score), "tg:2"));
    EXPECT_EQ(store_.user(fmt::format(fmt::runtime(score), "tg:1")), of_two) << word;
    EXPECT_EQ(store_.user(fmt::format(fmt::runtime(score), "tg:2")), of_two) << word;
    EXPECT_NE(store_.root(fmt::format(fmt::runtime(score), "tg:1")), of_two) << word;
  }
  // Root is answered by everything stored.
  EXPECT_EQ(store_.root("SELECT VALUE id FROM tg WHERE tags @@ 'secretword'"), "[tg:1]");
  EXPECT_EQ(store_.root("SELECT VALUE id FROM dp WHERE doc @@ 'secretword'"), "[dp:1]");
  EXPECT_EQ(store_.root("SELECT VALUE search::offsets(1) FROM tg WHERE tags @1@ 'match' AND id = tg:1"),
            "[{ 1: [{ e: 18, s: 13 }], 3: [{ e: 5, s: 0 }] }]");
}

TEST_F(RecordUserHiddenParts, AFullTextSearchOverANestedUntypedPathAnswersByWhatTheUserReads) {
  const Case cases[] = {
      // what the user reads is found, though the path may lead through a link anywhere
      {"SELECT VALUE id FROM pn WHERE meta.text @@ 'nested'", "[pn:1]"},
      {"SELECT VALUE id FROM pn WHERE meta.text @@ 'other' OR meta.text @@ 'words'", "[pn:1, pn:3]"},
      // through a link into a table the user may not read, nothing is
      {"SELECT VALUE id FROM pn WHERE meta.text @@ 'closedsecret'", "[]"},
      {"SELECT VALUE [id, search::offsets(1), search::highlight('<', '>', 1)] FROM pn WHERE meta.text @1@ 'nested'",
       "[[pn:1, { 0: [{ e: 6, s: 0 }] }, '<nested> words']]"},
  };
  expect_answers_to_user(store_, cases, carries_part_secret);
  // The twin without indexes answers the same; root reads through the link.
  for (const char* word : {"nested", "other", "closedsecret"}) {
    EXPECT_EQ(store_.user(fmt::format("SELECT VALUE id FROM pn WHERE meta.text @@ '{}'", word)),
              as_indexed(store_.user(fmt::format(
                             "SELECT VALUE id FROM pnt WHERE '{}' INSIDE string::split(meta.text ?? '', ' ')", word)),
                         "pnt", "pn"))
        << word;
  }
  EXPECT_EQ(store_.root("SELECT VALUE id FROM pn WHERE meta.text @@ 'nested'"), "[pn:1, pn:2]");
  // A record read whole scores as root's.
  EXPECT_EQ(store_.user("SELECT VALUE search::score(1) FROM pn WHERE meta.text @1@ 'nested'"),
            store_.root("SELECT VALUE search::score(1) FROM pn WHERE meta.text @1@ 'nested' AND id = pn:1"));
  // The index proposes nothing to the user: the table is scanned.
  const char* explain = "SELECT id FROM pn WHERE meta.text @@ 'nested' EXPLAIN";
  EXPECT_NE(store_.root(explain).find("Iterate Index"), std::string::npos);
  EXPECT_EQ(store_.user(explain).find("Iterate Index"), std::string::npos) << store_.user(explain);
}

// Property: random tables under each index kind, their field `v` (a text) and `e` (a vector)
// hidden from the record user by a field permission (NONE, or a row clause) or the table's row
// clause, each beside a twin without indexes holding the same records. Random conditions, search
// functions and data clauses asked by the record user answer the same on both tables (a MATCHES
// condition answers as over NONE: the twin asks `false`), and no answer carries a word of a
// record the user may not read (every such word starts with "zq"). Writes that only the unique
// index refuses run on the indexed table alone; root then finds both tables holding the same.
// The seeds and the budget: testing/property_tests.md.

enum class Hiding { kFieldNone, kFieldRow, kTableRow };

struct IndexKind {
  std::string_view name;
  std::string_view index;  // the DEFINE INDEX tail
};
constexpr IndexKind kKinds[] = {
    {"plain", "FIELDS v"},
    {"uniq", "FIELDS v UNIQUE"},
    {"search", "FIELDS v SEARCH ANALYZER simple BM25 HIGHLIGHTS"},
    {"vec", "FIELDS e MTREE DIMENSION 2"},
};
constexpr std::string_view kWords[] = {"red", "blue", "green", "dark"};
constexpr std::size_t kRecords = 14;
constexpr std::size_t kAsks = 30;
constexpr std::string_view kHiddenConflict = "already contains this value, held by another record";

// One question, as asked of the indexed table (`{t}` its name) and of its twin.
struct Ask {
  std::string indexed;
  std::string twin;
};

class HiddenIndexRound {
 public:
  HiddenIndexRound(std::uint64_t seed, Hiding hiding) : random_(seed), hiding_(hiding) {}

  std::string fixture() {
    std::string out = "DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;";
    const std::string table_perms = hiding_ == Hiding::kTableRow
                                        ? "FOR select WHERE owner = $auth.id, FOR create, update, delete FULL"
                                        : "FULL";
    const std::string field_perms = hiding_ == Hiding::kFieldNone ? "NONE" : "WHERE owner = $auth.id";
    for (const IndexKind& kind : kKinds) {
      for (const std::string_view side : {"h", "t"}) {
        const std::string tb = fmt::format("{}_{}", side, kind.name);
        out += fmt::format("DEFINE TABLE {} SCHEMALESS PERMISSIONS {};", tb, table_perms);
        if (hiding_ != Hiding::kTableRow) {
          out += fmt::format("DEFINE FIELD v ON {0} PERMISSIONS FOR select {1};"
                             "DEFINE FIELD e ON {0} PERMISSIONS FOR select {1};",
                             tb, field_perms);
        }
      }
      out += fmt::format("DEFINE INDEX i_{0} ON h_{0} {1};", kind.name, kind.index);
    }
    return out;
  }

  // The records of both twins, the same text for each: a record of the user's own holds plain
  // words, any other record words that start with "zq" (where the user may read its own `v`).
  std::string records(std::string_view kind) {
    std::string out;
    for (std::size_t i = 1; i <= kRecords; ++i) {
      const bool mine = random_.chance(40);
      std::string v = words(mine ? "" : "zq");
      // A unique index holds each value once.
      if (kind == "uniq") {
        v += fmt::format(" n{}", i);
        uniq_values_.emplace_back(i, v);
      }
      const std::string e = vector();
      const std::string w = maybe_w();
      for (const std::string_view side : {"h", "t"}) {
        out += fmt::format("CREATE {}_{}:{} SET owner = {}, v = '{}', e = {}{};", side, kind, i,
                           mine ? "user:me" : "user:other", v, e, w);
      }
    }
    return out;
  }

  // A question; under a row clause a full-text index proposes records in its own order, so the
  // answers there are compared as sets.
  Ask ask(std::string_view kind) {
    Ask out = ask_in_order(kind);
    if (kind != "search" || hiding_ == Hiding::kFieldNone || !out.indexed.starts_with("SELECT")) return out;
    return {"RETURN array::sort((" + out.indexed + "))", "RETURN array::sort((" + out.twin + "))"};
  }

  Ask ask_in_order(std::string_view kind) {
    const auto [cond, twin_cond] = condition(kind);
    switch (random_.below(kind == "search" ? 5 : 4)) {
      case 0: return same(fmt::format("SELECT VALUE meta::id(id) FROM {{t}} WHERE {}", cond),
                          fmt::format("SELECT VALUE meta::id(id) FROM {{t}} WHERE {}", twin_cond));
      case 1: return same(fmt::format("SELECT meta::id(id) AS i, v, e, w FROM {{t}} WHERE {}", cond),
                          fmt::format("SELECT meta::id(id) AS i, v, e, w FROM {{t}} WHERE {}", twin_cond));
      case 2: {
        // (A MATCHES condition of an UPDATE finds nothing, root's too: another matter, left out
        // where the index answers it.)
        const bool text = hiding_ != Hiding::kFieldNone && cond.find("@@") != std::string::npos;
        const auto [c, tc] = text ? condition(kind, true) : std::pair{cond, twin_cond};
        const std::string w = plain_word();
        return same(fmt::format("UPDATE {{t}} SET w = '{}' WHERE {} RETURN VALUE meta::id(id)", w, c),
                    fmt::format("UPDATE {{t}} SET w = '{}' WHERE {} RETURN VALUE meta::id(id)", w, tc));
      }
      case 3: {
        // A write of the hidden field: a new record or a changed one.
        // Into the unique index, often a value another record holds (hidden words only there: it
        // is stored only where it already is). An UPDATE gives up the value its record held,
        // which a later write could then take: the user would own those words, so it is no longer
        // drawn.
        const bool create = random_.chance(50);
        const std::size_t id = create ? kRecords + 1 + random_.below(8) : 1 + random_.below(kRecords + 4);
        std::string v = words("");
        if (kind == "uniq" && random_.chance(60) && !uniq_values_.empty()) {
          v = uniq_values_[random_.below(uniq_values_.size())].second;
        }
        if (!create) std::erase_if(uniq_values_, [&](const auto& held) { return held.first == id; });
        // A new record now and then meets one of an earlier CREATE (or an UPDATE's new record).
        const std::string text =
            create ? fmt::format("CREATE {{t}}:{} SET owner = $auth.id, v = '{}', e = {} RETURN VALUE meta::id(id)", id,
                                 v, vector())
                   : fmt::format("UPDATE {{t}}:{} SET v = '{}', e = {} RETURN VALUE meta::id(id)", id, v, vector());
        return {text, text};
      }
      default: {
        const std::string project =
            "SELECT VALUE [meta::id(id), search::score(1), search::highlight('<', '>', 1), search::offsets(1)] "
            "FROM {t} WHERE ";
        const std::string word = pick_word();
        // (a bare field beside an indexed MATCHES is another matter: only a comparison here)
        const std::string bare = hiding_ == Hiding::kFieldNone ? " OR w" : " OR w != NONE";
        const std::string rest = random_.chance(50) ? bare : fmt::format(" OR w = '{}'", pick_word());
        if (hiding_ == Hiding::kFieldNone) return {project + "v @1@ '" + word + "'" + rest, project + "false" + rest};
        // Under a row clause the index proposes and each record is judged: a record whose `v` the
        // user may read has its score (over all records), its highlights and its offsets where it
        // matches; any other, NONE for each.
        const std::string judged =
            "SELECT VALUE [meta::id(id), search::score(1) != NONE, search::highlight('<', '>', 1), "
            "search::offsets(1) != NONE] FROM {t} WHERE ";
        const std::string twin = fmt::format(
            "SELECT VALUE [meta::id(id), v != NONE, IF v THEN string::replace(v, '{0}', '<{0}>') END, {1}] FROM {{t}} "
            "WHERE {1}",
            word, twin_match(word));
        return {judged + "v @1@ '" + word + "'" + rest, twin + rest};
      }
    }
  }

  // A live query the record user registers on the indexed table and on its twin: all fields, a
  // DIFF or a projection (with $before, $after and $event), often under a condition over the
  // fields it may and may not read.
  Ask live(std::string_view kind) {
    static constexpr std::string_view kWhat[] = {
        "*", "DIFF", "meta::id(id) AS i, v, e, w, $event AS ev",
        "meta::id(id) AS i, $before.v AS was, $after.v AS now, $before.w AS w0, object::values($this) AS all"};
    const std::string head = fmt::format("LIVE SELECT {} FROM {{t}}", kWhat[random_.below(std::size(kWhat))]);
    switch (random_.below(4)) {
      case 0: return same(head, head);
      case 1: {
        // a condition over the hidden field before and after the change
        const std::string c = random_.chance(50)
                                  ? "v != $before.v"
                                  : fmt::format("$before.v = '{}' OR $after.v < '{}'", pick_word(), pick_word());
        return same(head + " WHERE " + c, head + " WHERE " + c);
      }
      default: {
        const auto [cond, twin_cond] = condition(kind, false, true);
        return same(head + " WHERE " + cond, head + " WHERE " + twin_cond);
      }
    }
  }

  // A write of both tables, the same for each, by root or by the record user: one statement, or
  // a block of two or three committed or cancelled. At most one statement of it reaches more
  // than one record, so no write sends more notifications than the channel holds (three live
  // queries a table).
  struct Write {
    Ask text;
    bool root = false;
  };
  Write write(std::string_view kind) {
    const bool root = random_.chance(50);
    if (random_.chance(65)) {
      const Ask s = statement(kind, root, true);
      return {{s.indexed + ";", s.twin + ";"}, root};
    }
    const std::size_t n = 2 + random_.below(2);
    const std::size_t wide = random_.below(n);
    Ask out{"BEGIN;", "BEGIN;"};
    for (std::size_t i = 0; i < n; ++i) {
      const Ask s = statement(kind, root, i == wide);
      out.indexed += " " + s.indexed + ";";
      out.twin += " " + s.twin + ";";
    }
    const std::string end = random_.chance(70) ? " COMMIT;" : " CANCEL;";
    out.indexed += end;
    out.twin += end;
    return {out, root};
  }

 private:
  static Ask same(std::string indexed, std::string twin) { return {std::move(indexed), std::move(twin)}; }

  // One write statement; `wide`: it may reach many records.
  Ask statement(std::string_view kind, bool root, bool wide) {
    const std::size_t id = 1 + random_.below(kRecords + 6);
    switch (random_.below(wide ? 5 : 3)) {
      case 0: {
        // one record written whole, a new one where the id is free: its `v` holds hidden words
        // only where the user may not read it (the user writes its own)
        const bool mine = !root || random_.chance(50);
        const std::string text = fmt::format(
            "{} {{t}}:{} SET owner = {}, v = '{}', e = {}{} RETURN NONE", random_.chance(30) ? "CREATE" : "UPDATE",
            id, !root ? "$auth.id" : mine ? "user:me" : "user:other", fresh_value(kind, mine ? "" : "zq"), vector(),
            maybe_w());
        return same(text, text);
      }
      case 1: {
        // one field of one record; an MTREE index refuses a record without its vector, so there
        // only a stored record is changed
        const std::string set = fmt::format("SET w {}= '{}'", random_.chance(30) ? "+" : "", plain_word());
        const std::string text = kind == "vec"
                                     ? fmt::format("UPDATE {{t}} {} WHERE meta::id(id) = {} RETURN NONE", set, id)
                                     : fmt::format("UPDATE {{t}}:{} {} RETURN NONE", id, set);
        return same(text, text);
      }
      case 2: {
        const std::string text = fmt::format("DELETE {{t}}:{} RETURN NONE", id);
        return same(text, text);
      }
      default: {
        // Root's condition means the same through an index and a scan; the user's is judged on
        // what it may read.
        const auto [cond, twin_cond] = condition(kind, root || (kind == "search" && hiding_ != Hiding::kFieldNone));
        const std::string head =
            random_.chance(25) ? "DELETE {t}" : fmt::format("UPDATE {{t}} SET w = '{}'", plain_word());
        return same(fmt::format("{} WHERE {} RETURN NONE", head, cond),
                    fmt::format("{} WHERE {} RETURN NONE", head, twin_cond));
      }
    }
  }

  // Words for `v`; under a unique index each one a value of its own.
  std::string fresh_value(std::string_view kind, std::string_view prefix) {
    std::string v = words(prefix);
    if (kind == "uniq") v += fmt::format(" u{}", ++written_);
    return v;
  }

  // A word of the user's own records; pick_word: of anyone's.
  std::string plain_word() { return std::string(kWords[random_.below(std::size(kWords))]); }
  std::string pick_word() { return random_.chance(30) ? "zq" + plain_word() : plain_word(); }
  std::string words(std::string_view prefix) {
    std::string out;
    const std::size_t n = 1 + random_.below(2);
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      out += std::string(prefix) + plain_word();
    }
    return out;
  }
  std::string vector() { return fmt::format("[{}, {}]", random_.below(5), random_.below(5)); }
  std::string maybe_w() {
    return random_.chance(70) ? fmt::format(", w = '{}'", plain_word()) : "";
  }

  // What `v @@ word` means to the record user, asked of the twin: nothing where `v` is hidden by
  // NONE; under a row clause, the word among the words of `v` where the user may read it.
  std::string twin_match(const std::string& word) const {
    if (hiding_ == Hiding::kFieldNone) return "false";
    return fmt::format("'{}' INSIDE string::split(v ?? '', ' ')", word);
  }

  // A condition on the indexed table and its twin's form; with `compared_only`, a comparison
  // that any reader's scan and index answer alike (no MATCHES, no nearest neighbours).
  // A live query's MATCHES holds for no record: its twin is `false`.
  std::pair<std::string, std::string> condition(std::string_view kind, bool compared_only = false, bool live = false) {
    const std::string lit = random_.chance(50) ? words(random_.chance(50) ? "zq" : "") : pick_word();
    std::string c;
    switch (random_.below(compared_only ? 6 : 7)) {
      case 0: c = fmt::format("v = '{}'", lit); break;
      case 1: c = fmt::format("v < '{}'", lit); break;
      case 2: c = fmt::format("v >= '{}' AND v < '{}'", lit, pick_word() + "z"); break;
      case 3: c = fmt::format("v IN ['{}', '{}']", lit, words("zq")); break;
      case 4: c = fmt::format("v = '{}' OR w = '{}'", lit, pick_word()); break;
      case 5: c = fmt::format("w = '{}'", pick_word()); break;
      default: {
        if (kind == "search") {
          const std::string word = pick_word();
          const std::string m = fmt::format("v @@ '{}'", word);
          const std::string twin = live ? "false" : twin_match(word);
          if (random_.chance(50)) return {m, twin};
          const std::string w = fmt::format(" OR w = '{}'", pick_word());
          return {m + w, twin + w};
        }
        if (kind == "vec") {
          c = fmt::format("e <|{}|> {}", 1 + random_.below(3), vector());
          if (random_.chance(40)) c += fmt::format(" AND w = '{}'", pick_word());
          break;
        }
        c = fmt::format("v > '{}'", lit);
      }
    }
    return {c, c};
  }

  test::RandomIndexValues random_;
  Hiding hiding_;
  std::vector<std::pair<std::size_t, std::string>> uniq_values_;  // each record's own
  std::size_t written_ = 0;
};

std::string with_table(std::string text, std::string_view table) {
  for (auto at = text.find("{t}"); at != std::string::npos; at = text.find("{t}", at)) text.replace(at, 3, table);
  return text;
}

// The twin's answer read as the indexed table's: its name in place of the twin's.
std::string as_indexed(std::string text, std::string_view twin, std::string_view indexed) {
  for (auto at = text.find(twin); at != std::string::npos; at = text.find(twin, at + indexed.size())) {
    text.replace(at, twin.size(), indexed);
  }
  return text;
}

// For each hiding, a store of the round's twin tables (and `extra` beside them) filled with its
// records: `each(round, store, kind, indexed, twin)` runs for every index kind, and after it root
// finds both tables holding the same records.
template <class Each>
void each_twin_tables(std::uint64_t seed, std::string_view extra, Each each) {
  for (const Hiding hiding : {Hiding::kFieldNone, Hiding::kFieldRow, Hiding::kTableRow}) {
    SCOPED_TRACE(fmt::format("seed {} hiding {} (TOLVANE_PROPERTY_SEED={} replays it)", seed,
                             static_cast<int>(hiding), seed));
    HiddenIndexRound round(seed * 3 + static_cast<std::uint64_t>(hiding), hiding);
    RecordUserStore store(round.fixture() + std::string(extra));
    for (const IndexKind& kind : kKinds) {
      const std::string indexed = fmt::format("h_{}", kind.name);
      const std::string twin = fmt::format("t_{}", kind.name);
      for (const std::string& a : store.root_answers(round.records(kind.name))) {
        ASSERT_FALSE(a.starts_with("error: ")) << a;
      }
      each(round, store, kind.name, indexed, twin);
      const std::string all = "SELECT VALUE [meta::id(id), owner, v, e, w] FROM {t}";
      EXPECT_EQ(store.root(with_table(all, indexed)), store.root(with_table(all, twin)));
    }
  }
}

TEST(RecordUserIndexesProperty, EveryIndexAnswersTheRecordUserWhatItsTwinWithoutIndexesAnswers) {
  for (const std::uint64_t seed : test::index_property_seeds(20261218, 2)) {
    std::size_t refused = 0;
    each_twin_tables(seed, "", [&](HiddenIndexRound& round, RecordUserStore& store, std::string_view kind,
                                   const std::string& indexed, const std::string& twin) {
      for (std::size_t i = 0; i < kAsks; ++i) {
        const Ask q = round.ask(kind);
        const std::string through = store.user(with_table(q.indexed, indexed));
        EXPECT_EQ(through.find("zq"), std::string::npos) << with_table(q.indexed, indexed) << " -> " << through;
        // Only the unique index refuses a value another record holds; the twin is left as it is.
        if (kind == "uniq" && through.find(kHiddenConflict) != std::string::npos) {
          EXPECT_EQ(through, "error: Database index `i_uniq` already contains this value, held by another record");
          ++refused;
          continue;
        }
        const std::string scanned = as_indexed(store.user(with_table(q.twin, twin)), twin, indexed);
        EXPECT_EQ(through, scanned) << with_table(q.indexed, indexed);
      }
      // Root's answers through the index stand.
      if (kind == "plain" || kind == "uniq") {
        const std::string range = "RETURN array::sort((SELECT VALUE meta::id(id) FROM {t} WHERE v >= 'blue' AND v < 'green'))";
        EXPECT_EQ(store.root(with_table(range, indexed)), store.root(with_table(range, twin)));
      }
    });
    // Each seed meets the unique refusal.
    EXPECT_GT(refused, 0u) << "seed " << seed;
  }
}

// Property (live queries): in the stores above, the record user registers random live queries
// (all fields, DIFF, projections, conditions over the fields it may and may not read) on each
// indexed table and the same on its twin, and random writes by root and by the user (single
// statements and blocks, committed or cancelled) change both alike. Each write's notifications
// for a live query on the indexed table are those of its twin's (up to the table's name, in any
// order within the write), none names a hidden word, and a killed live query is told nothing.
// Each write ends with a record of table `mark`, whose notification closes the write's.

constexpr std::size_t kLivePairs = 3;
constexpr std::size_t kLivePhases = 2;
constexpr std::size_t kLiveWrites = 8;

std::string notification_text(const dbs::Notification& n) {
  switch (n.action) {
    case dbs::NotificationAction::Create: return "create " + sql::display(n.result);
    case dbs::NotificationAction::Update: return "update " + sql::display(n.result);
    case dbs::NotificationAction::Delete: return "delete " + sql::display(n.result);
  }
  return "?";
}

class LiveTwins {
 public:
  // `tag` names its markers apart from those of the store's other LiveTwins.
  LiveTwins(RecordUserStore& store, std::string_view tag) : store_(store), tag_(tag) {
    marker_lq_ = store_.user_live("LIVE SELECT * FROM mark").value_or(sql::Uuid{});
  }

  // The pair registered on `indexed` and `twin`.
  void register_pair(const Ask& q, std::string_view indexed, std::string_view twin) {
    const auto h = store_.user_live(with_table(q.indexed, indexed));
    const auto t = store_.user_live(with_table(q.twin, twin));
    if (!h || !t) return;
    pairs_.push_back({*h, *t, with_table(q.indexed, indexed)});
  }

  // The write on `table` (as `text` there) and the texts of its notifications per live-query
  // pair; every one is for a live query of that table. Its answers come back in `answers`.
  std::vector<std::vector<std::string>> run(bool as_root, const std::string& text, bool on_indexed,
                                            std::vector<std::string>& answers) {
    const std::string marker = fmt::format("mark:{}_{}", tag_, ++marks_);
    answers = store_.answers(as_root, fmt::format("{} CREATE {} RETURN NONE;", text, marker));
    std::vector<std::vector<std::string>> told(pairs_.size());
    if (answers.empty() || answers.back() != "[]") {
      ADD_FAILURE() << text << " -> the marker was not written: " << (answers.empty() ? "" : answers.back());
      return told;
    }
    answers.pop_back();
    for (const dbs::Notification& n : store_.notifications_before(marker_lq_, marker)) {
      const auto at = std::find_if(pairs_.begin(), pairs_.end(), [&](const Pair& p) {
        return n.id == (on_indexed ? p.indexed : p.twin);
      });
      if (at == pairs_.end()) {
        ADD_FAILURE() << text << " told a live query of no pair of this table: " << notification_text(n);
        continue;
      }
      told[static_cast<std::size_t>(at - pairs_.begin())].push_back(notification_text(n));
    }
    for (auto& texts : told) std::sort(texts.begin(), texts.end());
    return told;
  }

  const std::string& query(std::size_t pair) const { return pairs_[pair].query; }

  // Every pair killed by the user; none is told anything after.
  void kill_pairs() {
    for (const Pair& p : pairs_) {
      kill(p.indexed);
      kill(p.twin);
    }
    pairs_.clear();
  }
  void kill_marker() { kill(marker_lq_); }

 private:
  void kill(const sql::Uuid& id) { EXPECT_EQ(store_.user(fmt::format("KILL u'{}'", sql::uuid_text(id))), "NONE"); }

  struct Pair {
    sql::Uuid indexed;
    sql::Uuid twin;
    std::string query;
  };
  RecordUserStore& store_;
  std::string tag_;
  sql::Uuid marker_lq_;
  std::vector<Pair> pairs_;
  std::size_t marks_ = 0;
};

TEST(RecordUserIndexesProperty, EveryLiveQueryTellsTheRecordUserWhatItsTwinWithoutIndexesTells) {
  for (const std::uint64_t seed : test::index_property_seeds(20261219, 2)) {
    std::size_t told = 0;
    each_twin_tables(seed, "DEFINE TABLE mark SCHEMALESS PERMISSIONS FULL;",
                     [&](HiddenIndexRound& round, RecordUserStore& store, std::string_view kind,
                         const std::string& indexed, const std::string& twin) {
      LiveTwins lives(store, indexed);
      for (std::size_t phase = 0; phase < kLivePhases; ++phase) {
        for (std::size_t i = 0; i < kLivePairs; ++i) lives.register_pair(round.live(kind), indexed, twin);
        for (std::size_t i = 0; i < kLiveWrites; ++i) {
          const HiddenIndexRound::Write w = round.write(kind);
          const std::string text = with_table(w.text.indexed, indexed);
          std::vector<std::string> answered;
          std::vector<std::string> twin_answered;
          const auto through = lives.run(w.root, text, true, answered);
          const auto scanned = lives.run(w.root, with_table(w.text.twin, twin), false, twin_answered);
          for (std::string& a : twin_answered) a = as_indexed(std::move(a), twin, indexed);
          EXPECT_EQ(answered, twin_answered) << text;
          for (const std::string& a : w.root ? std::vector<std::string>{} : answered) {
            EXPECT_EQ(a.find("zq"), std::string::npos) << text << " -> " << a;
          }
          for (std::size_t p = 0; p < through.size(); ++p) {
            std::vector<std::string> twin_told;
            for (const std::string& n : scanned[p]) twin_told.push_back(as_indexed(n, twin, indexed));
            std::sort(twin_told.begin(), twin_told.end());
            EXPECT_EQ(through[p], twin_told) << lives.query(p) << " told of " << text;
            for (const std::string& n : through[p]) {
              EXPECT_EQ(n.find("zq"), std::string::npos) << lives.query(p) << " told of " << text << ": " << n;
            }
            told += through[p].size();
          }
        }
        lives.kill_pairs();
      }
      lives.kill_marker();
    });
    // Each seed's live queries are told something.
    EXPECT_GT(told, 0u) << "seed " << seed;
  }
}

// Property (round three): beside twin tables without indexes, the indexed tables read through
// record links and graph edges into tables and fields the record user may not read (a table of
// PERMISSIONS NONE, a field of select NONE, a table's row clause) and into one it may read in full
// (a link typed `record<lk_open>`); an indexed table holds a hidden object the user writes under
// (+=, -=, +?=, =, PATCH); an event writes into a hidden table under a unique index. Random
// questions and writes of the record user answer the same on both (as sets where no order is
// asked), a write under the hidden object changes the named part alone, and no answer carries a
// hidden word (every one starts with "zq"); an event's write that meets a hidden unique value
// names neither it nor its holder. Root then finds through its indexes what its twins answer.

constexpr std::string_view kTargets[] = {"lk_none", "lk_field", "lk_row", "lk_open"};
constexpr std::size_t kTargetRecords = 5;
constexpr std::size_t kLinkRecords = 10;
constexpr std::size_t kLinkAsks = 60;

class LinkedRound {
 public:
  explicit LinkedRound(std::uint64_t seed) : random_(seed) {}

  std::string fixture() {
    std::string out =
        "DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;"
        "DEFINE TABLE lk_none SCHEMALESS PERMISSIONS NONE;"
        "DEFINE TABLE lk_field SCHEMALESS PERMISSIONS FULL;"
        "DEFINE FIELD s ON lk_field PERMISSIONS FOR select NONE;"
        "DEFINE TABLE lk_row SCHEMALESS PERMISSIONS FOR select WHERE owner = $auth.id, FOR create, update, delete FULL;"
        "DEFINE TABLE lk_open SCHEMALESS PERMISSIONS FULL;";
    for (const std::string_view side : {"h", "t"}) {
      out += fmt::format(
          "DEFINE TABLE {0}_link SCHEMALESS PERMISSIONS FULL;"
          "DEFINE FIELD ro ON {0}_link TYPE option<record<lk_open>>;"
          "DEFINE TABLE {0}_edge SCHEMALESS PERMISSIONS FULL;"
          "DEFINE TABLE {0}_acct SCHEMALESS PERMISSIONS FULL;"
          "DEFINE FIELD wallet ON {0}_acct PERMISSIONS FOR select NONE;"
          "DEFINE TABLE {0}_hu SCHEMALESS PERMISSIONS NONE;"
          "DEFINE TABLE {0}_ev SCHEMALESS PERMISSIONS FULL;"
          "DEFINE EVENT made ON {0}_ev WHEN $event = 'CREATE' THEN (CREATE {0}_hu SET s = $after.s);",
          side);
    }
    out +=
        "DEFINE INDEX hl_rs ON h_link FIELDS r.s;"
        "DEFINE INDEX hl_rt ON h_link FIELDS r.s SEARCH ANALYZER simple BM25 HIGHLIGHTS;"
        "DEFINE INDEX hl_ro ON h_link FIELDS ro.s;"
        "DEFINE INDEX hl_rot ON h_link FIELDS ro.s SEARCH ANALYZER simple BM25 HIGHLIGHTS;"
        "DEFINE INDEX he_os ON h_edge FIELDS out.s;"
        "DEFINE INDEX ha_wb ON h_acct FIELDS wallet.bal;"
        "DEFINE INDEX hh_s ON h_hu FIELDS s UNIQUE;";
    return out;
  }

  // The same records in both twins; a hidden word starts with "zq".
  std::string records() {
    std::string out;
    for (const std::string_view tb : kTargets) {
      for (std::size_t i = 1; i <= kTargetRecords; ++i) {
        const bool mine = random_.chance(50);
        const bool shown = tb == "lk_open" || (tb == "lk_row" && mine);
        out += fmt::format("CREATE {}:{} SET owner = {}, s = '{}';", tb, i, mine ? "user:me" : "user:other",
                           words(shown ? "" : "zq"));
      }
    }
    out += "CREATE lk_open:0 SET s = 'start';";  // every edge starts here
    std::vector<std::string> links;
    for (std::size_t i = 1; i <= kLinkRecords; ++i) links.push_back(link_values());
    std::vector<std::string> edges;
    for (std::size_t i = 1; i <= kLinkRecords; ++i) edges.push_back(target());
    for (const std::string_view side : {"h", "t"}) {
      for (std::size_t i = 1; i <= kLinkRecords; ++i) {
        out += fmt::format("CREATE {}_link:{} SET {};", side, i, links[i - 1]);
        out += fmt::format("RELATE lk_open:0->{}_edge->{} SET id = {}_edge:{};", side, edges[i - 1], side, i);
      }
      for (std::size_t i = 1; i <= 4; ++i) {
        out += fmt::format("CREATE {}_acct:{} SET wallet = {{ bal: {}, hist: [1, 2], tag: 'zqtag' }}, n = 0;", side,
                           i, i * 10);
        out += fmt::format("CREATE {}_hu:{} SET s = 'zqtaken{}';", side, i, i);
      }
    }
    return out;
  }

  struct Step {
    Ask text;
    enum class Kind { kAsk, kNested, kEvent } kind = Kind::kAsk;
    std::string acct;  // the account a nested write changes, `{t}_acct:N`
    std::size_t named = 0;  // which part of the wallet it names: bal, hist, tags, the whole wallet
  };

  Step step() {
    switch (random_.below(6)) {
      case 0:
      case 1: {
        const auto [cond, twin] = condition(random_.chance(60) ? "r.s" : "ro.s");
        return {sorted(fmt::format("SELECT VALUE meta::id(id) FROM {{t}}_link WHERE {}", cond),
                       fmt::format("SELECT VALUE meta::id(id) FROM {{t}}_link WHERE {}", twin))};
      }
      case 2: {
        const auto [cond, twin] = condition("out.s", false);
        return {sorted(fmt::format("SELECT VALUE meta::id(id) FROM {{t}}_edge WHERE {}", cond),
                       fmt::format("SELECT VALUE meta::id(id) FROM {{t}}_edge WHERE {}", twin))};
      }
      case 3: {
        // the user links a record anywhere, to what it may not read too
        const std::string text =
            random_.chance(50)
                ? fmt::format("UPDATE {{t}}_link:{} SET {} RETURN VALUE meta::id(id)", 1 + random_.below(kLinkRecords),
                              link_values())
                : fmt::format("RELATE lk_open:0->{{t}}_edge->{} SET id = {{t}}_edge:{} RETURN VALUE meta::id(id)",
                              target(), kLinkRecords + 1 + random_.below(6));
        return {{text, text}};
      }
      case 4: {
        Step s{{}, Step::Kind::kNested, fmt::format("{{t}}_acct:{}", 1 + random_.below(4))};
        const std::size_t n = 1 + random_.below(5);
        std::string change;
        switch (random_.below(7)) {
          case 0: change = fmt::format("SET wallet.bal += {}", n), s.named = 0; break;
          case 1: change = fmt::format("SET wallet.bal -= {}", n), s.named = 0; break;
          case 2: change = fmt::format("SET wallet.bal = {}", n), s.named = 0; break;
          case 3: change = fmt::format("SET wallet.hist += {}", n), s.named = 1; break;
          case 4: change = fmt::format("SET wallet.tags +?= 't{}'", n), s.named = 2; break;
          case 5: change = fmt::format("PATCH [{{ op: 'add', path: '/wallet/bal', value: {} }}]", n), s.named = 0; break;
          default: change = fmt::format("PATCH [{{ op: 'replace', path: '/wallet', value: {{ bal: {} }} }}]", n),
                   s.named = 3;
        }
        const std::string text = fmt::format("UPDATE {} {} RETURN VALUE [meta::id(id), wallet, n]", s.acct, change);
        s.text = {text, text};
        return s;
      }
      default: {
        // an event's write into the hidden unique index: often a value another record holds there
        const std::string v =
            random_.chance(60) ? fmt::format("zqtaken{}", 1 + random_.below(4)) : fmt::format("fresh{}", random_.below(8));
        const std::string text = fmt::format("CREATE {{t}}_ev SET s = '{}' RETURN VALUE s", v);
        return {{text, text}, Step::Kind::kEvent};
      }
    }
  }

 private:
  static Ask sorted(std::string indexed, std::string twin) {
    return {"RETURN array::sort((" + indexed + "))", "RETURN array::sort((" + twin + "))"};
  }

  std::string target() {
    return fmt::format("{}:{}", kTargets[random_.below(std::size(kTargets))], 1 + random_.below(kTargetRecords));
  }
  std::string link_values() {
    std::string out = fmt::format("r = {}", target());
    if (random_.chance(70)) out += fmt::format(", ro = lk_open:{}", 1 + random_.below(kTargetRecords));
    if (random_.chance(60)) out += fmt::format(", w = '{}'", plain_word());
    return out;
  }
  std::string plain_word() { return std::string(kWords[random_.below(std::size(kWords))]); }
  std::string pick_word() { return random_.chance(30) ? "zq" + plain_word() : plain_word(); }
  std::string words(std::string_view prefix) {
    std::string out;
    const std::size_t n = 1 + random_.below(2);
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      out += std::string(prefix) + plain_word();
    }
    return out;
  }

  // A condition on path `p` and its twin's form. A MATCHES holds where the user reads the word at
  // the path: over `ro.s` the index serves the user; over `r.s` (which may lead anywhere) the
  // table is scanned; the twin asks for the word.
  std::pair<std::string, std::string> condition(const std::string& p, bool text = true) {
    const std::string lit = random_.chance(50) ? words(random_.chance(50) ? "zq" : "") : pick_word();
    std::string c;
    switch (random_.below(text ? 7 : 6)) {
      case 0: c = fmt::format("{} = '{}'", p, lit); break;
      case 1: c = fmt::format("{} < '{}'", p, lit); break;
      case 2: c = fmt::format("{0} >= '{1}' AND {0} < '{2}'", p, lit, pick_word() + "z"); break;
      case 3: c = fmt::format("{} IN ['{}', '{}']", p, lit, words("zq")); break;
      case 4: c = fmt::format("{} = '{}' OR w = '{}'", p, lit, pick_word()); break;
      case 5: c = fmt::format("{} > '{}'", p, lit); break;
      default: {
        const std::string word = pick_word();
        const std::string m = fmt::format("{} @@ '{}'", p, word);
        const std::string twin = fmt::format("'{}' INSIDE string::split({} ?? '', ' ')", word, p);
        if (random_.chance(50)) return {m, twin};
        const std::string w = fmt::format(" OR w = '{}'", pick_word());
        return {m + w, twin + w};
      }
    }
    return {c, c};
  }

  test::RandomIndexValues random_;
};

// The parts of a wallet a nested write may name, as root reads them.
std::vector<std::string> wallet_parts(RecordUserStore& store, const std::string& acct) {
  std::vector<std::string> out;
  for (const char* part : {"bal", "hist", "tags", "tag"}) {
    out.push_back(store.root(fmt::format("SELECT VALUE wallet.{} FROM ONLY {}", part, acct)));
  }
  return out;
}

TEST(RecordUserIndexesProperty, LinksEdgesNestedWritesAndEventsAnswerTheRecordUserWhatTheirTwinsAnswer) {
  constexpr std::string_view kHiddenUnique =
      "error: Database index `hh_s` already contains this value, held by another record";
  for (const std::uint64_t seed : test::index_property_seeds(20261220, 2)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} replays it)", seed, seed));
    LinkedRound round(seed);
    RecordUserStore store(round.fixture());
    for (const std::string& a : store.root_answers(round.records())) ASSERT_FALSE(a.starts_with("error: ")) << a;
    std::size_t refused = 0;
    std::size_t found = 0;
    for (std::size_t i = 0; i < kLinkAsks; ++i) {
      const LinkedRound::Step s = round.step();
      const std::string text = with_table(s.text.indexed, "h");
      const std::string acct = with_table(s.acct, "h");
      const std::vector<std::string> before =
          s.kind == LinkedRound::Step::Kind::kNested ? wallet_parts(store, acct) : std::vector<std::string>{};
      const std::string through = store.user(text);
      EXPECT_EQ(through.find("zq"), std::string::npos) << text << " -> " << through;
      if (s.kind == LinkedRound::Step::Kind::kEvent && through.starts_with("error: ")) {
        EXPECT_EQ(through, kHiddenUnique) << text;
        ++refused;
        continue;
      }
      const std::string scanned = as_indexed(store.user(with_table(s.text.twin, "t")), "t_", "h_");
      EXPECT_EQ(through, scanned) << text;
      if (through != "[]" && !through.starts_with("error: ")) ++found;
      if (s.kind == LinkedRound::Step::Kind::kNested) {
        // Every part the write does not name is as stored before.
        const std::vector<std::string> after = wallet_parts(store, acct);
        for (std::size_t p = 0; p < before.size(); ++p) {
          if (s.named == 3 || p == s.named) continue;
          EXPECT_EQ(after[p], before[p]) << text << " changed part " << p;
        }
      }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(found, 0u);
    // Root finds through every index what the twins answer: the entries hold the same whoever wrote.
    for (const char* q : {"SELECT VALUE meta::id(id) FROM {t}_link WHERE r.s >= 'zq' AND r.s < 'zr'",
                          "SELECT VALUE meta::id(id) FROM {t}_link WHERE r.s @@ 'zqred' OR r.s @@ 'red'",
                          "SELECT VALUE meta::id(id) FROM {t}_link WHERE ro.s < 'm'",
                          "SELECT VALUE meta::id(id) FROM {t}_edge WHERE out.s >= 'zq' AND out.s < 'zr'",
                          "SELECT VALUE meta::id(id) FROM {t}_acct WHERE wallet.bal > 3",
                          "SELECT VALUE s FROM {t}_hu WHERE s >= 'f'"}) {
      const std::string sorted = std::string("RETURN array::sort((") + q + "))";
      const std::string through = store.root(with_table(sorted, "h"));
      // (the twin has no full-text index: its MATCHES is asked as the words of the path)
      std::string twin = with_table(sorted, "t");
      for (const char* word : {"zqred", "red"}) {
        const std::string m = fmt::format("r.s @@ '{}'", word);
        if (auto at = twin.find(m); at != std::string::npos) {
          twin.replace(at, m.size(), fmt::format("'{}' INSIDE string::split(r.s ?? '', ' ')", word));
        }
      }
      EXPECT_EQ(through, as_indexed(store.root(twin), "t_", "h_")) << q;
    }
    for (const char* q : {"SELECT VALUE [meta::id(id), r, ro, w] FROM {t}_link", "SELECT VALUE [meta::id(id), out] FROM {t}_edge",
                          "SELECT VALUE [meta::id(id), wallet, n] FROM {t}_acct"}) {
      EXPECT_EQ(store.root(with_table(q, "h")), as_indexed(store.root(with_table(q, "t")), "t_", "h_")) << q;
    }
  }
}

// Property (round four): full-text indexes over values the record user reads only in part: an
// array whose elements carry their own permission (`tags.*`), an object whose part is hidden under
// a row clause (`meta.secret`), a nested path whose parent has no type (`meta.text`, at times a
// link into a table the user may read, or into one it may not), and the same path under the
// table's row clause. Beside each indexed table, root's twin holds each record as the user reads
// it, under the same index. Random matches, highlights and offsets the user asks of the indexed
// table are those root is answered by the twin, and none carries a hidden word (every one starts
// with "zq"); root rewrites records of both between the questions. (The score weighs every record
// the index holds, so it is compared where the values are: RecordUserHiddenParts.)

constexpr std::string_view kPartKinds[] = {"el", "part", "nest", "rown"};
constexpr std::size_t kPartRecords = 10;
constexpr std::size_t kPartAsks = 40;

class HiddenPartsRound {
 public:
  explicit HiddenPartsRound(std::uint64_t seed) : random_(seed) {}

  static std::string fixture() {
    std::string out =
        "DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;"
        "DEFINE TABLE open_t SCHEMALESS PERMISSIONS FULL;"
        "DEFINE TABLE closed_t SCHEMALESS PERMISSIONS NONE;"
        "DEFINE TABLE h_el SCHEMALESS PERMISSIONS FULL;"
        "DEFINE FIELD tags.* ON h_el PERMISSIONS FOR select WHERE $value < 'zq';"
        "DEFINE TABLE h_part SCHEMALESS PERMISSIONS FULL;"
        "DEFINE FIELD meta.secret ON h_part PERMISSIONS FOR select WHERE owner = $auth.id;"
        "DEFINE TABLE h_nest SCHEMALESS PERMISSIONS FULL;"
        "DEFINE TABLE h_rown SCHEMALESS PERMISSIONS FOR select WHERE owner = $auth.id, FOR create, update, delete FULL;";
    for (const std::string_view kind : kPartKinds) {
      out += fmt::format("DEFINE TABLE r_{} SCHEMALESS PERMISSIONS FULL;", kind);
      for (const std::string_view side : {"h", "r"}) {
        out += fmt::format("DEFINE INDEX {0}_{1}_ft ON {0}_{1} FIELDS {2} SEARCH ANALYZER simple BM25 HIGHLIGHTS;",
                           side, kind, path(kind));
      }
    }
    for (std::size_t i = 1; i <= 3; ++i) {
      out += fmt::format("CREATE open_t:{0} SET text = 'green dark'; CREATE closed_t:{0} SET text = 'zqred zqgreen';", i);
    }
    return out;
  }

  static std::string path(std::string_view kind) {
    return kind == "el" ? "tags" : kind == "part" ? "meta" : "meta.text";
  }

  // Record `i` of `kind` drawn anew: as stored, then as root's twin holds it (the user's reading).
  std::string record(std::string_view kind, std::size_t i) {
    const bool mine = random_.chance(45);
    const std::string owner = mine ? "user:me" : "user:other";
    const std::string n = std::to_string(random_.below(3));
    std::string stored;
    std::string read;
    if (kind == "el") {
      std::vector<std::string> all;
      std::vector<std::string> shown;
      for (std::size_t e = random_.below(5); e > 0; --e) {
        const bool hidden = random_.chance(35);
        all.push_back("'" + words(hidden ? "zq" : "") + "'");
        if (!hidden) shown.push_back(all.back());
      }
      const auto list = [](const std::vector<std::string>& items) {
        std::string out;
        for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
        return "tags: [" + out + "]";
      };
      stored = list(all);
      read = list(shown);
    } else if (kind == "part") {
      const std::string text = fmt::format("text: '{}'", words(""));
      const std::string secret = random_.chance(80) ? fmt::format(", secret: '{}'", words(mine ? "" : "zq")) : "";
      stored = fmt::format("meta: {{ {}{} }}", text, secret);
      read = fmt::format("meta: {{ {}{} }}", text, mine ? secret : "");
    } else if (kind == "nest") {
      const std::size_t form = random_.below(10);
      if (form < 6) {
        stored = read = fmt::format("meta: {{ text: '{}' }}", words(""));
      } else if (form < 8) {
        stored = read = fmt::format("meta: open_t:{}", 1 + random_.below(3));
      } else if (form < 9) {
        stored = fmt::format("meta: closed_t:{}", 1 + random_.below(3));
        read = "";
      }
    } else {
      stored = fmt::format("meta: {{ text: '{}' }}", words(mine ? "" : "zq"));
      read = mine ? stored : "";
    }
    const auto content = [&](const std::string& fields) {
      return fmt::format("{{ owner: {}, n: {}{}{} }}", owner, n, fields.empty() ? "" : ", ", fields);
    };
    std::string out = fmt::format("UPDATE h_{}:{} CONTENT {} RETURN NONE;", kind, i, content(stored));
    // A record the user may not select at all is not in the twin.
    if (kind == "rown" && !mine) return out + fmt::format("DELETE r_{}:{} RETURN NONE;", kind, i);
    return out + fmt::format("UPDATE r_{}:{} CONTENT {} RETURN NONE;", kind, i, content(read));
  }

  // A question about the table `{t}` of `kind`, its rows sorted.
  std::string ask(std::string_view kind) {
    std::string word = pick_word();
    if (random_.chance(20)) word += " " + pick_word();
    std::string cond = fmt::format("{} @1@ '{}'", path(kind), word);
    switch (random_.below(4)) {
      case 0: cond += fmt::format(" OR n = {}", random_.below(3)); break;
      case 1: cond += fmt::format(" AND n = {}", random_.below(3)); break;
      default: break;
    }
    const char* what = random_.chance(30)
                           ? "meta::id(id)"
                           : "[meta::id(id), search::highlight('<', '>', 1), search::offsets(1)]";
    return fmt::format("RETURN array::sort((SELECT VALUE {} FROM {{t}} WHERE {}))", what, cond);
  }

  std::size_t below(std::size_t n) { return random_.below(n); }

 private:
  std::string pick_word() {
    const std::string w(kWords[random_.below(std::size(kWords))]);
    return random_.chance(30) ? "zq" + w : w;
  }
  std::string words(std::string_view prefix) {
    std::string out;
    for (std::size_t i = 1 + random_.below(2); i > 0; --i) {
      if (!out.empty()) out += ' ';
      out += std::string(prefix) + std::string(kWords[random_.below(std::size(kWords))]);
    }
    return out;
  }

  test::RandomIndexValues random_;
};

TEST(RecordUserIndexesProperty, FullTextOverHiddenPartsAndNestedPathsAnswersTheUserWhatItReads) {
  for (const std::uint64_t seed : test::index_property_seeds(20261221, 2)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} replays it)", seed, seed));
    HiddenPartsRound round(seed);
    RecordUserStore store(HiddenPartsRound::fixture());
    for (const std::string_view kind : kPartKinds) {
      std::string records;
      for (std::size_t i = 1; i <= kPartRecords; ++i) records += round.record(kind, i);
      for (const std::string& a : store.root_answers(records)) ASSERT_FALSE(a.starts_with("error: ")) << a;
    }
    std::size_t found = 0;
    for (std::size_t a = 0; a < kPartAsks * std::size(kPartKinds); ++a) {
      const std::string_view kind = kPartKinds[round.below(std::size(kPartKinds))];
      if (round.below(5) == 0) {
        const std::string rewrite = round.record(kind, 1 + round.below(kPartRecords));
        for (const std::string& r : store.root_answers(rewrite)) ASSERT_FALSE(r.starts_with("error: ")) << rewrite;
        continue;
      }
      const std::string q = round.ask(kind);
      const std::string indexed = fmt::format("h_{}", kind);
      const std::string twin = fmt::format("r_{}", kind);
      const std::string through = store.user(with_table(q, indexed));
      EXPECT_EQ(through.find("zq"), std::string::npos) << with_table(q, indexed) << " -> " << through;
      EXPECT_EQ(through, store.root(with_table(q, twin))) << with_table(q, indexed);
      if (through != "[]") ++found;
    }
    EXPECT_GT(found, 0u);
  }
}

// Types defined after the data. Twin tables (`h_late` with an index over `r.s`, `t_late` without)
// hold links into the targets above, and values of other kinds, stored before root gives `r` a
// type; the type is defined again now and then, and the record user rewrites links under it, so
// the stored records come to hold what the type allows or stop doing so. The user's questions
// answer the same on both twins and carry no hidden word; the index serves the user only while
// every stored record holds what the type allows.

constexpr std::string_view kLateTypes[] = {"record<lk_open>", "option<record<lk_open>>", "string", "object",
                                           "int", "record<lk_open | lk_row>"};
constexpr std::size_t kLateRecords = 8;
constexpr std::size_t kLateAsks = 40;

class LateTypeRound {
 public:
  LateTypeRound(std::uint64_t seed, bool open_only) : random_(seed), open_only_(open_only) {}

  std::string fixture() const {
    return "DEFINE TABLE lk_none SCHEMALESS PERMISSIONS NONE;"
           "DEFINE TABLE lk_field SCHEMALESS PERMISSIONS FULL;"
           "DEFINE FIELD s ON lk_field PERMISSIONS FOR select NONE;"
           "DEFINE TABLE lk_row SCHEMALESS PERMISSIONS FOR select WHERE owner = $auth.id, FOR create, update, "
           "delete FULL;"
           "DEFINE TABLE lk_open SCHEMALESS PERMISSIONS FULL;"
           "DEFINE TABLE h_late SCHEMALESS PERMISSIONS FULL;"
           "DEFINE TABLE t_late SCHEMALESS PERMISSIONS FULL;"
           "DEFINE INDEX hl_late ON h_late FIELDS r.s;";
  }

  // The same records in both twins, then a type for `r`. With `open_only` every one links into the
  // open table, so that a type may hold for every record.
  std::string records() {
    std::string out;
    for (const std::string_view tb : kTargets) {
      for (std::size_t i = 1; i <= kTargetRecords; ++i) {
        const bool mine = random_.chance(50);
        const bool shown = tb == "lk_open" || (tb == "lk_row" && mine);
        out += fmt::format("CREATE {}:{} SET owner = {}, s = '{}';", tb, i, mine ? "user:me" : "user:other",
                           word(shown ? "" : "zq"));
      }
    }
    std::vector<std::string> values;
    for (std::size_t i = 1; i <= kLateRecords; ++i) {
      values.push_back(fmt::format("r = {}, w = '{}'", open_only_ ? open_target() : stored_value(), word("")));
    }
    for (const std::string_view side : {"h", "t"}) {
      for (std::size_t i = 1; i <= kLateRecords; ++i) out += fmt::format("CREATE {}_late:{} SET {};", side, i, values[i - 1]);
    }
    return out + type_definition();
  }

  // DEFINE FIELD r on both twins with a drawn type.
  std::string type_definition() {
    type_ = kLateTypes[random_.below(std::size(kLateTypes))];
    return fmt::format("DEFINE FIELD r ON h_late TYPE {0}; DEFINE FIELD r ON t_late TYPE {0};", type_);
  }

  // Whether the index may serve the user, given the values of `r` as root reads them: the type
  // leads into the open table alone (or nowhere) and every stored link is one it allows.
  bool index_serves_user(const std::string& stored) const {
    const bool to_open = type_.find("record<lk_open>") != std::string_view::npos;
    if (!to_open && type_.starts_with("record")) return false;
    for (const std::string_view tb : kTargets) {
      if (stored.find(std::string(tb) + ":") == std::string::npos) continue;
      if (!to_open || tb != "lk_open") return false;
    }
    return true;
  }

  struct Step {
    Ask text;
    enum class Kind { kAsk, kWrite, kRetype } kind = Kind::kAsk;
  };

  Step step() {
    switch (random_.below(8)) {
      case 0:
      case 1: {
        // the user rewrites a link, often to the open table (a write the type refuses fails alike)
        const std::string v = random_.chance(70) ? open_target() : stored_value();
        const std::string text =
            fmt::format("UPDATE {{t}}_late:{} SET r = {} RETURN VALUE meta::id(id)", 1 + random_.below(kLateRecords), v);
        return {{text, text}, Step::Kind::kWrite};
      }
      case 2: return {{type_definition(), ""}, Step::Kind::kRetype};
      default: {
        const std::string c = condition();
        return {{fmt::format("RETURN array::sort((SELECT VALUE meta::id(id) FROM {{t}}_late WHERE {}))", c),
                 fmt::format("RETURN array::sort((SELECT VALUE meta::id(id) FROM {{t}}_late WHERE {}))", c)}};
      }
    }
  }

  // A question the index may serve, with EXPLAIN.
  static std::string plan_question() { return "SELECT meta::id(id) FROM h_late WHERE r.s >= 'a' AND r.s < 'zz' EXPLAIN"; }

 private:
  std::string open_target() { return fmt::format("lk_open:{}", 1 + random_.below(kTargetRecords)); }
  // A link anywhere, or a value of another kind.
  std::string stored_value() {
    switch (random_.below(6)) {
      case 0: return fmt::format("'{}'", word(""));
      case 1: return fmt::format("{}", random_.below(9));
      case 2: return fmt::format("{{ s: '{}' }}", word(""));
      default: return fmt::format("{}:{}", kTargets[random_.below(std::size(kTargets))], 1 + random_.below(kTargetRecords));
    }
  }
  std::string word(std::string_view prefix) {
    return std::string(prefix) + std::string(kWords[random_.below(std::size(kWords))]);
  }
  std::string condition() {
    const std::string lit = random_.chance(30) ? word("zq") : word("");
    switch (random_.below(5)) {
      case 0: return fmt::format("r.s = '{}'", lit);
      case 1: return fmt::format("r.s < '{}'", lit);
      case 2: return fmt::format("r.s >= '{}' AND r.s < '{}z'", lit, lit);
      case 3: return fmt::format("r.s IN ['{}', '{}']", lit, word("zq"));
      default: return fmt::format("r.s > '{}' OR w = '{}'", lit, word(""));
    }
  }

  test::RandomIndexValues random_;
  bool open_only_;
  std::string_view type_;
};

TEST(RecordUserIndexesProperty, TypesDefinedAfterTheDataAnswerTheRecordUserWhatTheirTwinsAnswer) {
  std::size_t indexed = 0;
  std::size_t scanned = 0;
  for (const std::uint64_t seed : test::index_property_seeds(20261221, 2)) {
    for (const bool open_only : {false, true}) {
      SCOPED_TRACE(fmt::format("seed {} open_only {} (TOLVANE_PROPERTY_SEED={} replays it)", seed, open_only, seed));
      LateTypeRound round(seed, open_only);
      RecordUserStore store(round.fixture());
      for (const std::string& a : store.root_answers(round.records())) ASSERT_FALSE(a.starts_with("error: ")) << a;
      for (std::size_t i = 0; i < kLateAsks; ++i) {
        const LateTypeRound::Step s = round.step();
        if (s.kind == LateTypeRound::Step::Kind::kRetype) {
          for (const std::string& a : store.root_answers(s.text.indexed)) ASSERT_FALSE(a.starts_with("error: ")) << a;
          continue;
        }
        const std::string text = with_table(s.text.indexed, "h");
        const std::string through = store.user(text);
        EXPECT_EQ(through.find("zq"), std::string::npos) << text << " -> " << through;
        EXPECT_EQ(through, as_indexed(store.user(with_table(s.text.twin, "t")), "t_", "h_")) << text;
        if (s.kind == LateTypeRound::Step::Kind::kAsk) {
          // The index serves the user while every stored record holds what the type allows.
          const bool serves = round.index_serves_user(store.root("SELECT VALUE r FROM h_late"));
          const std::string plan = store.user(LateTypeRound::plan_question());
          EXPECT_EQ(plan.find("Iterate Index") != std::string::npos, serves)
              << text << " -> " << plan << " over " << store.root("SELECT VALUE r FROM h_late");
          ++(serves ? indexed : scanned);
        }
      }
      // Root finds through the index what the twin answers.
      const char* q = "RETURN array::sort((SELECT VALUE meta::id(id) FROM {t}_late WHERE r.s >= 'a' AND r.s < 'zz'))";
      EXPECT_EQ(store.root(with_table(q, "h")), as_indexed(store.root(with_table(q, "t")), "t_", "h_"));
      EXPECT_EQ(store.root("SELECT VALUE [meta::id(id), r] FROM h_late"),
                as_indexed(store.root("SELECT VALUE [meta::id(id), r] FROM t_late"), "t_", "h_"));
    }
  }
  // The seeds meet both: records that hold what the type allows and records that do not.
  EXPECT_GT(indexed, 0u);
  EXPECT_GT(scanned, 0u);
}

}  // namespace client_record_user_indexes_test
}  // namespace tolvane::client
