// Any allocation of a statement may be refused: the statement's N-th allocation is refused for
// N = 1, 2, 3 … until the statement completes, over a corpus reaching every statement kind, every
// index kind, the built-in families, events, views, live queries and an import. After each
// refusal the statement answers an error, the store holds exactly the keys and values it held
// before, and nothing hangs (a watchdog). The run that completes answers, and leaves the store, as
// the same statement does in a store that never saw a refusal. Leaks are the sanitizer tree's.
//
// Every N up to TOLVANE_REFUSAL_EVERY (default 3000) is tried, then a sample whose steps grow with
// N, drawn from TOLVANE_REFUSAL_SEED (printed on failure; random when unset).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dbs/database_import.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/response.h"
#include "engine/idx/rebuild_writers.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "testing/temp_dir.h"
#include "testing/watchdog.h"

namespace tolvane::dbs {
namespace engine_dbs_refused_allocation_test {

// One step of the corpus: a query, or (import) a file's text imported.
struct Step {
  std::string text;
  bool import = false;
};

const std::vector<Step>& corpus() {
  static const std::vector<Step> steps = {
      {"CREATE person:1 SET name = 'ann', age = 30, bio = 'a lazy dog', vec = [3.0, 4.0]"},
      {"DEFINE INDEX age_ix ON person FIELDS age"},
      {"DEFINE INDEX name_uq ON person FIELDS name UNIQUE"},
      {"DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase"},
      {"DEFINE INDEX bio_ft ON person FIELDS bio SEARCH ANALYZER simple BM25"},
      {"DEFINE INDEX vec_mt ON person FIELDS vec MTREE DIMENSION 2"},
      {"DEFINE EVENT audit ON person WHEN $event = 'UPDATE' THEN (UPDATE counter:audit SET n += 1)"},
      {"DEFINE TABLE by_age AS SELECT count() AS n, age FROM person GROUP BY age"},
      {"DEFINE TABLE age_span AS SELECT math::min(age) AS lo, math::max(age) AS hi FROM person GROUP ALL"},
      {"DEFINE FIELD email ON person TYPE option<string>"},
      {"DEFINE FUNCTION fn::twice($x: number) { RETURN $x * 2; }"},
      {"DEFINE PARAM $floor VALUE 10"},
      {"CREATE person:2 SET name = 'bob', age = 41, bio = 'Quick brown fox', vec = [1.0, 2.0]"},
      {"INSERT INTO person [{id: person:3, name: 'cy', age: 31, bio: 'fox and dog', vec: [0.5, 0.5]}]"},
      {"UPDATE person:1 SET bio = 'the dog jumps', vec = [2.0, 2.5], age = 31"},
      {"RELATE person:1->knows->person:2 CONTENT {id: knows:k1, since: 2020}"},
      {"SELECT * FROM person WHERE age = 31"},
      {"SELECT name FROM person WHERE name = 'bob'"},
      {"SELECT id, search::score(1) AS s FROM person WHERE bio @1@ 'fox' ORDER BY id"},
      {"SELECT id FROM person WHERE vec <|2|> [1.0, 1.0]"},
      {"SELECT * FROM by_age ORDER BY age"},
      {"SELECT * FROM age_span"},
      {"SELECT ->knows->person.name AS friends FROM person:1"},
      {"SELECT count() AS n, math::sum(age) AS total FROM person GROUP ALL"},
      {"LET $x = 5; RETURN $x + fn::twice(2) + $floor"},
      {"RETURN [string::matches('abc', 'a.c'), string::uppercase('x'), string::split('a,b', ','), "
       "array::sort([3, 1, 2]), array::distinct([1, 1, 2]), math::max([1, 5, 2]), math::mean([1, 2, 3]), "
       "crypto::md5('a'), crypto::sha256('a'), time::format(d'2020-01-01T00:00:00Z', '%Y'), "
       "time::year(d'2021-05-01T00:00:00Z'), type::is::number(1), type::string(12), object::keys({a: 1, b: 2}), "
       "duration::days(3d), geo::distance((0, 0), (1, 1)), parse::email::host('a@b.c'), "
       "vector::add([1, 2], [3, 4]), encoding::base64::encode('a'), meta::id(person:1), count([1, 2]), "
       "string::matches('xyz', '^x[a-z]+$'), string::is::alpha('abc'), array::len([1, 2]), "
       "object::entries({a: 1}), value::diff({a: 1}, {a: 2}), not(true), bytes::len(<bytes>'ab'), "
       "crypto::pbkdf2::compare('$pbkdf2-sha256$i=10000,l=32$YWFhYWFhYWFhYWFhYWFhYQ$eKnEhVfM0rMWL3HHuaYt01n0V3w5Ve2xKWk26cMXAM8', 'x')]"},
      {"INFO FOR TABLE person"},  // before the live queries: their ids, new in each store, order its list
      {"LIVE SELECT * FROM person"},
      {"LIVE SELECT name, age * 2 AS twice FROM person WHERE age > 20"},
      {"UPDATE person:2 SET age = 42, email = 'bob@b.c'"},
      {"UPDATE person SET tags = ['t'] WHERE age > 40"},
      {"DELETE person:3"},
      // Several records of one statement, then of one transaction, written into the full-text
      // index, which a later search of the same statement or transaction reads.
      {"FOR $n IN [4, 5, 6] { CREATE type::thing('person', $n) SET name = 'p' + <string>$n, age = 50 + $n, "
       "bio = 'red fox ' + <string>$n; }; "
       "SELECT id, search::score(1) AS s FROM person WHERE bio @1@ 'fox' ORDER BY id"},
      {"BEGIN; UPDATE person SET bio = 'a fox again' WHERE age > 50; DELETE person:4; "
       "SELECT id, search::highlight('<', '>', 1) AS h FROM person WHERE bio @1@ 'fox' ORDER BY id; COMMIT"},
      // Several records of the views' groups in one transaction, the views read between them:
      // the group records a statement keeps are written out before the read.
      {"BEGIN; UPDATE person SET age += 1 WHERE age > 50; SELECT * FROM age_span; SELECT * FROM by_age ORDER BY age; "
       "DELETE person:5; COMMIT"},
      // Several records of one statement written into the MTREE index, then a statement that
      // searches it between its writes, then a transaction that moves vectors and searches them.
      {"FOR $n IN [7, 8, 9] { CREATE type::thing('person', $n) SET name = 'v' + <string>$n, age = 60 + $n, "
       "vec = [<float>$n, 1.0]; }"},
      {"FOR $n IN [10, 11] { CREATE type::thing('person', $n) SET name = 'w' + <string>$n, age = 60 + $n, "
       "vec = [<float>$n, 2.0], near = (SELECT VALUE id FROM person WHERE vec <|2|> [<float>$n, 1.5]); }; "
       "SELECT id, near FROM person WHERE vec <|3|> [9.0, 1.0] ORDER BY id"},
      {"BEGIN; UPDATE person SET vec = [vec[0], vec[1] + 1.0] WHERE age > 60; "
       "SELECT id FROM person WHERE vec <|2|> [8.0, 2.0] ORDER BY id; COMMIT"},
      {"BEGIN; CREATE item:1 SET v = 1; CREATE item:2 SET v = 2; COMMIT"},
      // A transaction of single statements into the full-text and MTREE indexes, whose writers it
      // keeps from statement to statement, with a search between them and one after.
      {"BEGIN; CREATE person:20 SET name = 't20', age = 70, bio = 'a fox in a block', vec = [5.0, 5.0]; "
       "CREATE person:21 SET name = 't21', age = 71, bio = 'grey fox', vec = [6.0, 5.0]; "
       "SELECT id, search::score(1) AS s FROM person WHERE bio @1@ 'fox' ORDER BY id; "
       "UPDATE person:20 SET bio = 'the dog in a block'; DELETE person:21; COMMIT"},
      {"SELECT id, search::highlight('<', '>', 1) AS h FROM person WHERE bio @1@ 'block' ORDER BY id"},
      {"CREATE item:1 SET v = 3"},
      {"DELETE item WHERE v = 2"},
      {"INFO FOR DB"},
      {"REMOVE INDEX age_ix ON person"},
      {"SELECT * FROM person WHERE age = 31"},
      {"REMOVE EVENT audit ON person"},
      {"REMOVE TABLE by_age"},
      {"CREATE imp:1 SET a = 1;\nCREATE imp:2 SET a = 2, b = string::lowercase('X');\n", true},
      {"SELECT * FROM imp ORDER BY id"},
      {"DELETE knows"},
      // A whole-table delete whose view's groups go whole, after a write the view's groups hold.
      {"DEFINE TABLE span AS SELECT g, math::min(v) AS lo, math::max(v) AS hi FROM reading GROUP BY g"},
      {"FOR $i IN [1, 2, 3] { CREATE type::thing('reading', $i) SET g = $i - 2 * math::floor($i / 2), v = $i; }"},
      {"BEGIN; CREATE reading:4 SET g = 1, v = 0; DELETE reading; COMMIT"},
      {"SELECT * FROM span"},
      // A full-text index whose trees are of the least order, so that its writes split, merge and
      // borrow through several levels: records written in one statement, most of them deleted in
      // one, one more alone, then the rest.
      {"DEFINE INDEX note_ft ON note FIELDS body SEARCH ANALYZER simple BM25 DOC_IDS_ORDER 2 DOC_LENGTHS_ORDER 2 "
       "POSTINGS_ORDER 2 TERMS_ORDER 2 HIGHLIGHTS"},
      {"FOR $n IN [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14] { CREATE type::thing('note', $n) "
       "SET body = 'smoke w' + <string>($n - 4 * math::floor($n / 4)) + ' n' + <string>$n; }"},
      {"DELETE note WHERE meta::id(id) > 3"},
      {"BEGIN; DELETE note:2; SELECT id, search::score(1) AS s FROM note WHERE body @1@ 'smoke' ORDER BY id; COMMIT"},
      {"DELETE note"},
      {"REMOVE TABLE item"},
  };
  return steps;
}

iam::Session app_main() {
  iam::Session s;
  s.ns = "app";
  s.db = "main";
  s.realtime = true;
  return s;
}

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

// A live query's id is new each time: answers are compared with ids left out.
std::string without_uuids(std::string text) {
  static const std::regex uuid("u'[0-9a-f-]{36}'|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  return std::regex_replace(text, uuid, "<uuid>");
}

class Store {
 public:
  Store(const test::TempDir& dir, const std::string& name, const kvs::NodeId& node)
      : ds_(std::make_shared<Datastore>(kvs::rocksdb::Db::open(dir.sub(name)).value())) {
    ds_->set_node_id(node);
    ds_->with_notifications();
    notifications_ = ds_->notifications();
  }

  // The answers of a step, one line per statement (the import: its outcome).
  std::string run(const Step& step) {
    std::string shown;
    if (step.import) {
      const Result<void> done = datastore_import(*ds_, step.text, app_main(), {});
      shown = done ? "imported" : "error: " + done.error().to_string();
    } else {
      auto out = ds_->execute(step.text, app_main(), std::nullopt);
      if (!out) {
        shown = "failed: " + out.error().to_string();
      } else {
        for (const auto& r : *out) {
          shown += r.result ? sql::display(*r.result) : "error: " + r.result.error().to_string();
          shown += '\n';
        }
      }
    }
    while (notifications_->try_recv()) {
    }
    return without_uuids(shown);
  }

  // Every key and value of the store.
  std::vector<kvs::KeyVal> dump() {
    auto tx = ds_->transaction(false).value();
    const std::vector<std::uint8_t> begin{};
    const std::vector<std::uint8_t> end(8, 0xff);
    auto all = tx.get_range(begin, end).value();
    (void)tx.cancel();
    return all;
  }

 private:
  std::shared_ptr<Datastore> ds_;
  std::optional<NotificationReceiver> notifications_;
};

// The two stores a refusal test compares: one that meets the refusals, one that never does.
struct RefusedAndFresh {
  test::TempDir dir;
  kvs::NodeId node = sql::uuid_v4();
  Store refused{dir, "refused", node};
  Store fresh{dir, "fresh", node};
};

// Every tree of each full-text index of the corpus proves sound as ANALYZE counts it; an index
// not defined yet, or removed, answers that it does not exist.
void expect_sound_indexes(Store& store, const std::string& after,
                          std::initializer_list<const char*> queries = {"ANALYZE INDEX bio_ft ON person",
                                                                        "ANALYZE INDEX note_ft ON note"}) {
  for (const char* query : queries) {
    const std::string answer = store.run(Step{query});
    const bool absent = answer.find("does not exist") != std::string::npos;
    EXPECT_TRUE(absent || (answer.find("error: ") == std::string::npos && answer.find("failed: ") == std::string::npos))
        << query << " after " << after << "\n" << answer;
  }
}

// Whether two dumps hold the same keys with the same values; keys and values holding a live
// query's id (new in each store) only need the same sizes.
bool same_store(const std::vector<kvs::KeyVal>& a, const std::vector<kvs::KeyVal>& b, bool exact) {
  if (exact) return a == b;
  // Ids order the keys differently in each store: the sizes are compared as sets.
  const auto sizes = [](const std::vector<kvs::KeyVal>& all) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto& [key, val] : all) out.emplace_back(key.size(), val.size());
    std::sort(out.begin(), out.end());
    return out;
  };
  return sizes(a) == sizes(b);
}

TEST(RefusedAllocation, EveryRefusalLeavesTheStoreAsItWasAndTheNextStatementAnswersAsAFreshStore) {
  const std::uint64_t every = env_number("TOLVANE_REFUSAL_EVERY", 3000);
  const std::uint64_t seed = env_number("TOLVANE_REFUSAL_SEED", std::random_device{}());
  SCOPED_TRACE("TOLVANE_REFUSAL_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  RefusedAndFresh stores;
  Store& refused = stores.refused;
  Store& fresh = stores.fresh;
  test::Watchdog watchdog;
  bool live_seen = false;
  std::uint64_t refusals = 0;
  for (const Step& step : corpus()) {
    live_seen = live_seen || step.text.starts_with("LIVE");
    const std::vector<kvs::KeyVal> before = refused.dump();
    std::optional<std::string> completed;
    std::uint64_t n = 1;
    while (!completed) {
      std::string answer;
      bool refusal = false;
      {
        rt::MemoryAccount account(std::uint64_t{1} << 40);
        account.refuse_nth(n);
        answer = refused.run(step);
        refusal = account.refused_nth();
      }
      watchdog.answered(step.text + " refused at allocation " + std::to_string(n));
      // A refusal a live query's judging took as its own skips that live query: the writer's
      // statement completes (it is compared with the fresh store's as any completed run is).
      const bool absorbed = refusal && answer.find("error: ") == std::string::npos &&
                            answer.find("failed: ") == std::string::npos && step.text.find("person") != std::string::npos &&
                            live_seen;
      if (!refusal || absorbed) {
        completed = answer;
        break;
      }
      ++refusals;
      ASSERT_TRUE(same_store(before, refused.dump(), true))
          << "the store changed under a refused statement: " << step.text << "\nrefused at allocation " << n
          << "\nanswered: " << answer;
      expect_sound_indexes(refused, step.text + " refused at allocation " + std::to_string(n));
      if (HasFailure()) return;
      n += n < every ? 1 : 1 + rng() % (n / 16 + 1);
    }
    const std::string expected = fresh.run(step);
    EXPECT_EQ(*completed, expected) << step.text << "\n(after " << n - 1 << " refusals)";
    EXPECT_TRUE(same_store(fresh.dump(), refused.dump(), !live_seen))
        << "the store differs from a fresh one's after: " << step.text;
    expect_sound_indexes(refused, step.text);
    if (HasFailure()) return;
  }
  EXPECT_GT(refusals, corpus().size());
}

// The definition cache outlives the statement that fills it: a read that fills it (a stored
// parameter, a table's definitions), refused at each of its allocations in turn, answers an error
// and leaves the cache answering as before, and the next read answers as a fresh store's. Each
// round starts a new generation of the store's shared cache, so every read fills it anew.
TEST(RefusedAllocation, AReadThatFillsTheDefinitionCacheLeavesItWholeAtEveryRefusal) {
  test::TempDir dir;
  const kvs::NodeId node = sql::uuid_v4();
  Store store(dir, "cache", node);
  ASSERT_EQ(store.run({"DEFINE PARAM $t VALUE 'ab'; DEFINE PARAM $n VALUE 41; DEFINE FIELD v ON item TYPE int; "
                       "CREATE item:1 SET v = 1 RETURN NONE;"}),
            "NONE\nNONE\nNONE\n[]\n");
  const Step read{"RETURN [$t + 'c', $n + 1, (SELECT VALUE v FROM item:1)]"};
  const std::string answer = "['abc', 42, [1]]\n";
  test::Watchdog watchdog;
  std::uint64_t refusals = 0;
  for (std::uint64_t n = 1;; ++n) {
    ASSERT_EQ(store.run({"DEFINE PARAM $round VALUE " + std::to_string(n)}), "NONE\n");
    std::string refused;
    bool refusal = false;
    {
      rt::MemoryAccount account(std::uint64_t{1} << 40);
      account.refuse_nth(n);
      refused = store.run(read);
      refusal = account.refused_nth();
    }
    watchdog.answered(read.text + " refused at allocation " + std::to_string(n));
    if (!refusal) {
      EXPECT_EQ(refused, answer);
      break;
    }
    ++refusals;
    EXPECT_NE(refused, answer) << "refused at allocation " << n;
    EXPECT_EQ(store.run(read), answer) << "after a refusal at allocation " << n;
    if (HasFailure()) return;
  }
  EXPECT_GT(refusals, 0u);
}

// A refusal that a live query's judging takes as its own skips that live query, and the write
// commits: its reader is then sent the notification of the skip, so that every committed change
// tells the live query one notification, the change or the word that it missed it, and a write
// refused tells none.
TEST(RefusedAllocation, ALiveQueryThatCannotBeJudgedIsToldItMissedTheChange) {
  test::TempDir dir;
  auto ds = std::make_shared<Datastore>(kvs::rocksdb::Db::open(dir.sub("lives")).value());
  ds->set_node_id(sql::uuid_v4());
  ds->with_notifications();
  std::optional<NotificationReceiver> notifications = ds->notifications();
  const auto run = [&](const std::string& text) {
    auto out = ds->execute(text, app_main(), std::nullopt);
    std::string shown = out ? "" : "failed: " + out.error().to_string();
    if (out) {
      for (const auto& r : *out) shown += r.result ? "ok\n" : "error: " + r.result.error().to_string() + "\n";
    }
    return shown;
  };
  ASSERT_EQ(run("CREATE box:1 SET tags = ['a', 0] RETURN NONE"), "ok\n");
  ASSERT_EQ(run("LIVE SELECT DIFF FROM box"), "ok\n");
  test::Watchdog watchdog;
  std::uint64_t told = 0;
  std::uint64_t missed = 0;
  std::uint64_t refused = 0;
  for (std::uint64_t n = 1;; ++n) {
    const std::string update = "UPDATE box:1 SET tags[1] = " + std::to_string(n) + " RETURN AFTER";
    std::string answer;
    bool refusal = false;
    {
      rt::MemoryAccount account(std::uint64_t{1} << 40);
      account.refuse_nth(n);
      answer = run(update);
      refusal = account.refused_nth();
    }
    watchdog.answered(update + " refused at allocation " + std::to_string(n));
    std::vector<Notification> got;
    while (auto next = notifications->try_recv()) got.push_back(std::move(*next));
    const bool committed = answer == "ok\n";
    ASSERT_EQ(got.size(), committed ? 1u : 0u) << update << " refused at allocation " << n << ": " << answer;
    if (committed) {
      EXPECT_EQ(got[0].action, NotificationAction::Update);
      if (got[0].missed) {
        ++missed;
        EXPECT_TRUE(refusal);
        EXPECT_EQ(got[0].result, sql::Value()) << "the skip carries nothing of the record";
      } else {
        ++told;
        EXPECT_NE(sql::display(got[0].result).find("value: " + std::to_string(n) + " "), std::string::npos)
            << sql::display(got[0].result);
      }
    } else {
      ++refused;
    }
    if (!refusal || HasFailure()) break;
  }
  EXPECT_GT(missed, 0u) << "no refusal was taken by the live query's judging";
  EXPECT_GT(refused, 0u);
  EXPECT_GE(told, 1u);
}

// The keys and values of `all` but those whose keys hold `part` (an index's).
std::vector<kvs::KeyVal> without_keys_holding(const std::vector<kvs::KeyVal>& all, std::string_view part) {
  std::vector<kvs::KeyVal> out;
  for (const auto& kv : all) {
    const std::string_view key(reinterpret_cast<const char*>(kv.first.data()), kv.first.size());
    if (key.find(part) == std::string_view::npos) out.push_back(kv);
  }
  return out;
}

// The writers' write-out in the middle of a statement: one UPDATE of every record of a table with
// a SEARCH index and a plain index, under a small budget at which its full-text writer writes out
// what it holds several times and goes on with the nodes, term sets and waiting postings it keeps.
// Each round changes every record's text and key, and refuses one allocation of the statement: the
// statement answers an error and the store holds exactly what it held before; then the same
// statement again, without the refusal, answers and leaves the store, and a search and a lookup
// after it answer, as in a store that never saw a refusal, so nothing a refusal left behind (the
// trees' decoded nodes, the index and definition caches) can make a later statement wrong. Every
// N up to a small bound is refused, then a seeded sample (TOLVANE_REFUSAL_SEED) whose steps grow
// with N up to a cap, so that the late allocations, among which most write-outs fall, are sampled
// about as densely as the early ones.
TEST(RefusedAllocation, RefusalsOnTheMidStatementWriteOutLeaveTheStoreAsItWas) {
  constexpr std::uint64_t kBudget = 256 << 10;
  constexpr int kRecords = 180;
  constexpr std::uint64_t kEvery = 8;
  constexpr std::uint64_t kLateSteps = 10;  // the cap on a step: the statement's allocations over this
  constexpr const char* kAnalyze = "ANALYZE INDEX body_ft ON doc";
  const std::uint64_t seed = env_number("TOLVANE_REFUSAL_SEED", std::random_device{}());
  SCOPED_TRACE("TOLVANE_REFUSAL_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  RefusedAndFresh stores;
  Store& refused = stores.refused;
  Store& fresh = stores.fresh;
  Store unbudgeted(stores.dir, "unbudgeted", stores.node);  // writes its first round without a budget
  std::string fill = "FOR $n IN [";
  for (int i = 1; i <= kRecords; ++i) fill += (i > 1 ? ", " : "") + std::to_string(i);
  fill += "] { CREATE type::thing('doc', $n) SET n = $n, k = 0, body = 'seed'; }";
  for (const Step& step :
       {Step{"DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase"},
        Step{"DEFINE FUNCTION fn::mod($x: number, $m: number) { RETURN $x - $m * math::floor($x / $m); }"},
        Step{"DEFINE INDEX body_ft ON doc FIELDS body SEARCH ANALYZER simple BM25 HIGHLIGHTS"},
        Step{"DEFINE INDEX k_ix ON doc FIELDS k"}, Step{fill}}) {
    const std::string answer = refused.run(step);
    ASSERT_EQ(fresh.run(step), answer) << step.text;
    ASSERT_EQ(unbudgeted.run(step), answer) << step.text;
  }
  // Round r's statement: four words of each record's text and its key, each a function of the
  // record's number and r, so every round writes every record into both indexes.
  const auto update = [](std::uint64_t round) {
    const std::string r = std::to_string(round);
    return Step{"UPDATE doc SET body = 'w' + <string>fn::mod(n * 3 + " + r + ", 40) + ' w' + " +
                "<string>fn::mod(n * 7 + 5 * " + r + ", 40) + ' v' + <string>fn::mod(n * 11 + " + r + ", 37) + " +
                "' r' + <string>fn::mod(n + " + r + ", 97), k = fn::mod(n + " + r + ", 13) RETURN NONE"};
  };
  // What a later statement reads through either index, after round r.
  const auto reads = [](std::uint64_t round) {
    return Step{"SELECT id, search::score(1) AS s, search::highlight('<', '>', 1) AS h FROM doc WHERE body @1@ 'w" +
                std::to_string(round % 40) + "' ORDER BY id; SELECT VALUE id FROM doc WHERE k = " +
                std::to_string(round % 13) + " ORDER BY id"};
  };
  // Where a statement's writers write out shapes the full-text index's trees (the records at which
  // its account passes their share; a node found decoded in one store's registry and decoded anew
  // in another's makes it grow by other amounts), not what they hold. A store written without a
  // budget holds the same as one written within it when every key and value outside that index is
  // the same and a search of each of its terms answers the same records, scores and highlights,
  // the trees of both sound by ANALYZE's count.
  std::string every_term = "SELECT VALUE id FROM doc WHERE body @1@ 'seed'";
  for (const auto& [word, count] : {std::pair{"w", 40}, std::pair{"v", 37}, std::pair{"r", 97}}) {
    for (int i = 0; i < count; ++i) {
      every_term += std::string("; SELECT id, search::score(1) AS s, search::highlight('<', '>', 1) AS h FROM doc ") +
                    "WHERE body @1@ '" + word + std::to_string(i) + "' ORDER BY id";
    }
  }
  const auto expect_same_content = [&](Store& a, Store& b, const std::string& after) {
    const std::vector<kvs::KeyVal> in_a = a.dump();
    const std::vector<kvs::KeyVal> in_b = b.dump();
    if (same_store(in_a, in_b, true)) return;
    constexpr std::string_view kIndexKeys{"*doc\0+body_ft\0", 14};
    EXPECT_TRUE(same_store(without_keys_holding(in_a, kIndexKeys), without_keys_holding(in_b, kIndexKeys), true))
        << "the stores differ outside the full-text index " << after;
    EXPECT_EQ(a.run({every_term}), b.run({every_term})) << after;
    expect_sound_indexes(a, after, {kAnalyze});
    expect_sound_indexes(b, after, {kAnalyze});
  };
  // Runs `step` on `store` under an account of `limit` bytes that refuses its n-th allocation
  // (0: none) and counts them.
  struct Run {
    std::string answer;
    bool refusal = false;
    std::uint64_t allocations = 0;
    std::int64_t peak = 0;
  };
  const auto run_within = [](Store& store, const Step& step, std::uint64_t limit, std::uint64_t n) {
    Run out;
    rt::MemoryAccount account(limit);
    account.refuse_nth(n == 0 ? std::numeric_limits<std::uint64_t>::max() : n);
    out.answer = store.run(step);
    out.refusal = account.refused_nth();
    out.allocations = account.counted();
    out.peak = account.peak();
    return out;
  };

  // Round 0 proves the road is taken: without a budget the writers hold every changed node to the
  // statement's end, past the budget and by several of their shares past what the statement held
  // within it; within it the statement completes, so they wrote out, at least once a share's worth
  // (the larger share, which they may grow by between write-outs) of that difference.
  const Step first = update(0);
  const Run whole = run_within(unbudgeted, first, std::uint64_t{1} << 40, 0);
  const Run within = run_within(refused, first, kBudget, 0);
  ASSERT_FALSE(within.refusal);
  ASSERT_EQ(within.answer, "[]\n");
  ASSERT_EQ(whole.answer, within.answer);
  ASSERT_EQ(run_within(fresh, first, kBudget, 0).answer, within.answer);
  // An account charges each block's usable size, which the heap's state moves by a few bytes, so
  // two stores' writers may pass their share at other records even here: the two are the same by
  // content, as after every later round.
  expect_same_content(fresh, refused, "the first round, on two stores");
  const std::int64_t share = idx::RebuildWriters::share_of(kBudget);
  EXPECT_GT(whole.peak, static_cast<std::int64_t>(kBudget));
  EXPECT_GE((whole.peak - within.peak) / share, 3) << "peaks " << whole.peak << " and " << within.peak;
  expect_same_content(refused, unbudgeted, "the first round");
  if (HasFailure()) return;

  test::Watchdog watchdog;
  const std::uint64_t cap = std::max<std::uint64_t>(within.allocations / kLateSteps, 1);
  std::uint64_t refusals = 0;
  std::uint64_t n = 1;
  for (std::uint64_t round = 1;; ++round) {
    const Step step = update(round);
    const std::string at = "refused at allocation " + std::to_string(n) + " of round " + std::to_string(round);
    const std::vector<kvs::KeyVal> before = refused.dump();
    const Run cut = run_within(refused, step, kBudget, n);
    watchdog.answered(step.text + " " + at);
    if (cut.refusal) {
      ++refusals;
      EXPECT_TRUE(cut.answer.starts_with("error: ") || cut.answer.starts_with("failed: ")) << at << ": " << cut.answer;
      ASSERT_TRUE(same_store(before, refused.dump(), true))
          << "the store changed under a refused statement, " << at << "\nanswered: " << cut.answer;
      expect_sound_indexes(refused, at, {kAnalyze});
      // The same read of the store that saw no refusal: their caches then differ by what the
      // refused statement left behind alone, and their writers write out at the same records.
      expect_sound_indexes(fresh, at, {kAnalyze});
    }
    const Run again = cut.refusal ? run_within(refused, step, kBudget, 0) : cut;
    const Run expected = run_within(fresh, step, kBudget, 0);
    EXPECT_FALSE(again.refusal);
    EXPECT_EQ(again.answer, expected.answer) << "after a refusal " << at;
    // A refused statement may leave nodes decoded in its store's registry that the other store
    // decodes anew, so the two writers may write out at other records: the full-text index is
    // then the same by what it answers, every other key to the byte.
    expect_same_content(fresh, refused, "after a refusal " + at);
    EXPECT_EQ(refused.run(reads(round)), fresh.run(reads(round))) << "after a refusal " << at;
    watchdog.answered("the statement again after a refusal " + at);
    if (HasFailure() || !cut.refusal) break;
    n += n < kEvery ? 1 : 1 + rng() % std::min(n + 1, cap);
  }
  EXPECT_GT(refusals, kEvery);
}

// The same for removals from an MTREE index: one UPDATE moving every vector of a table (each
// record's old vector leaves the tree, its new one joins it) under a small budget at which its
// writer writes out several times. Each round refuses one allocation of the statement, which then
// answers an error and leaves the store exactly as it was; the statement again without the refusal
// answers and leaves the store, and nearest-neighbour searches after it answer, as a store that
// never saw a refusal does. The first round proves the write-outs happen: without a budget the
// statement holds more than its budget, within it the statement completes.
TEST(RefusedAllocation, RefusalsOnTheMTreeRemovalsWriteOutLeaveTheStoreAsItWas) {
  constexpr std::uint64_t kBudget = 256 << 10;
  constexpr int kRecords = 600;
  constexpr std::uint64_t kEvery = 8;
  constexpr std::uint64_t kLateSteps = 10;
  const std::uint64_t seed = env_number("TOLVANE_REFUSAL_SEED", std::random_device{}());
  SCOPED_TRACE("TOLVANE_REFUSAL_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  RefusedAndFresh stores;
  Store& refused = stores.refused;
  Store& fresh = stores.fresh;
  Store unbudgeted(stores.dir, "unbudgeted", stores.node);
  std::string fill = "FOR $n IN [";
  for (int i = 1; i <= kRecords; ++i) fill += (i > 1 ? ", " : "") + std::to_string(i);
  fill += "] { CREATE type::thing('doc', $n) SET n = $n, vec = [fn::mod($n * 7, 101), fn::mod($n * 13, 97), fn::mod($n, 89)] RETURN NONE; }";
  for (const Step& step :
       {Step{"DEFINE FUNCTION fn::mod($x: number, $m: number) { RETURN $x - $m * math::floor($x / $m); }"},
        Step{"DEFINE INDEX mt ON doc FIELDS vec MTREE DIMENSION 3 DIST EUCLIDEAN CAPACITY 4"}, Step{fill}}) {
    const std::string answer = refused.run(step);
    ASSERT_EQ(answer.find("error"), std::string::npos) << step.text << ": " << answer;
    ASSERT_EQ(fresh.run(step), answer) << step.text;
    ASSERT_EQ(unbudgeted.run(step), answer) << step.text;
  }
  // Round r moves every record's vector to a point of its number and r.
  const auto update = [](std::uint64_t round) {
    const std::string r = std::to_string(round);
    return Step{"UPDATE doc SET vec = [fn::mod(n * 7 + " + r + " * 31, 101) + 0.25, fn::mod(n * 13 + " + r +
                " * 17, 97), fn::mod(n + " + r + " * 5, 89) + 0.5] RETURN NONE"};
  };
  // Searches off the lattice the points lie on, so that no two of the nearest are at one distance.
  const auto reads = [](std::uint64_t round) {
    std::string text;
    for (int q = 0; q < 4; ++q) {
      text += "SELECT VALUE n FROM doc WHERE vec <|" + std::to_string(1 + (round + q) % 6) + "|> [" +
              std::to_string((round * 37 + q * 29) % 101) + ".13, " + std::to_string((round * 11 + q * 43) % 97) +
              ".31, " + std::to_string((round * 5 + q * 17) % 89) + ".07] ORDER BY n;";
    }
    return Step{text};
  };
  // Where a statement's writer writes out raises the tree's generation in its state record as
  // often; the rest of the store and the searches are the same.
  const auto expect_same_content = [&](Store& a, Store& b, const std::string& after) {
    const std::vector<kvs::KeyVal> in_a = a.dump();
    const std::vector<kvs::KeyVal> in_b = b.dump();
    if (same_store(in_a, in_b, true)) return;
    constexpr std::string_view kIndexKeys{"*doc\0+mt\0", 9};
    EXPECT_TRUE(same_store(without_keys_holding(in_a, kIndexKeys), without_keys_holding(in_b, kIndexKeys), true))
        << "the stores differ outside the MTREE index " << after;
    for (std::uint64_t r = 0; r < 6; ++r) EXPECT_EQ(a.run(reads(r)), b.run(reads(r))) << after;
  };
  struct Run {
    std::string answer;
    bool refusal = false;
    std::uint64_t allocations = 0;
    std::int64_t peak = 0;
  };
  const auto run_within = [](Store& store, const Step& step, std::uint64_t limit, std::uint64_t n) {
    Run out;
    rt::MemoryAccount account(limit);
    account.refuse_nth(n == 0 ? std::numeric_limits<std::uint64_t>::max() : n);
    out.answer = store.run(step);
    out.refusal = account.refused_nth();
    out.allocations = account.counted();
    out.peak = account.peak();
    return out;
  };

  const Step first = update(0);
  const Run whole = run_within(unbudgeted, first, std::uint64_t{1} << 40, 0);
  const Run within = run_within(refused, first, kBudget, 0);
  ASSERT_FALSE(within.refusal);
  ASSERT_EQ(within.answer, "[]\n");
  ASSERT_EQ(whole.answer, within.answer);
  ASSERT_EQ(run_within(fresh, first, kBudget, 0).answer, within.answer);
  expect_same_content(fresh, refused, "the first round in two stores");
  EXPECT_GT(whole.peak, static_cast<std::int64_t>(kBudget));
  EXPECT_LT(within.peak, static_cast<std::int64_t>(kBudget));
  expect_same_content(refused, unbudgeted, "the first round");
  if (HasFailure()) return;

  test::Watchdog watchdog;
  const std::uint64_t cap = std::max<std::uint64_t>(within.allocations / kLateSteps, 1);
  std::uint64_t refusals = 0;
  std::uint64_t n = 1;
  for (std::uint64_t round = 1;; ++round) {
    const Step step = update(round);
    const std::string at = "refused at allocation " + std::to_string(n) + " of round " + std::to_string(round);
    const std::vector<kvs::KeyVal> before = refused.dump();
    const Run cut = run_within(refused, step, kBudget, n);
    watchdog.answered(step.text + " " + at);
    // A refusal a part of the statement answers for itself lets the statement complete: it then
    // answers, and leaves the store, as the statement without the refusal.
    const bool failed = cut.answer.starts_with("error: ") || cut.answer.starts_with("failed: ");
    if (cut.refusal && failed) {
      ++refusals;
      ASSERT_TRUE(same_store(before, refused.dump(), true))
          << "the store changed under a refused statement, " << at << "\nanswered: " << cut.answer;
    }
    const bool rerun = cut.refusal && failed;
    const Run again = rerun ? run_within(refused, step, kBudget, 0) : cut;
    const Run expected = run_within(fresh, step, kBudget, 0);
    if (rerun) {
      EXPECT_FALSE(again.refusal) << "the statement again after a refusal " << at;
    }
    EXPECT_EQ(again.answer, expected.answer) << "after a refusal " << at;
    expect_same_content(refused, fresh, "after a refusal " + at);
    EXPECT_EQ(refused.run(reads(round)), fresh.run(reads(round))) << "after a refusal " << at;
    watchdog.answered("the statement again after a refusal " + at);
    if (HasFailure() || !cut.refusal) break;
    n += n < kEvery ? 1 : 1 + rng() % std::min(n + 1, cap);
  }
  EXPECT_GT(refusals, kEvery);
}

}  // namespace engine_dbs_refused_allocation_test
}  // namespace tolvane::dbs
