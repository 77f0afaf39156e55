// What a record user's writes store and answer where parts of a record are hidden from it: a
// position it names is counted among the elements it reads, every hidden element stays stored,
// and what a write answers is what it stored, read once with the user's rights.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/router_signup.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/response.h"
#include "engine/iam/session.h"
#include "engine/iam/signin.h"
#include "engine/sql/text/display.h"
#include "testing/signup_credentials.h"
#include "testing/random_index_values.h"
#include "testing/temp_dir.h"

namespace tolvane::client {
namespace client_record_user_writes_test {

std::string answer_text(const Result<sql::Value>& r) {
  return r ? sql::display(*r) : "error: " + r.error().to_string();
}

// The same tables in two databases: `d`, where field permissions hide parts of the records from
// the user, and `twin`, without them, where root keeps the copies the user reads.
constexpr std::string_view kTables = R"(
  DEFINE TABLE ar SCHEMALESS PERMISSIONS FULL;
  DEFINE TABLE note SCHEMALESS PERMISSIONS FULL;
  DEFINE TABLE t SCHEMALESS PERMISSIONS FULL;
  DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;
  DEFINE TABLE ft SCHEMALESS PERMISSIONS FULL;
  DEFINE INDEX ftb ON ft FIELDS body SEARCH ANALYZER simple BM25;
  DEFINE INDEX ftt ON ft FIELDS title SEARCH ANALYZER simple BM25;
  CREATE ft:1 SET body = 'hidden words', title = 'open words';
)";
constexpr std::string_view kHiding = R"(
  DEFINE FIELD tags.* ON ar PERMISSIONS FOR select WHERE $value < 'h';
  DEFINE FIELD grid.*.* ON ar PERMISSIONS FOR select WHERE $value < 'h';
  DEFINE FIELD objs.* ON ar PERMISSIONS FOR select WHERE $value.k < 'h';
  DEFINE FIELD items.*.s ON ar PERMISSIONS FOR select NONE;
  DEFINE FIELD kept.*.s ON ar PERMISSIONS FOR select NONE;
  DEFINE FIELD shelf.s ON ar PERMISSIONS FOR select NONE;
  DEFINE FIELD box.s ON ar PERMISSIONS FOR select NONE;
  DEFINE FIELD vault ON ar PERMISSIONS FOR select WHERE $value CONTAINS 'open';
  DEFINE FIELD parts.* ON note PERMISSIONS FOR select WHERE string::contains($value, 'vis');
  DEFINE FIELD code ON t PERMISSIONS FOR select WHERE string::len($value) < 10;
  DEFINE FIELD body ON ft PERMISSIONS FOR select NONE;
  DEFINE SCOPE account SESSION 1h SIGNUP (CREATE user:me SET email = $email);
)";

class RecordUserWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ds = dbs::Datastore::open("speedb://" + dir_.sub("store"));
    ASSERT_TRUE(ds.has_value());
    ds_ = std::move(*ds);
    ds_->set_auth_enabled(true);
    iam::Session base;
    base.auth = std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner));
    root_ = base.with_ns("n").with_db("d");
    twin_ = base.with_ns("n").with_db("twin");
    for (const auto& r : run_as(root_, std::string(kTables) + std::string(kHiding))) {
      ASSERT_TRUE(r.result.has_value()) << answer_text(r.result);
    }
    for (const auto& r : run_as(twin_, kTables)) ASSERT_TRUE(r.result.has_value()) << answer_text(r.result);
    auto token = scope_signup(*ds_, user_, test::signup_credentials("n", "d", "account", "me@example.com"));
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
  }

  std::vector<dbs::Response> run_as(const iam::Session& s, std::string_view text) {
    auto out = ds_->execute(text, s, std::nullopt);
    EXPECT_TRUE(out.has_value()) << text << (out ? "" : " -> " + out.error().to_string());
    return out ? std::move(*out) : std::vector<dbs::Response>{};
  }
  std::string one(const iam::Session& s, std::string_view text) {
    std::string last;
    for (const auto& r : run_as(s, text)) last = answer_text(r.result);
    return last;
  }

  // `rounds` random writes of the property test below, drawn from `seed`.
  void writes_round(std::uint64_t seed, int rounds);

  test::TempDir dir_;
  std::shared_ptr<dbs::Datastore> ds_;
  iam::Session root_;
  iam::Session twin_;
  iam::Session user_;
};

constexpr std::string_view kStored =
    "tags = ['a', 'hid', 'c'], grid = [['a', 'hid'], ['hid', 'b']], "
    "objs = [{ k: 'a' }, { k: 'hid', v: 'secret' }, { k: 'b' }], items = [{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }]";

TEST_F(RecordUserWrites, APositionalWriteLandsOnTheReadableElementItNamesAndKeepsTheHiddenOnes) {
  struct Case {
    const char* set;     // what root stores first, beside kStored
    const char* change;  // the user's
    const char* field;
    const char* answer;  // the user's RETURN VALUE field
    const char* stored;  // the field as root reads it
  };
  const Case cases[] = {
      {"", "SET tags[1] = 'e'", "tags", "[['a', 'e']]", "['a', 'hid', 'e']"},
      {"", "SET tags[0] = 'e'", "tags", "[['e', 'c']]", "['e', 'hid', 'c']"},
      {"", "UNSET tags[1]", "tags", "[['a']]", "['a', 'hid']"},
      {"", "SET tags[1] = NONE", "tags", "[['a']]", "['a', 'hid']"},
      {"", "SET tags[$] = 'f'", "tags", "[['a', 'f']]", "['a', 'hid', 'f']"},
      // past the readable elements: arrays never grow
      {"tags = ['a', 'b', 'hid']", "SET tags[2] = 'f'", "tags", "[['a', 'b']]", "['a', 'b', 'hid']"},
      {"tags = ['a', 'b', 'hid']", "UNSET tags[2]", "tags", "[['a', 'b']]", "['a', 'b', 'hid']"},
      // among equal readable elements, the one named
      {"tags = ['a', 'hid', 'a']", "SET tags[0] = NONE", "tags", "[['a']]", "['hid', 'a']"},
      {"tags = ['a', 'hid', 'a']", "UNSET tags[1]", "tags", "[['a']]", "['a', 'hid']"},
      // -= removes the first equal readable element, as on any array
      {"tags = ['a', 'hid', 'a']", "SET tags -= 'a'", "tags", "[['a']]", "['hid', 'a']"},
      {"tags = ['a', 'hid', 'a', 'hid', 'a']", "SET tags -= ['a', 'a']", "tags", "[['a']]", "['hid', 'hid', 'a']"},
      // +?= drops the later repeats the user reads, and adds at the end
      {"tags = ['a', 'b', 'a', 'hid']", "SET tags +?= 'c'", "tags", "[['a', 'b', 'c']]", "['a', 'b', 'hid', 'c']"},
      {"tags = ['b', 'b', 'c', 'hid', 'c']", "SET tags +?= 'a'", "tags", "[['b', 'c', 'a']]", "['b', 'c', 'hid', 'a']"},
      // conditions and every element: on the readable ones alone
      {"", "SET tags[WHERE $this = 'c'] = 'g'", "tags", "[['a', 'g']]", "['a', 'hid', 'g']"},
      {"", "SET tags[*] = 'g'", "tags", "[['g', 'g']]", "['g', 'hid', 'g']"},
      {"", "UNSET tags[*]", "tags", "[[]]", "['hid']"},
      // a condition and a position: the position picks among the readable matches, as it picks
      // among the matches of any array (the later matches move back, the last match's place goes)
      {"tags = ['a', 'hid', 'a']", "UNSET tags[WHERE $this = 'a'][0]", "tags", "[['a']]", "['a', 'hid']"},
      {"tags = ['a', 'hid', 'a']", "SET tags[WHERE $this = 'a'][0] = NONE", "tags", "[['a']]", "['a', 'hid']"},
      {"tags = ['b', 'hid', 'a', 'c']", "UNSET tags[WHERE $this != 'a'][0]", "tags", "[['c', 'a']]",
       "['c', 'hid', 'a']"},
      {"tags = ['a', 'hid', 'a']", "SET tags[WHERE $this = 'a'][1] = 'e'", "tags", "[['a', 'e']]", "['a', 'hid', 'e']"},
      {"tags = ['a', 'hid', 'a']", "UNSET tags[WHERE $this = 'a'][2]", "tags", "[['a', 'a']]", "['a', 'hid', 'a']"},
      // ... and keeps the hidden parts of the matches it keeps
      {"items = [{ n: 1, s: 'k1' }, { n: 1, s: 'k2' }]", "UNSET items[WHERE n = 1][1]", "items", "[[{ n: 1 }]]",
       "[{ n: 1, s: 'k1' }]"},
      {"items = [{ n: 1, s: 'k1' }, { n: 1, s: 'k2' }]", "UNSET items[WHERE n = 1][0]", "items", "[[{ n: 1 }]]",
       "[{ n: 1, s: 'k2' }]"},
      {"items = [{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }, { n: 1, s: 'k3' }]", "UNSET items[WHERE n = 1][0].n", "items",
       "[[{  }, { n: 2 }, { n: 1 }]]", "[{ s: 'k1' }, { n: 2, s: 'k2' }, { n: 1, s: 'k3' }]"},
      // a position inside a filtered path
      {"", "UNSET grid[WHERE $this CONTAINS 'b'][0][0]", "grid", "[[['a'], []]]", "[['a', 'hid'], ['hid']]"},
      {"grid = [['a', 'hid', 'a'], ['b']]", "UNSET grid[WHERE $this CONTAINS 'a'][0][0]", "grid", "[[['a'], ['b']]]",
       "[['hid', 'a'], ['b']]"},
      {"grid = [['a', 'hid', 'a'], ['a', 'a']]", "UNSET grid[WHERE $this CONTAINS 'a'][1]", "grid", "[[['a', 'a']]]",
       "[['a', 'hid', 'a']]"},
      // the place named whole is written whole
      {"", "SET tags = ['d']", "tags", "[['d']]", "['d']"},
      // nested arrays
      {"", "SET grid[1][0] = 'g'", "grid", "[[['a'], ['g']]]", "[['a', 'hid'], ['hid', 'g']]"},
      {"", "UNSET grid[0][0]", "grid", "[[[], ['b']]]", "[['hid'], ['hid', 'b']]"},
      {"", "SET grid[1] -= 'b'", "grid", "[[['a'], []]]", "[['a', 'hid'], ['hid']]"},
      // objects in arrays
      {"", "SET objs[1].k = 'f'", "objs", "[[{ k: 'a' }, { k: 'f' }]]",
       "[{ k: 'a' }, { k: 'hid', v: 'secret' }, { k: 'f' }]"},
      {"", "UNSET objs[1]", "objs", "[[{ k: 'a' }]]", "[{ k: 'a' }, { k: 'hid', v: 'secret' }]"},
      {"", "SET objs[0] = { k: 'c' }", "objs", "[[{ k: 'c' }, { k: 'b' }]]",
       "[{ k: 'c' }, { k: 'hid', v: 'secret' }, { k: 'b' }]"},
      {"", "SET items[1].n = 9", "items", "[[{ n: 1 }, { n: 9 }]]", "[{ n: 1, s: 'k1' }, { n: 9, s: 'k2' }]"},
      // a patch moving an element within its array moves its hidden parts with it
      {"", "PATCH [{ op: 'move', from: '/items/0', path: '/items/-' }]", "items", "[[{ n: 2 }, { n: 1 }]]",
       "[{ n: 2, s: 'k2' }, { n: 1, s: 'k1' }]"},
      {"", "PATCH [{ op: 'move', from: '/objs/0', path: '/objs/-' }]", "objs", "[[{ k: 'b' }, { k: 'a' }]]",
       "[{ k: 'b' }, { k: 'hid', v: 'secret' }, { k: 'a' }]"},
  };
  for (const Case& c : cases) {
    std::string set = "UPDATE ar:1 SET " + std::string(kStored);
    if (*c.set != '\0') set += std::string(", ") + c.set;
    one(root_, set);
    const std::string answer = one(user_, std::string("UPDATE ar:1 ") + c.change + " RETURN VALUE " + c.field);
    EXPECT_EQ(answer, c.answer) << c.change;
    EXPECT_EQ("[" + one(user_, std::string("SELECT VALUE ") + c.field + " FROM ONLY ar:1") + "]", answer) << c.change;
    EXPECT_EQ(one(root_, std::string("SELECT VALUE ") + c.field + " FROM ONLY ar:1"), c.stored) << c.change;
  }
  // A condition inside a field hidden whole finds nothing to write: no write of it shows what
  // the field held.
  one(root_, "UPDATE ar:1 SET vault = ['x', 'y']");
  for (const char* change : {"SET vault[WHERE $this = 'x'] = 'open'", "UNSET vault[WHERE $this = 'x']",
                             "SET vault[WHERE $this = 'x'] += 'open'"}) {
    EXPECT_EQ(one(user_, std::string("UPDATE ar:1 ") + change + " RETURN VALUE vault"), "[NONE]") << change;
    EXPECT_EQ(one(root_, "SELECT VALUE vault FROM ONLY ar:1"), "['x', 'y']") << change;
  }
  // A place inside it named by its key is written blind, as the field itself is.
  EXPECT_EQ(one(user_, "UPDATE ar:1 SET vault[1] = 'z' RETURN VALUE vault"), "[NONE]");
  EXPECT_EQ(one(root_, "SELECT VALUE vault FROM ONLY ar:1"), "['x', 'z']");
  // No index walks a hidden element into the answer.
  one(root_, "UPDATE ar:1 SET " + std::string(kStored));
  const std::string after = one(user_, "UPDATE ONLY ar:1 SET objs[1].k = 'f' RETURN AFTER");
  EXPECT_EQ(after.find("secret"), std::string::npos) << after;
  EXPECT_EQ(one(user_, "UPDATE ONLY ar:1 SET tags[1] = NONE RETURN VALUE tags"), "['a']");
}

// A patch moving a value that holds hidden parts to another array or key takes them along where
// that place hides them as well; elsewhere the whole patch is refused and nothing changes.
TEST_F(RecordUserWrites, APatchMoveTakesTheHiddenPartsWhereTheyStayHiddenAndIsRefusedElsewhere) {
  constexpr std::string_view kFields = "[items, kept, shelf, box, loose, n]";
  struct Case {
    const char* patch;
    const char* answer;  // the user's RETURN VALUE kFields, or the start of its error
    const char* stored;  // kFields as root reads them
  };
  const Case cases[] = {
      {"{ op: 'move', from: '/items/0', path: '/kept/-' }",
       "[[[{ n: 2 }], [{ n: 7 }, { n: 1 }], NONE, { n: 3 }, NONE, 1]]",
       "[[{ n: 2, s: 'k2' }], [{ n: 7, s: 'k7' }, { n: 1, s: 'k1' }], NONE, { n: 3, s: 'k3' }, NONE, 1]"},
      {"{ op: 'move', from: '/items/1', path: '/kept/0' }", "[[[{ n: 1 }], [{ n: 2 }], NONE, { n: 3 }, NONE, 1]]",
       "[[{ n: 1, s: 'k1' }], [{ n: 2, s: 'k2' }], NONE, { n: 3, s: 'k3' }, NONE, 1]"},
      {"{ op: 'move', from: '/items/0', path: '/shelf' }",
       "[[[{ n: 2 }], [{ n: 7 }], { n: 1 }, { n: 3 }, NONE, 1]]",
       "[[{ n: 2, s: 'k2' }], [{ n: 7, s: 'k7' }], { n: 1, s: 'k1' }, { n: 3, s: 'k3' }, NONE, 1]"},
      // an object's hidden key goes with it, and nothing is left where it stood
      {"{ op: 'move', from: '/box', path: '/shelf' }",
       "[[[{ n: 1 }, { n: 2 }], [{ n: 7 }], { n: 3 }, NONE, NONE, 1]]",
       "[[{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }], [{ n: 7, s: 'k7' }], { n: 3, s: 'k3' }, NONE, NONE, 1]"},
      {"{ op: 'move', from: '/box', path: '/kept/-' }",
       "[[[{ n: 1 }, { n: 2 }], [{ n: 7 }, { n: 3 }], NONE, NONE, NONE, 1]]",
       "[[{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }], [{ n: 7, s: 'k7' }, { n: 3, s: 'k3' }], NONE, NONE, NONE, 1]"},
      // within one array, as before
      {"{ op: 'move', from: '/items/0', path: '/items/-' }",
       "[[[{ n: 2 }, { n: 1 }], [{ n: 7 }], NONE, { n: 3 }, NONE, 1]]",
       "[[{ n: 2, s: 'k2' }, { n: 1, s: 'k1' }], [{ n: 7, s: 'k7' }], NONE, { n: 3, s: 'k3' }, NONE, 1]"},
      // what holds nothing hidden moves anywhere
      {"{ op: 'move', from: '/n', path: '/loose' }",
       "[[[{ n: 1 }, { n: 2 }], [{ n: 7 }], NONE, { n: 3 }, 1, NONE]]",
       "[[{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }], [{ n: 7, s: 'k7' }], NONE, { n: 3, s: 'k3' }, 1, NONE]"},
      // where no rule hides them, the move is refused: the readable part alone would lose them
      {"{ op: 'move', from: '/items/0', path: '/loose' }",
       "error: The JSON Patch contains invalid operations. '/items/0'", nullptr},
      {"{ op: 'move', from: '/box', path: '/loose/x' }", "error: The JSON Patch contains invalid operations. '/box'",
       nullptr},
      {"{ op: 'replace', path: '/n', value: 5 }, { op: 'move', from: '/kept/0', path: '/loose' }",
       "error: The JSON Patch contains invalid operations. '/kept/0'", nullptr},
  };
  const std::string unchanged =
      "[[{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }], [{ n: 7, s: 'k7' }], NONE, { n: 3, s: 'k3' }, NONE, 1]";
  for (const Case& c : cases) {
    one(root_,
        "DELETE ar:mv; CREATE ar:mv SET items = [{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }], kept = [{ n: 7, s: 'k7' }], "
        "box = { n: 3, s: 'k3' }, n = 1");
    const std::string answer =
        one(user_, std::string("UPDATE ar:mv PATCH [") + c.patch + "] RETURN VALUE " + std::string(kFields));
    EXPECT_TRUE(answer.starts_with(c.answer)) << c.patch << "\n  answered " << answer;
    EXPECT_EQ(answer.find("k1"), std::string::npos) << answer;
    EXPECT_EQ(one(root_, "SELECT VALUE " + std::string(kFields) + " FROM ONLY ar:mv"),
              c.stored != nullptr ? c.stored : unchanged)
        << c.patch;
  }
  // Within one array, equal readable elements: each keeps its own hidden part.
  one(root_, "UPDATE ar:mv SET items = [{ n: 1, s: 'k1' }, { n: 1, s: 'k2' }]");
  EXPECT_EQ(one(user_, "UPDATE ar:mv PATCH [{ op: 'move', from: '/items/0', path: '/items/-' }] RETURN VALUE items"),
            "[[{ n: 1 }, { n: 1 }]]");
  const std::string kept = one(root_, "SELECT VALUE items FROM ONLY ar:mv");
  EXPECT_TRUE(kept.find("k1") != std::string::npos && kept.find("k2") != std::string::npos) << kept;
  one(root_, "UPDATE ar:mv SET items = [{ n: 1, s: 'k1' }, { n: 2, s: 'k2' }]");
  // Into a place hidden whole, written blind: they stay hidden there.
  EXPECT_EQ(
      one(user_, "UPDATE ar:mv PATCH [{ op: 'move', from: '/items/0', path: '/vault' }] RETURN VALUE [items, vault]"),
      "[[[{ n: 2 }], NONE]]");
  EXPECT_EQ(one(root_, "SELECT VALUE [items, vault] FROM ONLY ar:mv"), "[[{ n: 2, s: 'k2' }], { n: 1, s: 'k1' }]");
}

TEST_F(RecordUserWrites, AWriteAnswersWhatItStoredReadOnceWithTheRightsOfEachVersion) {
  one(root_,
      "CREATE ar:3 SET tags = ['a', 'hid', 'c']; CREATE t:1 SET code = 'short'; CREATE t:2 SET code = 'short';"
      "CREATE t:3 SET code = 'a-very-long-code-now'");
  struct Case {
    const char* query;
    const char* answer;
    const char* later;  // the user's read afterwards, or empty
  };
  const Case cases[] = {
      {"CREATE ar:4 SET tags = ['a', 'hid', 'c']", "[{ id: ar:4, tags: ['a', 'c'] }]", "SELECT * FROM ar:4"},
      {"UPDATE ar:3 SET n = 1 RETURN AFTER", "[{ id: ar:3, n: 1, tags: ['a', 'c'] }]", "SELECT * FROM ar:3"},
      {"UPDATE ar:3 SET n = 2 RETURN BEFORE", "[{ id: ar:3, n: 1, tags: ['a', 'c'] }]", ""},
      {"UPDATE ar:3 SET tags += 'd' RETURN DIFF", "[[{ op: 'add', path: '/tags/2', value: 'd' }]]", ""},
      {"CREATE note:2 SET parts = ['hid x', 'vis y'] RETURN AFTER", "[{ id: note:2, parts: ['vis y'] }]",
       "SELECT * FROM note:2"},
      // each version with its own rights: before the change 'short' was readable, after it no more
      {"UPDATE t:2 SET code = 'a-very-long-code-now' RETURN BEFORE", "[{ code: 'short', id: t:2 }]", ""},
      {"UPDATE t:3 SET code = 'short' RETURN BEFORE", "[{ id: t:3 }]", ""},
      {"UPDATE t:3 SET code = 'tiny' RETURN AFTER", "[{ code: 'tiny', id: t:3 }]", ""},
      // a clause that fails on NONE is never asked of the version a DELETE leaves
      {"DELETE t:1 RETURN BEFORE", "[{ code: 'short', id: t:1 }]", "SELECT * FROM t:1"},
  };
  for (const Case& c : cases) {
    const std::string answer = one(user_, c.query);
    EXPECT_EQ(answer, c.answer) << c.query;
    if (*c.later != '\0' && std::string_view(c.query).starts_with("DELETE")) {
      EXPECT_EQ(one(user_, c.later), "[]") << c.query;
      EXPECT_EQ(one(root_, c.later), "[]") << c.query;
    } else if (*c.later != '\0') {
      EXPECT_EQ(one(user_, c.later), answer) << c.query;
    }
  }
}

TEST_F(RecordUserWrites, AComputedSearchTextFailsForTheUserAsForRoot) {
  const char* const failing[] = {
      "SELECT VALUE id FROM ft WHERE body @@ string::concat('hid', 'den')",
      "SELECT VALUE id FROM ft WHERE title @@ string::concat('op', 'en')",
      "SELECT VALUE id FROM ft WHERE title @@ 'open' AND body @@ string::concat('hid', 'den')",
  };
  for (const char* q : failing) {
    const std::string root = one(root_, q);
    EXPECT_TRUE(root.starts_with("error: There was no suitable index supporting the expression")) << q << " -> "
                                                                                                  << root;
    EXPECT_EQ(one(user_, q), root) << q;
  }
  EXPECT_EQ(one(root_, "SELECT VALUE id FROM ft"), "[ft:1]");

  // A known search text is answered as before: what the user may not read holds no word for it.
  EXPECT_EQ(one(user_, "SELECT VALUE id FROM ft WHERE body @@ 'hidden'"), "[]");
  EXPECT_EQ(one(user_, "SELECT VALUE id FROM ft WHERE title @@ 'open'"), "[ft:1]");
  EXPECT_EQ(one(root_, "SELECT VALUE id FROM ft WHERE body @@ 'hidden'"), "[ft:1]");
}

// Property: random records whose arrays hold elements hidden from the user (a tag from "h" on,
// an object whose k is), random writes of the user in every SET, UNSET and compound form,
// positional or not, conditions with a position among their matches, with every RETURN form.
// Root makes the same write on the twin record, which holds what the user reads. Both answer
// alike, the user then reads what the twin holds, and the stored tags are those of a model of the
// write: each hidden tag where it was, each position counted among the readable tags.
struct Tag {
  std::string value;
  bool hidden = false;
};

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", '" : "'") + items[i] + "'";
  return out + "]";
}

std::vector<std::string> tag_values(const std::vector<Tag>& tags, bool readable_only) {
  std::vector<std::string> out;
  for (const Tag& t : tags) {
    if (!readable_only || !t.hidden) out.push_back(t.value);
  }
  return out;
}

// The stored positions of the readable tags.
std::vector<std::size_t> readable_at(const std::vector<Tag>& tags) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (!tags[i].hidden) at.push_back(i);
  }
  return at;
}

TEST_F(RecordUserWrites, EveryWriteOfTheUserStoresAndAnswersWhatRootsWriteOnTheReadableTwinDoes) {
  for (const std::uint64_t seed : test::index_property_seeds(20261227, 4)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) + " repeats it)");
    writes_round(seed, 50);
  }
}

void RecordUserWrites::writes_round(std::uint64_t seed, int rounds) {
  std::mt19937_64 rng(seed);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const auto word = [&] { return std::string(1, static_cast<char>('a' + below(3))); };
  const auto hidden_word = [&] { return "h" + std::to_string(below(4)); };
  const char* const returns[] = {"",
                                 " RETURN AFTER",
                                 " RETURN BEFORE",
                                 " RETURN DIFF",
                                 " RETURN NONE",
                                 " RETURN NULL",
                                 " RETURN VALUE tags",
                                 " RETURN $before.tags AS b, $after.objs AS a, n"};
  for (int round = 0; round < rounds; ++round) {
    std::vector<Tag> tags;
    for (std::size_t i = below(6); i > 0; --i) {
      const bool hidden = below(100) < 35;
      tags.push_back({hidden ? hidden_word() : word(), hidden});
    }
    std::vector<std::string> objs_stored;
    std::vector<std::string> objs_readable;
    for (std::size_t i = below(4); i > 0; --i) {
      if (below(100) < 35) {
        objs_stored.push_back("{ k: 'h" + std::to_string(i) + "', v: 'secret' }");
      } else {
        objs_stored.push_back("{ k: '" + word() + "' }");
        objs_readable.push_back(objs_stored.back());
      }
    }
    const auto obj_list = [](const std::vector<std::string>& items) {
      std::string out = "[";
      for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + items[i];
      return out + "]";
    };
    const std::size_t n = readable_at(tags).size();
    const std::size_t m = objs_readable.size();
    const auto pos = [&](std::size_t size) { return std::to_string(below(size + 1)); };
    // The write, and the model's change of the stored tags (none for a write elsewhere).
    std::string change;
    std::vector<Tag> model = tags;
    const std::vector<std::size_t> at = readable_at(tags);
    switch (below(18)) {
      case 0: {
        const std::size_t i = below(n + 1);
        const std::string w = word();
        change = "SET tags[" + std::to_string(i) + "] = '" + w + "'";
        if (i < n) model[at[i]].value = w;
        break;
      }
      case 1:
      case 2: {
        const std::size_t i = below(n + 1);
        change = below(2) == 0 ? "UNSET tags[" + std::to_string(i) + "]" : "SET tags[" + std::to_string(i) + "] = NONE";
        if (i < n) model.erase(model.begin() + static_cast<std::ptrdiff_t>(at[i]));
        break;
      }
      case 3: {
        const std::string w = word();
        change = "SET tags += '" + w + "'";
        model.push_back({w, false});
        break;
      }
      case 4:
      case 5: {
        const std::size_t count = 1 + below(2);
        std::vector<std::string> ws;
        for (std::size_t k = 0; k < count; ++k) ws.push_back(word());
        change = count == 1 ? "SET tags -= '" + ws[0] + "'" : "SET tags -= " + quoted_list(ws);
        for (const std::string& w : ws) {
          for (std::size_t s = 0; s < model.size(); ++s) {
            if (!model[s].hidden && model[s].value == w) {
              model.erase(model.begin() + static_cast<std::ptrdiff_t>(s));
              break;
            }
          }
        }
        break;
      }
      case 6: {
        const std::string w = word();
        change = "SET tags +?= '" + w + "'";
        std::vector<Tag> kept;
        std::vector<std::string> seen;
        for (const Tag& t : model) {
          if (!t.hidden && std::ranges::find(seen, t.value) != seen.end()) continue;
          if (!t.hidden) seen.push_back(t.value);
          kept.push_back(t);
        }
        if (std::ranges::find(seen, w) == seen.end()) kept.push_back({w, false});
        model = std::move(kept);
        break;
      }
      case 7: {
        const std::string from = word();
        const std::string to = word();
        change = "SET tags[WHERE $this = '" + from + "'] = '" + to + "'";
        for (Tag& t : model) {
          if (!t.hidden && t.value == from) t.value = to;
        }
        break;
      }
      case 8: {
        const std::string w = word();
        change = "UNSET tags[WHERE $this = '" + w + "']";
        std::erase_if(model, [&](const Tag& t) { return !t.hidden && t.value == w; });
        break;
      }
      case 9: {
        if (below(2) == 0) {
          const std::string w = word();
          change = "SET tags[*] = '" + w + "'";
          for (Tag& t : model) {
            if (!t.hidden) t.value = w;
          }
        } else {
          change = "UNSET tags[*]";
          std::erase_if(model, [](const Tag& t) { return !t.hidden; });
        }
        break;
      }
      case 10: {
        const std::string w = word();
        change = below(2) == 0 ? "SET tags[$] = '" + w + "'" : "SET tags[0] = '" + w + "', tags[$] = NONE";
        if (change.find("tags[0]") != std::string::npos && n > 0) model[at[0]].value = w;
        const std::vector<std::size_t> now = readable_at(model);
        if (!now.empty()) {
          if (change.find("NONE") != std::string::npos) {
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(now.back()));
          } else {
            model[now.back()].value = w;
          }
        }
        break;
      }
      case 11: {
        const std::vector<std::string> ws = {word(), word()};
        change = "SET tags = " + quoted_list(ws);
        model = {{ws[0], false}, {ws[1], false}};
        break;
      }
      case 12: change = "SET objs[" + pos(m) + "].k = '" + word() + "'"; break;
      case 13:
        change = below(2) == 0 ? "UNSET objs[" + pos(m) + "]" : "SET objs[" + pos(m) + "] = { k: '" + word() + "' }";
        break;
      case 14: change = "SET objs -= { k: '" + word() + "' }, n += 1"; break;
      case 15:
      case 16: {
        // A condition and a position: the position picks among the readable matches; a removal
        // moves the later matches back and takes the last match's place.
        const std::string w = word();
        const bool equal = below(2) == 0;
        const std::string cond = std::string("$this ") + (equal ? "=" : "!=") + " '" + w + "'";
        std::vector<std::size_t> hits;
        for (std::size_t s = 0; s < model.size(); ++s) {
          if (!model[s].hidden && (model[s].value == w) == equal) hits.push_back(s);
        }
        const std::size_t k = below(hits.size() + 1);
        const std::string place = "tags[WHERE " + cond + "][" + std::to_string(k) + "]";
        switch (below(3)) {
          case 0: {
            const std::string v = word();
            change = "SET " + place + " = '" + v + "'";
            if (k < hits.size()) model[hits[k]].value = v;
            break;
          }
          default:
            change = below(2) == 0 ? "UNSET " + place : "SET " + place + " = NONE";
            if (k < hits.size()) {
              for (std::size_t i = k; i + 1 < hits.size(); ++i) model[hits[i]].value = model[hits[i + 1]].value;
              model.erase(model.begin() + static_cast<std::ptrdiff_t>(hits.back()));
            }
            break;
        }
        break;
      }
      default: change = below(2) == 0 ? "SET n = " + std::to_string(below(9)) : "UNSET n"; break;
    }
    const std::string ret = returns[below(std::size(returns))];
    const std::string record = "tags = " + quoted_list(tag_values(tags, false)) + ", objs = " + obj_list(objs_stored);
    const std::string twin_record =
        "tags = " + quoted_list(tag_values(tags, true)) + ", objs = " + obj_list(objs_readable);
    one(root_, "DELETE ar:p; CREATE ar:p SET n = 1, " + record);
    one(twin_, "DELETE ar:p; CREATE ar:p SET n = 1, " + twin_record);
    const std::string shown = record + " / " + change + ret;
    const std::string twin = one(twin_, "UPDATE ar:p " + change + ret);
    const std::string through = one(user_, "UPDATE ar:p " + change + ret);
    EXPECT_EQ(through, twin) << shown;
    EXPECT_EQ(through.find("secret"), std::string::npos) << shown;
    EXPECT_EQ(one(user_, "SELECT * FROM ONLY ar:p"), one(twin_, "SELECT * FROM ONLY ar:p")) << shown;
    EXPECT_EQ(one(root_, "SELECT VALUE tags FROM ONLY ar:p"), quoted_list(tag_values(model, false))) << shown;
    // The hidden objects stay stored, in their order, unless the write named the array whole.
    std::vector<std::string> hidden_objs;
    for (const std::string& o : objs_stored) {
      if (o.find("secret") != std::string::npos) hidden_objs.push_back(o);
    }
    std::vector<std::string> now_hidden;
    const std::string objs_now = one(root_, "SELECT VALUE objs FROM ONLY ar:p");
    for (std::size_t q = objs_now.find("{ k: 'h"); q != std::string::npos; q = objs_now.find("{ k: 'h", q + 1)) {
      now_hidden.push_back(objs_now.substr(q, objs_now.find('}', q) - q + 1));
    }
    EXPECT_EQ(obj_list(now_hidden), obj_list(hidden_objs)) << shown << " -> " << objs_now;
    // The record made, and removed, with hidden parts: answered as the twin's.
    const std::string made_ret = returns[below(std::size(returns))];
    const std::string id = "ar:m" + std::to_string(round);
    std::string made;
    std::string twin_made;
    switch (below(3)) {
      case 0:
        made = "CREATE " + id + " SET n = 1, " + record;
        twin_made = "CREATE " + id + " SET n = 1, " + twin_record;
        break;
      case 1:
        made = "UPDATE " + id + " SET n = 1, " + record;
        twin_made = "UPDATE " + id + " SET n = 1, " + twin_record;
        break;
      default: {
        const auto content = [&](std::string fields) {
          for (const char* assign : {"tags = ", "objs = "}) {
            const std::size_t q = fields.find(assign);
            fields.replace(q, 7, std::string(assign, 4) + ": ");
          }
          return "INSERT INTO ar { id: " + id + ", n: 1, " + fields + " }";
        };
        made = content(record);
        twin_made = content(twin_record);
      }
    }
    EXPECT_EQ(one(user_, made + made_ret), one(twin_, twin_made + made_ret)) << made << made_ret;
    EXPECT_EQ(one(user_, "SELECT * FROM ONLY " + id), one(twin_, "SELECT * FROM ONLY " + id)) << made;
    const std::string gone = "DELETE " + id + (below(2) == 0 ? " RETURN BEFORE" : " RETURN $before.tags AS b");
    EXPECT_EQ(one(user_, gone), one(twin_, gone)) << made << " / " << gone;
    EXPECT_EQ(one(root_, "SELECT * FROM " + id), "[]") << made << " / " << gone;
  }
}

}  // namespace client_record_user_writes_test
}  // namespace tolvane::client
