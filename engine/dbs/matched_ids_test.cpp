// Matched ids: where a SELECT of `id` alone over one MATCHES condition answers the records its
// full-text iterator reads by their ids (counted in records, not in time), where the statement,
// the session, the transaction or the record keeps the pipeline, and a seeded comparison of its
// answers with every record taking the pipeline (records of every stored kind, ids of both kinds,
// records holding a future, large ones, one whose stored id is another's, a record user, further
// conditions, a view and an event on the table, the budget at 1 MiB).
#include "engine/dbs/matched_ids.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dbs/unread_records.h"
#include "engine/iam/types/auth.h"
#include "engine/key/thing.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
#include "testing/random_stored_values.h"
#include "testing/temp_dir.h"

namespace engine_dbs_matched_ids_test {

using tolvane::sql::Value;
namespace dbs = tolvane::dbs;
namespace sql = tolvane::sql;
namespace test = tolvane::test;

// The answers of `text` and the records its run answered by their ids.
struct Outcome {
  std::string answers;
  std::uint64_t by_id = 0;
};

Outcome run(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const std::uint64_t before = dbs::records_answered_by_id();
  std::string answers = test::shown_run(store, text, as_user);
  return {std::move(answers), dbs::records_answered_by_id() - before};
}

Outcome run_pipeline(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const dbs::PipelineForEveryRecord reference;
  return run(store, text, as_user);
}

const char* const kSchema =
    "DEFINE ANALYZER simple TOKENIZERS blank,class FILTERS lowercase;"
    "DEFINE TABLE doc SCHEMALESS PERMISSIONS FOR select WHERE open = true FOR create, update, delete FULL;"
    "DEFINE INDEX doc_body ON doc FIELDS body SEARCH ANALYZER simple BM25;";

TEST(MatchedIds, AnsweredByIdWhereNothingNeedsTheRecord) {
  test::QueryStore store;
  test::must_answer(store, kSchema);
  test::must_answer(store,
       "CREATE doc:1 SET body = 'alpha one', open = true RETURN NONE;"
       "CREATE doc:2 SET body = 'beta two', open = true RETURN NONE;"
       "CREATE doc:⟨k3⟩ SET body = 'alpha three', open = false RETURN NONE;"
       "CREATE doc:4 SET body = 'alpha four', open = true RETURN NONE;");
  struct Case {
    const char* text;
    const char* answer;
    std::uint64_t by_id;
  };
  const Case cases[] = {
      {"SELECT id FROM doc WHERE body @@ 'alpha'", "[{ id: doc:1 }, { id: doc:k3 }, { id: doc:4 }]\n", 3},
      {"SELECT VALUE id FROM doc WHERE body @@ 'alpha'", "[doc:1, doc:k3, doc:4]\n", 3},
      {"SELECT VALUE id FROM doc WHERE body @1@ 'alpha' LIMIT 1 START 1", "[doc:k3]\n", 3},
      {"SELECT id FROM doc WHERE body @@ 'alpha one'", "[{ id: doc:1 }]\n", 1},
      {"SELECT id FROM doc WHERE body @@ 'unknown'", "[]\n", 0},
  };
  for (const Case& c : cases) {
    const Outcome got = run(store, c.text);
    EXPECT_EQ(got.answers, c.answer) << c.text;
    EXPECT_EQ(got.by_id, c.by_id) << c.text;
    EXPECT_EQ(run_pipeline(store, c.text).answers, c.answer) << c.text;
  }
}

TEST(MatchedIds, PipelineAnswersWhereSomethingNeedsTheRecord) {
  test::QueryStore store;
  test::must_answer(store, kSchema);
  test::must_answer(store,
       "CREATE doc:1 SET body = 'alpha one', open = true RETURN NONE;"
       "CREATE doc:2 SET body = 'alpha two', open = false, n = <future> { 1 + 1 } RETURN NONE;"
       "CREATE doc:3 SET body = 'omega three', open = true, n = <future> { THROW 'not here' } RETURN NONE;"
       "CREATE doc:4 SET body = 'alpha four', open = true, big = string::repeat('x', 200000) RETURN NONE;");
  // Each statement's records all take the pipeline (`by_id` false), or all but the one holding a
  // future.
  struct Case {
    const char* text;
    bool as_user;
    bool by_id;
  };
  const Case cases[] = {
      {"SELECT id FROM doc WHERE body @@ 'alpha'", false, true},
      {"SELECT id FROM doc WHERE body @@ 'alpha'", true, false},                  // the select permission
      {"SELECT id FROM doc WHERE body @@ 'alpha' AND open = true", false, false},  // another term
      {"SELECT id, body FROM doc WHERE body @@ 'alpha'", false, false},            // more than the id
      {"SELECT id AS k FROM doc WHERE body @@ 'alpha'", false, false},
      {"SELECT id FROM doc WHERE body @@ 'alpha' ORDER BY body", false, false},
      {"SELECT id FROM doc WHERE body @@ 'alpha' FETCH id", false, false},
      {"LET $w = 'alpha'; SELECT id FROM doc WHERE body @@ $w", false, false},      // a computed text
      {"BEGIN; SELECT id FROM doc WHERE body @@ 'alpha'; COMMIT;", false, false},  // a transaction that may write
      {"SELECT id FROM doc WHERE body @@ 'alpha' WITH NOINDEX", false, false},
  };
  for (const Case& c : cases) {
    const Outcome reference = run_pipeline(store, c.text, c.as_user);
    const Outcome got = run(store, c.text, c.as_user);
    EXPECT_EQ(got.by_id, c.by_id ? 2u : 0u) << c.text;  // doc:1 and doc:4 at the default budget
    EXPECT_EQ(got.answers, reference.answers) << c.text;
  }
  // A future the projection never reads is never run, on either road.
  const Outcome omega = run(store, "SELECT id FROM doc WHERE body @@ 'omega'");
  EXPECT_EQ(omega.answers, "[{ id: doc:3 }]\n");
  EXPECT_EQ(omega.by_id, 0u);
}

std::string words(test::StoredRng& rng) {
  static const char* const kWords[] = {"alpha", "beta", "gamma", "Alpha", "delta"};
  std::string out;
  for (std::uint64_t n = 1 + rng() % 4; n > 0; --n) out += std::string(out.empty() ? "" : " ") + kWords[rng() % 5];
  return out;
}

// Both roads over random records: every stored kind beside the text, ids of both kinds, records
// deleted and rewritten, some holding a future or a field large beside a page, one whose stored
// id is another record's, a view and an event on the table, a record user. Every statement
// answers the same as with every record taking the pipeline. The suite runs again at 1 MiB.
TEST(MatchedIds, PropertyAnswersAsThePipelineAtOneMebibyte) {
  const auto text_of = [](test::StoredRng& rng) {
    static const char* const kFragments[] = {"a", "é", " ", "\"", "名", "id"};
    std::string out;
    for (std::uint64_t n = rng() % 4; n > 0; --n) out += kFragments[rng() % std::size(kFragments)];
    return out;
  };
  const test::StoredValueKinds kinds{.table = "doc", .text = text_of};
  std::uint64_t by_id = 0;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    test::StoredRng rng(seed);
    const test::TempDir dir;
    auto db = std::shared_ptr<tolvane::kvs::rocksdb::Db>(tolvane::kvs::rocksdb::Db::open(dir.sub("store")).value());
    test::QueryStore store(db);
    test::must_answer(store, kSchema);
    test::must_answer(store,
         "DEFINE TABLE matched AS SELECT count() FROM doc WHERE body @@ 'alpha' GROUP ALL;"
         "DEFINE EVENT noted ON doc WHEN $event = 'UPDATE' THEN (CREATE note SET of = $after.id);");
    const auto id_of = [](std::int64_t i) {
      return i % 3 == 0 ? sql::Thing{"doc", sql::Id(fmt::format("k{}", i))} : sql::Thing{"doc", sql::Id(i)};
    };
    {
      auto tx = tolvane::kvs::Transaction::begin(db, true).value();
      for (std::int64_t i = 0; i < 160; ++i) {
        sql::Object o;
        o.entries.insert_or_assign("extra", test::random_stored_value(rng, 3, kinds));
        o.entries.insert_or_assign("open", Value(rng() % 4 != 0));
        o.entries.insert_or_assign("id", Value(id_of(i)));
        const auto key = tolvane::key::thing_key_new("test", "test", "doc", id_of(i).id).encode().value();
        ASSERT_TRUE(tx.set(key, sql::stored::document_to_stored_bytes(Value(std::move(o))).value()).has_value());
      }
      ASSERT_TRUE(tx.commit().has_value());
    }
    std::string fill;
    for (std::int64_t i = 0; i < 160; ++i) {
      const std::uint64_t extra = rng() % 20;
      fill += fmt::format("UPDATE {} SET body = '{}'{} RETURN NONE;", sql::display(Value(id_of(i))), words(rng),
                          extra == 0   ? ", n = <future> { 1 }"
                          : extra == 1 ? ", big = string::repeat('y', 20000)"
                                       : "");
    }
    for (int n = 0; n < 20; ++n) {
      const std::string id = sql::display(Value(id_of(static_cast<std::int64_t>(rng() % 160))));
      fill += rng() % 2 == 0 ? fmt::format("DELETE {};", id) : fmt::format("UPDATE {} SET body = '{}' RETURN NONE;", id, words(rng));
    }
    test::must_answer(store, fill);
    {
      // One record's stored id made another's, its index entries left as they are.
      auto tx = tolvane::kvs::Transaction::begin(db, true).value();
      const sql::Thing renamed = id_of(static_cast<std::int64_t>(1 + 3 * (rng() % 50)));
      const auto key = tolvane::key::thing_key_new("test", "test", "doc", renamed.id).encode().value();
      if (tx.get(key).value()) {
        sql::Object o;
        o.entries.insert_or_assign("id", Value(sql::Thing{"doc", sql::Id(std::int64_t{100000})}));
        o.entries.insert_or_assign("body", Value(sql::Strand{"alpha beta gamma delta"}));
        o.entries.insert_or_assign("open", Value(true));
        ASSERT_TRUE(tx.set(key, sql::stored::document_to_stored_bytes(Value(std::move(o))).value()).has_value());
      }
      ASSERT_TRUE(tx.commit().has_value());
    }
    const std::vector<std::string> wheres = {
        "body @@ 'alpha'",
        "body @@ 'alpha beta'",
        "body @1@ 'gamma'",
        "body @@ 'unknown'",
        "body @@ 'delta' AND extra != NONE",
        "body @@ 'beta' OR body @@ 'gamma'",
    };
    const std::vector<std::string> shapes = {
        "SELECT id FROM doc WHERE {}",
        "SELECT VALUE id FROM doc WHERE {}",
        "SELECT VALUE id FROM doc WHERE {} LIMIT 7 START 3",
        "SELECT id FROM doc WHERE {} PARALLEL",
        "SELECT id, open FROM doc WHERE {}",
        "SELECT VALUE array::len((SELECT id FROM doc WHERE {})) FROM ONLY 1",
        "BEGIN; UPDATE doc:1 SET body = 'alpha beta gamma delta' RETURN NONE; SELECT id FROM doc WHERE {}; CANCEL;",
        "SELECT * FROM matched",
    };
    for (const std::string& where : wheres) {
      for (const std::string& shape : shapes) {
        for (const bool as_user : {false, true}) {
          const std::string text = fmt::format(fmt::runtime(shape), where);
          const Outcome reference = run_pipeline(store, text, as_user);
          const Outcome got = run(store, text, as_user);
          by_id += got.by_id;
          EXPECT_EQ(got.answers, reference.answers)
              << "seed " << seed << (as_user ? " as a record user: " : ": ") << text;
          if (as_user) {
            EXPECT_EQ(got.by_id, 0u) << text;
          }
        }
      }
    }
  }
  EXPECT_GT(by_id, 0u);
}

}  // namespace engine_dbs_matched_ids_test
