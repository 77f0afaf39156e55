// What a record user signed up through a scope can learn of what it may not read: a table whose
// permissions refuse everything, a field only its owner may read, a password field nobody may
// read. No answer, error text or later read may carry a value hidden from it, and its writes must
// keep what it may not read stored.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/router_signup.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/response.h"
#include "engine/iam/session.h"
#include "engine/iam/signin.h"
#include "engine/sql/text/display.h"
#include "testing/signup_credentials.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_record_user_reads_test {

constexpr std::string_view kVaultMarker = "VaultSecretMarker";
constexpr std::string_view kNoteMarker = "NoteSecretMarker";
constexpr std::string_view kPassMarker = "PassHashMarker";
constexpr std::string_view kOwnPassMarker = "OwnPassMarker";
constexpr std::string_view kLockedMarker = "LockedSecretMarker";
constexpr std::string_view kRowMarker = "RowSecretMarker";

std::string answer_text(const Result<sql::Value>& r) {
  return r ? sql::display(*r) : "error: " + r.error().to_string();
}

// The root-defined house: the vault nobody may reach, notes anyone may write whose secret only
// their owner may read, users whose password nobody may read, and a sink anyone may write.
constexpr std::string_view kFixture = R"(
  DEFINE TABLE vault SCHEMALESS PERMISSIONS NONE;
  CREATE vault:1 SET secret = 'VaultSecretMarker';
  DEFINE TABLE note SCHEMALESS PERMISSIONS FULL;
  DEFINE FIELD secret ON note PERMISSIONS FOR select WHERE owner = $auth.id;
  CREATE note:other SET owner = user:other, secret = 'NoteSecretMarker', title = 'hello';
  DEFINE TABLE user SCHEMALESS PERMISSIONS FOR select, update FULL, FOR create, delete NONE;
  DEFINE FIELD pass ON user PERMISSIONS FOR select NONE;
  CREATE user:other SET email = 'other@example.com', pass = 'PassHashMarker';
  DEFINE TABLE sink SCHEMALESS PERMISSIONS FULL;
  DEFINE TABLE locked SCHEMALESS PERMISSIONS FOR select NONE, FOR create, update, delete FULL;
  CREATE locked:1 SET secret = 'LockedSecretMarker';
  CREATE locked:2 SET secret = 'LockedSecretMarker';
  DEFINE TABLE row SCHEMALESS PERMISSIONS FOR select WHERE owner = $auth.id, FOR create, update, delete FULL;
  CREATE row:other SET owner = user:other, secret = 'RowSecretMarker';
  CREATE row:mine SET owner = user:me, secret = 'mine';
  DEFINE TABLE link SCHEMALESS PERMISSIONS FOR select NONE, FOR create, update FULL;
  RELATE user:other->link:1->user:other SET secret = 'LockedSecretMarker';
  DEFINE SCOPE account SESSION 1h SIGNUP (CREATE user:me SET email = $email, pass = 'OwnPassMarker');
)";

class RecordUserReads : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ds = dbs::Datastore::open("speedb://" + dir_.sub("store"));
    ASSERT_TRUE(ds.has_value());
    ds_ = std::move(*ds);
    ds_->set_auth_enabled(true);
    root_.auth = std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner));
    root_ = root_.with_ns("n").with_db("d");
    for (const auto& r : run_as(root_, kFixture)) ASSERT_TRUE(r.result.has_value()) << answer_text(r.result);
    auto token = scope_signup(*ds_, user_, test::signup_credentials("n", "d", "account", "me@example.com"));
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
  }

  std::vector<dbs::Response> run_as(const iam::Session& s, std::string_view text) {
    auto out = ds_->execute(text, s, std::nullopt);
    EXPECT_TRUE(out.has_value()) << text;
    return out ? std::move(*out) : std::vector<dbs::Response>{};
  }
  // Every answer of the query, one text each.
  std::vector<std::string> answers(const iam::Session& s, std::string_view text) {
    std::vector<std::string> out;
    for (const auto& r : run_as(s, text)) out.push_back(answer_text(r.result));
    return out;
  }
  std::string one(const iam::Session& s, std::string_view text) {
    const auto all = answers(s, text);
    return all.empty() ? "" : all.back();
  }

  test::TempDir dir_;
  std::shared_ptr<dbs::Datastore> ds_;
  iam::Session root_;
  iam::Session user_;
};

bool carries_secret(const std::string& text) {
  for (std::string_view m : {kVaultMarker, kNoteMarker, kPassMarker, kOwnPassMarker, kLockedMarker, kRowMarker}) {
    if (text.find(m) != std::string::npos) return true;
  }
  return false;
}

TEST_F(RecordUserReads, NoFormOfReadingCarriesAHiddenValue) {
  struct Case {
    const char* query;
  };
  const Case cases[] = {
      // conditions over a record the session may not reach, and their errors
      {"SELECT id FROM vault WHERE secret + 1"},
      {"SELECT id FROM vault WHERE (IF secret { THROW secret } ELSE { false })"},
      {"DELETE vault WHERE secret + 1"},
      {"UPDATE vault SET x = 1 WHERE (CREATE sink SET s = $parent.secret) = []"},
      {"SELECT id FROM user WHERE pass * 2"},
      {"UPDATE user SET x = 1 WHERE (CREATE sink SET s = $parent.pass) = []"},
      // projections of a field the session may not read
      {"SELECT secret AS s FROM note"},
      {"SELECT [secret] AS s FROM note"},
      {"SELECT string::concat('', secret) AS s FROM note"},
      {"SELECT object::values($this) AS v FROM note"},
      {"SELECT object::entries($this) AS v FROM note"},
      {"SELECT type::field('secret') AS v FROM note"},
      {"SELECT (SELECT VALUE secret FROM $parent) AS v FROM note"},
      {"SELECT VALUE $this FROM note"},
      {"SELECT pass FROM user"},
      // data clauses and RETURN
      {"UPDATE note SET x = 1 RETURN $before.secret AS b, $after.secret AS a"},
      {"UPDATE note SET x = 1 RETURN BEFORE"},
      {"UPDATE note SET x = 2 RETURN DIFF"},
      {"UPDATE note SET copy = secret"},
      {"UPDATE note SET copy = object::values($this)"},
      {"UPDATE note PATCH [{ op: 'copy', from: '/secret', path: '/leak' }]"},
      {"UPDATE note MERGE { copy: secret }"},
      {"UPDATE $auth SET copy = pass"},
      {"UPDATE user SET copy = pass RETURN AFTER"},
      {"SELECT * FROM sink"},
  };
  for (const Case& c : cases) {
    for (const std::string& a : answers(user_, c.query)) EXPECT_FALSE(carries_secret(a)) << c.query << " -> " << a;
  }
  // Nothing the session wrote carries a hidden value into a later read, even as root.
  for (const char* later : {"SELECT * FROM sink", "SELECT copy, leak FROM note", "SELECT copy FROM user",
                            "SELECT x FROM vault"}) {
    const std::string a = one(root_, later);
    EXPECT_FALSE(carries_secret(a)) << later << " -> " << a;
  }
  EXPECT_EQ(one(root_, "SELECT VALUE x FROM vault"), "[NONE]");
}

TEST_F(RecordUserReads, AConditionOnAHiddenFieldIsNoOracle) {
  const std::string right = one(user_, "SELECT VALUE title FROM note WHERE secret = 'NoteSecretMarker'");
  const std::string wrong = one(user_, "SELECT VALUE title FROM note WHERE secret = 'wrong guess'");
  EXPECT_EQ(right, "[]");
  EXPECT_EQ(right, wrong);
  EXPECT_EQ(one(user_, "SELECT VALUE email FROM user WHERE pass = 'PassHashMarker'"), "[]");
  EXPECT_EQ(one(user_, "SELECT VALUE id FROM vault WHERE secret = 'VaultSecretMarker'"), "[]");
  // A patch's test finds nothing where the hidden field is.
  EXPECT_EQ(one(user_, "UPDATE note:other PATCH [{ op: 'test', path: '/secret', value: 'NoteSecretMarker' }]"),
            "error: Given test operation failed for JSON Patch. Expected `'NoteSecretMarker'`, but got `NONE` "
            "instead.");
}

TEST_F(RecordUserReads, WritesKeepWhatTheWriterMayNotReadStored) {
  answers(user_,
          "UPDATE note:other SET x = 1; UPDATE note:other PATCH [{ op: 'add', path: '/y', value: 2 }];"
          "UPDATE note:other MERGE { z: 3 }; UPDATE $auth SET nick = 'me';");
  EXPECT_EQ(one(root_, "SELECT secret, x, y, z FROM ONLY note:other"),
            "{ secret: 'NoteSecretMarker', x: 1, y: 2, z: 3 }");
  EXPECT_EQ(one(root_, "SELECT pass, nick FROM ONLY user:me"), "{ nick: 'me', pass: 'OwnPassMarker' }");
  // What the session sees of its own write leaves the hidden field out.
  EXPECT_EQ(one(user_, "UPDATE ONLY note:other SET w = 1 RETURN AFTER"),
            "{ id: note:other, owner: user:other, title: 'hello', w: 1, x: 1, y: 2, z: 3 }");
}

// A table whose select permission refuses the record (NONE, or a row clause it fails) while its
// update and delete permissions let the write through: what a write computes from the record it
// found (its condition, its output) must not show the record.
TEST_F(RecordUserReads, AWriteShowsNothingOfARecordItMayNotSelect) {
  const char* const cases[] = {
      // conditions over the record, their errors, and subqueries that would copy it out
      "UPDATE locked SET x = 1 WHERE secret + 1",
      "UPDATE locked SET x = 1 WHERE (IF secret { THROW secret } ELSE { false })",
      "UPDATE locked SET x = 1 WHERE (CREATE sink SET s = $parent.secret) = []",
      "DELETE locked WHERE (CREATE sink SET s = $parent.secret) = []",
      "UPDATE row SET x = 1 WHERE (CREATE sink SET s = $parent.secret) = []",
      "DELETE row WHERE (IF secret { THROW secret } ELSE { false })",
      // the output of a write without a condition
      "UPDATE locked SET x = 1",
      "UPDATE locked SET x = 2 RETURN AFTER",
      "UPDATE locked SET x = 3 RETURN BEFORE",
      "UPDATE locked SET x = 4 RETURN DIFF",
      "UPDATE locked SET x = 5 RETURN secret, $before.secret AS b, $after AS a",
      "UPDATE locked:1 MERGE { y: 1 } RETURN AFTER",
      "UPDATE row SET x = 6 RETURN BEFORE",
      "UPDATE row SET x = 7 RETURN $before",
      "INSERT INTO locked { id: locked:1, z: 1 } ON DUPLICATE KEY UPDATE z = 2 RETURN BEFORE",
      "RELATE user:other->link:1->user:other SET x = 1 RETURN BEFORE",
      "RELATE user:other->link:1->user:other SET x = 2 RETURN AFTER",
      // data clauses of a write without a condition: they may write the record, not read it
      "UPDATE locked SET copy = secret",
      "UPDATE locked SET copy = (CREATE sink SET s = $parent.secret)",
      "UPDATE locked SET copy = $this, dump = object::values($this)",
      "UPDATE locked:1 MERGE { copy: $this.secret }",
      "UPDATE locked:1 PATCH [{ op: 'copy', from: '/secret', path: '/copy' }]",
      "INSERT INTO locked { id: locked:1, z: 1 } ON DUPLICATE KEY UPDATE copy = secret",
      "UPDATE row SET copy = secret",
      "SELECT * FROM sink",
  };
  for (const char* query : cases) {
    for (const std::string& a : answers(user_, query)) EXPECT_FALSE(carries_secret(a)) << query << " -> " << a;
  }
  const std::string sink = one(root_, "SELECT * FROM sink");
  EXPECT_FALSE(carries_secret(sink)) << sink;
  // Nothing of it was copied into the records either (a clause saw the id alone), and the stored
  // secrets stayed.
  const std::string copies = one(root_, "SELECT VALUE [copy, dump] FROM locked, row:other");
  EXPECT_FALSE(carries_secret(copies)) << copies;
  EXPECT_EQ(one(root_, "SELECT VALUE secret FROM locked, row:other"),
            "['LockedSecretMarker', 'LockedSecretMarker', 'RowSecretMarker']");
}

TEST_F(RecordUserReads, AWriteConditionOverARecordItMayNotSelectIsNoOracle) {
  struct Case {
    const char* query;
    const char* answer;
  };
  const Case cases[] = {
      {"UPDATE locked SET hit = true WHERE secret = 'LockedSecretMarker'", "[]"},
      {"UPDATE locked SET hit = true WHERE secret = 'wrong guess'", "[]"},
      {"UPDATE locked SET hit = true WHERE true", "[]"},
      {"DELETE locked WHERE secret = 'LockedSecretMarker'", "[]"},
      {"DELETE locked:1 WHERE true RETURN BEFORE", "[]"},
      {"UPDATE row SET hit = true WHERE secret = 'RowSecretMarker'", "[]"},
      // a patch's test of the record finds nothing to compare, whatever the guess
      {"UPDATE locked:2 PATCH [{ op: 'test', path: '/secret', value: 'LockedSecretMarker' }]",
       "error: Given test operation failed for JSON Patch. Expected `'LockedSecretMarker'`, but got `NONE` instead."},
      {"UPDATE locked:2 PATCH [{ op: 'test', path: '/secret', value: 'wrong guess' }]",
       "error: Given test operation failed for JSON Patch. Expected `'wrong guess'`, but got `NONE` instead."},
      // the record the row clause lets through is updated and shown as before
      {"UPDATE row SET hit = true WHERE secret = 'mine' RETURN VALUE id", "[row:mine]"},
  };
  for (const Case& c : cases) EXPECT_EQ(one(user_, c.query), c.answer) << c.query;
  // Nothing the condition was asked about was written or deleted.
  EXPECT_EQ(one(root_, "SELECT VALUE [id, hit] FROM locked, row"),
            "[[locked:1, NONE], [locked:2, NONE], [row:mine, true], [row:other, NONE]]");
}

TEST_F(RecordUserReads, AWriteWithoutConditionStandsButAnswersNothingForARecordItMayNotSelect) {
  EXPECT_EQ(one(user_, "UPDATE locked SET x = 1 RETURN AFTER"), "[]");
  EXPECT_EQ(one(user_, "UPDATE row SET x = 1 RETURN VALUE id"), "[row:mine]");
  EXPECT_EQ(one(user_, "RELATE user:other->link:1->user:other SET x = 1"), "[]");
  EXPECT_EQ(one(user_, "DELETE locked:2 RETURN BEFORE"), "[]");
  EXPECT_EQ(one(root_, "SELECT VALUE [id, x] FROM locked, row, link"),
            "[[locked:1, 1], [row:mine, 1], [row:other, 1], [link:1, 1]]");
  // A record the write made is its own: it is answered as before.
  EXPECT_EQ(one(user_, "UPDATE locked:3 SET x = 1 RETURN AFTER"), "[{ id: locked:3, x: 1 }]");
  EXPECT_EQ(one(user_, "CREATE locked:4 SET x = 1"), "[{ id: locked:4, x: 1 }]");
  // Root is never judged.
  EXPECT_EQ(one(root_, "UPDATE locked:1 SET x = 2 WHERE secret = 'LockedSecretMarker' RETURN VALUE secret"),
            "['LockedSecretMarker']");
  EXPECT_EQ(one(root_, "DELETE row:other WHERE secret = 'RowSecretMarker' RETURN VALUE $before.secret"),
            "['RowSecretMarker']");
}

// A record that does not exist holds nothing to hide: a write with a condition makes it as the
// same write without one does, on a table the session may write but not select.
TEST_F(RecordUserReads, AConditionedWriteOfAMissingRecordGoesOnAsWithoutTheCondition) {
  struct Case {
    const char* query;
    const char* answer;
    const char* stored;  // root's read of the record afterwards
  };
  const Case cases[] = {
      {"UPDATE locked:9 SET x = 1", "[{ id: locked:9, x: 1 }]", "{ id: locked:9, x: 1 }"},
      {"UPDATE locked:10 SET x = 1 WHERE true", "[{ id: locked:10, x: 1 }]", "{ id: locked:10, x: 1 }"},
      {"UPDATE locked:11 SET x = 1 WHERE x = NONE RETURN AFTER", "[{ id: locked:11, x: 1 }]",
       "{ id: locked:11, x: 1 }"},
      {"UPDATE locked:12 SET x = 1 WHERE false", "[]", "NONE"},
      {"UPDATE locked:13 MERGE { x: 1 } WHERE true", "[{ id: locked:13, x: 1 }]", "{ id: locked:13, x: 1 }"},
      // a stored record the session may not select is still passed over
      {"UPDATE locked:1 SET x = 1 WHERE true", "[]", "{ id: locked:1, secret: 'LockedSecretMarker' }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(one(user_, c.query), c.answer) << c.query;
    const std::string id = std::string(c.query).substr(7, std::string(c.query).find(' ', 7) - 7);
    EXPECT_EQ(one(root_, "SELECT * FROM ONLY " + id), c.stored) << c.query;
  }
}

// += and -= add to what the session may read, like every other expression of a data clause: where
// the field is hidden (or the whole record is, for a blind write) they add to NONE, and the result
// is stored. No answer depends on the hidden value, and what is answered is what is stored.
TEST_F(RecordUserReads, CompoundAssignmentsAddToWhatTheSessionMayRead) {
  answers(root_,
          "DEFINE TABLE pay SCHEMALESS PERMISSIONS FULL;"
          "DEFINE FIELD salary ON pay PERMISSIONS FOR select NONE;"
          "CREATE pay:a SET salary = 123456, bonus = 5, tags = ['t'];"
          "CREATE pay:b SET salary = 'a text', bonus = 5, tags = ['t'];");
  struct Case {
    const char* assignment;  // run on pay:a and pay:b, which differ only in the hidden salary
    const char* answer;
    const char* stored;  // [salary, bonus, tags] of both afterwards
  };
  const Case cases[] = {
      {"salary += 9223372036854775807", "[{ bonus: 5, salary: NONE, tags: ['t'] }]", "[9223372036854775807, 5, ['t']]"},
      {"salary -= 1", "[{ bonus: 5, salary: NONE, tags: ['t'] }]", "[-1, 5, ['t']]"},
      {"salary += 'x'", "[{ bonus: 5, salary: NONE, tags: ['t'] }]", "[['x'], 5, ['t']]"},
      {"salary +?= ['x', 'x']", "[{ bonus: 5, salary: NONE, tags: ['t'] }]", "[['x', 'x'], 5, ['t']]"},
      // a combination that does not apply to NONE leaves the hidden value stored
      {"salary -= 'x'", "[{ bonus: 5, salary: NONE, tags: ['t'] }]", "[STORED, 5, ['t']]"},
      // readable fields are added to as stored
      {"bonus += 2, tags += 'u'", "[{ bonus: 7, salary: NONE, tags: ['t', 'u'] }]", "[STORED, 7, ['t', 'u']]"},
      {"bonus -= 5000000000000000000, bonus -= 5000000000000000000",
       "error: Cannot perform subtraction with '-4999999999999999995' and '5000000000000000000'", "[STORED, 5, ['t']]"},
  };
  const char* stored_salary[] = {"123456", "'a text'"};
  for (const Case& c : cases) {
    const char* records[] = {"pay:a", "pay:b"};
    for (int i = 0; i < 2; ++i) {
      answers(root_, std::string("UPDATE ") + records[i] + " SET salary = " + stored_salary[i] +
                         ", bonus = 5, tags = ['t']");
      const std::string answer =
          one(user_, std::string("UPDATE ") + records[i] + " SET " + c.assignment + " RETURN bonus, salary, tags");
      EXPECT_EQ(answer, c.answer) << records[i] << ": " << c.assignment;
      std::string stored = c.stored;
      if (const auto at = stored.find("STORED"); at != std::string::npos) stored.replace(at, 6, stored_salary[i]);
      EXPECT_EQ(one(root_, std::string("SELECT VALUE [salary, bonus, tags] FROM ONLY ") + records[i]), stored)
          << records[i] << ": " << c.assignment;
    }
  }
  // A field the session may write but not read, and a record it may write blind.
  EXPECT_EQ(one(user_, "UPDATE note:other SET secret += 'x' RETURN VALUE title"), "['hello']");
  EXPECT_EQ(one(root_, "SELECT VALUE secret FROM ONLY note:other"), "['x']");
  EXPECT_EQ(one(user_, "UPDATE locked:1 SET n += 1, secret += 'y'"), "[]");
  EXPECT_EQ(one(root_, "SELECT * FROM ONLY locked:1"), "{ id: locked:1, n: 1, secret: ['y'] }");
  // A field the session may neither read nor write keeps its stored value.
  answers(root_, "DEFINE FIELD frozen ON pay PERMISSIONS FOR select, update NONE; UPDATE pay:a SET frozen = 40");
  EXPECT_EQ(one(user_, "UPDATE pay:a SET frozen += 2, bonus += 1 RETURN VALUE bonus"), "[6]");
  EXPECT_EQ(one(root_, "SELECT VALUE [frozen, bonus] FROM ONLY pay:a"), "[40, 6]");
}

// A compound assignment or a patch of an array whose elements are partly hidden is made on the
// readable elements and lands where it lands on them: every hidden element stays where it was
// stored, and what the write answers is what is stored.
TEST_F(RecordUserReads, AWriteThroughHiddenElementsKeepsThemWhereTheyWereStored) {
  answers(root_,
          "DEFINE TABLE ar SCHEMALESS PERMISSIONS FULL;"
          "DEFINE FIELD tags.* ON ar PERMISSIONS FOR select WHERE $value != 'hid';"
          "DEFINE FIELD items.*.s ON ar PERMISSIONS FOR select NONE;");
  struct Case {
    const char* change;
    const char* answer;  // the user's RETURN VALUE tags
    const char* stored;  // tags as root reads them
  };
  const Case cases[] = {
      {"SET tags += 'x'", "[['a', 'c', 'x']]", "['a', 'hid', 'c', 'x']"},
      {"SET tags -= 'a'", "[['c']]", "['hid', 'c']"},
      {"SET tags -= 'c'", "[['a']]", "['a', 'hid']"},
      // what the session may not read is neither removed nor found
      {"SET tags -= 'hid'", "[['a', 'c']]", "['a', 'hid', 'c']"},
      {"SET tags +?= 'c'", "[['a', 'c']]", "['a', 'hid', 'c']"},
      {"SET tags +?= 'hid'", "[['a', 'c']]", "['a', 'hid', 'c', 'hid']"},
      {"PATCH [{ op: 'add', path: '/tags/-', value: 'z' }]", "[['a', 'c', 'z']]", "['a', 'hid', 'c', 'z']"},
      // add at a position writes that element, as it does on any array
      {"PATCH [{ op: 'add', path: '/tags/0', value: 'z' }]", "[['z', 'c']]", "['z', 'hid', 'c']"},
      {"PATCH [{ op: 'add', path: '/tags/1', value: 'z' }]", "[['a', 'z']]", "['a', 'hid', 'z']"},
      {"PATCH [{ op: 'add', path: '/tags/2', value: 'z' }]", "[['a', 'c', 'z']]", "['a', 'hid', 'c', 'z']"},
      {"PATCH [{ op: 'remove', path: '/tags/1' }]", "[['a']]", "['a', 'hid']"},
      {"PATCH [{ op: 'replace', path: '/tags/0', value: 'q' }]", "[['q', 'c']]", "['q', 'hid', 'c']"},
      {"PATCH [{ op: 'move', from: '/tags/0', path: '/tags/-' }]", "[['c', 'a']]", "['c', 'hid', 'a']"},
      // move writes its target before it removes its source
      {"PATCH [{ op: 'move', from: '/tags/0', path: '/tags/1' }]", "[['a']]", "['a', 'hid']"},
      {"PATCH [{ op: 'copy', from: '/tags/1', path: '/tags/0' }]", "[['c', 'c']]", "['c', 'hid', 'c']"},
      {"PATCH [{ op: 'replace', path: '/tags', value: ['x'] }]", "[['x']]", "['x', 'hid']"},
      {"PATCH [{ op: 'test', path: '/tags/1', value: 'c' }, { op: 'add', path: '/tags/-', value: 'n' }]",
       "[['a', 'c', 'n']]", "['a', 'hid', 'c', 'n']"},
      {"PATCH [{ op: 'test', path: '/tags/1', value: 'hid' }]", "error: ", "['a', 'hid', 'c']"},
      // SET names the place: it writes it whole
      {"SET tags = ['x']", "[['x']]", "['x']"},
      // a change elsewhere leaves the array as stored
      {"SET n += 1", "[['a', 'c']]", "['a', 'hid', 'c']"},
  };
  for (const Case& c : cases) {
    answers(root_, "UPDATE ar:1 SET tags = ['a', 'hid', 'c'], items = [{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }]");
    const std::string answer = one(user_, std::string("UPDATE ar:1 ") + c.change + " RETURN VALUE tags");
    if (std::string_view(c.answer) == "error: ") {
      EXPECT_TRUE(answer.starts_with("error: ")) << c.change << " -> " << answer;
    } else {
      EXPECT_EQ(answer, c.answer) << c.change;
      // What the user reads afterwards is what the write answered.
      EXPECT_EQ("[" + one(user_, "SELECT VALUE tags FROM ONLY ar:1") + "]", answer) << c.change;
    }
    EXPECT_EQ(one(root_, "SELECT VALUE tags FROM ONLY ar:1"), c.stored) << c.change;
  }
  // Elements whose parts are hidden keep those parts where they stay, and go with their element.
  const Case parts[] = {
      {"SET items += { n: 3 }", "[[{ n: 1 }, { n: 2 }, { n: 3 }]]", "[{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }, { n: 3 }]"},
      // an element written over keeps the hidden parts the user could not see
      {"PATCH [{ op: 'add', path: '/items/0', value: { n: 0 } }]", "[[{ n: 0 }, { n: 2 }]]",
       "[{ n: 0, s: 'k1' }, { n: 2, s: 'k2' }]"},
      {"PATCH [{ op: 'add', path: '/items/-', value: { n: 3 } }]", "[[{ n: 1 }, { n: 2 }, { n: 3 }]]",
       "[{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }, { n: 3 }]"},
      {"PATCH [{ op: 'replace', path: '/items/1/n', value: 9 }]", "[[{ n: 1 }, { n: 9 }]]",
       "[{ n: 1, s: 'k1' }, { n: 9, s: 'k2' }]"},
      {"SET items -= { n: 2 }", "[[{ n: 1 }]]", "[{ n: 1, s: 'k1' }]"},
  };
  for (const Case& c : parts) {
    answers(root_, "UPDATE ar:1 SET tags = ['a', 'hid', 'c'], items = [{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }]");
    EXPECT_EQ(one(user_, std::string("UPDATE ar:1 ") + c.change + " RETURN VALUE items"), c.answer) << c.change;
    EXPECT_EQ(one(root_, "SELECT VALUE items FROM ONLY ar:1"), c.stored) << c.change;
  }
}

// Property: random arrays whose elements are partly hidden from the record user (every element
// from "h" on), random compound assignments and patch operations of the user. The user is answered
// what root is answered making the same change on a twin record that holds only the readable
// elements, the stored array's readable elements are the twin's, and its hidden elements are as
// stored before, in their order.
TEST_F(RecordUserReads, EveryChangeThroughHiddenElementsIsTheChangeOfTheReadableOnesAlone) {
  answers(root_,
          "DEFINE TABLE ae SCHEMALESS PERMISSIONS FULL;"
          "DEFINE FIELD tags.* ON ae PERMISSIONS FOR select WHERE $value < 'h';"
          "DEFINE TABLE aet SCHEMALESS PERMISSIONS FULL;");
  const std::uint32_t seed = 20261219;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const auto word = [&] { return std::string(1, static_cast<char>('a' + below(3))) + std::to_string(below(3)); };
  const auto list = [](const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", '" : "'") + items[i] + "'";
    return out + "]";
  };
  for (int round = 0; round < 80; ++round) {
    std::vector<std::string> stored;
    std::vector<std::string> readable;
    std::vector<std::string> hidden;
    for (std::size_t i = below(6); i > 0; --i) {
      if (below(100) < 35) {
        hidden.push_back("h" + std::to_string(below(9)));
        stored.push_back(hidden.back());
      } else {
        readable.push_back(word());
        stored.push_back(readable.back());
      }
    }
    const std::size_t n = readable.size();
    const auto at = [&](std::size_t size) { return std::to_string(below(size)); };
    std::string change;
    switch (below(8)) {
      case 0: change = "SET tags += '" + word() + "'"; break;
      case 1: change = "SET tags -= '" + (n > 0 && below(2) == 0 ? readable[below(n)] : word()) + "'"; break;
      case 2: change = "SET tags +?= '" + word() + "'"; break;
      case 3:
        change = "PATCH [{ op: 'add', path: '/tags/" + (below(3) == 0 ? std::string("-") : at(n + 1)) +
                 "', value: '" + word() + "' }]";
        break;
      case 4: change = "PATCH [{ op: 'remove', path: '/tags/" + at(n + 1) + "' }]"; break;
      case 5: change = "PATCH [{ op: 'replace', path: '/tags/" + at(n + 1) + "', value: '" + word() + "' }]"; break;
      case 6: change = "PATCH [{ op: 'move', from: '/tags/" + at(n + 1) + "', path: '/tags/" + at(n + 1) + "' }]"; break;
      default: change = "PATCH [{ op: 'copy', from: '/tags/" + at(n + 1) + "', path: '/tags/" + at(n + 1) + "' }]";
    }
    answers(root_, "UPDATE ae:1 SET tags = " + list(stored) + "; UPDATE aet:1 SET tags = " + list(readable));
    const std::string shown = list(stored) + " " + change;
    const std::string twin = one(root_, "UPDATE aet:1 " + change + " RETURN VALUE tags");
    const std::string through = one(user_, "UPDATE ae:1 " + change + " RETURN VALUE tags");
    if (twin.starts_with("error: ")) {
      EXPECT_TRUE(through.starts_with("error: ")) << shown << " -> " << through;
    } else {
      EXPECT_EQ(through, twin) << shown;
    }
    // The stored elements, split into the readable and the hidden ones.
    const std::string now = one(root_, "SELECT VALUE tags FROM ONLY ae:1");
    std::vector<std::string> now_readable;
    std::vector<std::string> now_hidden;
    for (std::size_t q = now.find('\''); q != std::string::npos; q = now.find('\'', now.find('\'', q + 1) + 1)) {
      const std::string item = now.substr(q + 1, now.find('\'', q + 1) - q - 1);
      (item < "h" ? now_readable : now_hidden).push_back(item);
    }
    EXPECT_EQ(list(now_readable), one(root_, "SELECT VALUE tags FROM ONLY aet:1")) << shown << " -> " << now;
    EXPECT_EQ(list(now_hidden), list(hidden)) << shown << " -> " << now;
  }
}

TEST_F(RecordUserReads, RootAndTheFieldsOwnerSeeEverything) {
  EXPECT_EQ(one(root_, "SELECT VALUE secret FROM vault"), "['VaultSecretMarker']");
  EXPECT_EQ(one(root_, "SELECT VALUE string::concat('', secret) FROM note"), "['NoteSecretMarker']");
  EXPECT_EQ(one(root_, "SELECT id FROM user WHERE pass = 'PassHashMarker'"), "[{ id: user:other }]");
  answers(root_, "CREATE note:mine SET owner = user:me, secret = 'mine'");
  EXPECT_EQ(one(user_, "SELECT VALUE [secret, type::field('secret')] FROM note:mine WHERE secret = 'mine'"),
            "[['mine', 'mine']]");
}

// Random expressions over a record with a field the record user may not read: its answer must be
// root's answer over the same record with that field removed.
TEST_F(RecordUserReads, EveryExpressionSeesTheRecordWithoutTheHiddenField) {
  answers(root_,
          "CREATE note:p SET owner = user:other, secret = 'NoteSecretMarker', title = 'hello', n = 3, "
          "tags = ['a', 'b'], inner = { k: 1 }");
  const std::vector<std::string> leaves = {
      "secret", "title", "n", "tags", "inner", "inner.k", "tags[0]", "$this", "$parent",
      "type::field('secret')", "type::field('title')", "'x'", "1", "NONE",
  };
  const std::vector<std::string> unary = {
      "object::values(%)", "object::entries(%)", "object::keys(%)", "string::concat('', %)", "[%]",
      "type::is::none(%)", "string::len(<string> %)", "(SELECT VALUE % FROM $parent)", "array::flatten([%])",
      "{ v: % }", "% ?? 'absent'", "!%",
  };
  const std::vector<std::string> binary = {"% + %", "% = %", "% != %", "% CONTAINS %", "% || %", "[%, %]"};
  std::mt19937 rng(20261217);
  auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  auto fill = [](std::string shape, const std::string& a, const std::string& b = "") {
    const auto first = shape.find('%');
    shape.replace(first, 1, a);
    if (const auto second = shape.find('%', first + a.size()); second != std::string::npos) shape.replace(second, 1, b);
    return shape;
  };
  std::function<std::string(int)> expr = [&](int depth) -> std::string {
    const unsigned choice = depth == 0 ? 0 : rng() % 3;
    if (choice == 0) return pick(leaves);
    if (choice == 1) return fill(pick(unary), expr(depth - 1));
    return fill(pick(binary), expr(depth - 1), expr(depth - 1));
  };
  for (int i = 0; i < 150; ++i) {
    const std::string e = expr(3);
    const std::string cond = expr(2);
    const std::string as_user = one(user_, "SELECT VALUE " + e + " FROM note:p WHERE " + cond);
    const std::string as_root =
        one(root_, "SELECT VALUE " + e + " FROM (SELECT * OMIT secret FROM note:p) WHERE " + cond);
    EXPECT_EQ(as_user, as_root) << "SELECT VALUE " << e << " WHERE " << cond;
    EXPECT_FALSE(carries_secret(as_user)) << e;
  }
}

}  // namespace client_record_user_reads_test
}  // namespace tolvane::client
