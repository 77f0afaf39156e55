// Property: the records a MATCHES condition reads through its full-text index (the documents' keys
// of a batch read together, then the records) are the ones a table scan WITH NOINDEX finds, for
// records holding values of every stored kind, ids of both kinds, documents deleted and rewritten, matches
// spread over several batches, a record user's permissions, further conditions, a view and an
// event on the table, and in a transaction that writes before it reads. The suite runs again at
// 1 MiB.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

namespace engine_idx_planner_text_match_batches_property_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace iam = tolvane::iam;
namespace sql = tolvane::sql;
namespace test = tolvane::test;

std::string words(test::StoredRng& rng) {
  static const char* const kWords[] = {"alpha", "beta", "gamma", "Alpha", "delta"};
  std::string out;
  for (std::uint64_t n = 1 + rng() % 4; n > 0; --n) out += std::string(out.empty() ? "" : " ") + kWords[rng() % 5];
  return out;
}

TEST(TextMatchBatches, PropertyAnswersAsTheTableScanAtOneMebibyte) {
  const auto text_of = [](test::StoredRng& rng) {
    static const char* const kFragments[] = {"a", "é", " ", "\"", "名", "x9"};
    std::string out;
    for (std::uint64_t n = rng() % 4; n > 0; --n) out += kFragments[rng() % std::size(kFragments)];
    return out;
  };
  const test::StoredValueKinds kinds{.table = "doc", .text = text_of};
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    test::StoredRng rng(seed);
    const test::TempDir dir;
    auto db = std::shared_ptr<tolvane::kvs::rocksdb::Db>(tolvane::kvs::rocksdb::Db::open(dir.sub("store")).value());
    test::QueryStore store(db);
    const std::string schema =
        "DEFINE ANALYZER simple TOKENIZERS blank,class FILTERS lowercase;"
        "DEFINE TABLE doc SCHEMALESS PERMISSIONS FOR select WHERE open = true FOR create, update, delete FULL;"
        "DEFINE INDEX doc_body ON doc FIELDS body SEARCH ANALYZER simple BM25;"
        "DEFINE TABLE matched AS SELECT count() FROM doc WHERE body @@ 'alpha' GROUP ALL;"
        "DEFINE EVENT noted ON doc WHEN $event = 'UPDATE' THEN (CREATE note SET of = $after.id);";
    for (const auto& r : store.run(schema)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
    // Records of every kind beside their text (written as stored, then given their text through
    // the engine, which indexes it), ids numbers and texts, enough matches for several batches of
    // an index read.
    const auto id_of = [](std::int64_t i) {
      return i % 3 == 0 ? sql::Thing{"doc", sql::Id(fmt::format("k{}", i))} : sql::Thing{"doc", sql::Id(i)};
    };
    {
      auto tx = tolvane::kvs::Transaction::begin(db, true).value();
      for (std::int64_t i = 0; i < 180; ++i) {
        sql::Object o;
        o.entries.insert_or_assign("extra", test::random_stored_value(rng, 3, kinds));
        o.entries.insert_or_assign("open", Value(rng() % 4 != 0));
        o.entries.insert_or_assign("id", Value(id_of(i)));
        const auto key = tolvane::key::thing_key_new("test", "test", "doc", id_of(i).id).encode().value();
        ASSERT_TRUE(tx.set(key, sql::stored::document_to_stored_bytes(Value(std::move(o))).value()).has_value());
      }
      ASSERT_TRUE(tx.commit().has_value());
    }
    for (std::int64_t i = 0; i < 180; ++i) {
      const std::string text = fmt::format("UPDATE {} SET body = '{}' RETURN NONE", sql::display(Value(id_of(i))), words(rng));
      ASSERT_TRUE(store.last(text).has_value()) << text;
    }
    // Documents deleted (their ids freed and taken again) and texts rewritten.
    for (int n = 0; n < 30; ++n) {
      const std::string id = sql::display(Value(id_of(static_cast<std::int64_t>(rng() % 180))));
      const std::string text = rng() % 2 == 0 ? fmt::format("DELETE {}", id)
                                              : fmt::format("UPDATE {} SET body = '{}' RETURN NONE", id, words(rng));
      ASSERT_TRUE(store.last(text).has_value()) << text;
    }
    ASSERT_TRUE(store.last(fmt::format("CREATE doc:500 SET body = '{}', open = true RETURN NONE", words(rng))).has_value());

    // The index road is the one taken.
    ASSERT_NE(test::shown_answers(store.run("SELECT * FROM doc WHERE body @@ 'alpha' EXPLAIN")).find("doc_body"), std::string::npos);
    // Its matches fill more than one batch (of 50).
    const Result<Value> matches = store.last("SELECT VALUE count() FROM doc WHERE body @@ 'alpha' GROUP ALL");
    ASSERT_TRUE(matches.has_value());
    const std::string shown_count = sql::display(*matches);
    EXPECT_GT(std::stoll(shown_count.substr(1)), 50) << shown_count;
    const std::vector<std::string> wheres = {
        "body @@ 'alpha'",
        "body @@ 'alpha beta'",
        "body @@ 'gamma' AND open = true",
        "body @@ 'delta' AND extra != NONE",
        "body @@ 'unknown'",
        "body @@ 'beta' OR body @@ 'gamma'",
    };
    const std::vector<std::string> shapes = {
        "SELECT * FROM doc {} WHERE {} ORDER BY id",
        "SELECT VALUE id FROM doc {} WHERE {} ORDER BY id LIMIT 7 START 3",
        "SELECT count() FROM doc {} WHERE {} GROUP ALL",
        "BEGIN; UPDATE doc:500 SET body = 'alpha beta gamma delta' RETURN NONE; SELECT id, body FROM doc {} WHERE {} "
        "ORDER BY id; CANCEL;",
        "SELECT * FROM matched {}",
    };
    for (const std::string& where : wheres) {
      for (const std::string& shape : shapes) {
        for (const bool as_user : {false, true}) {
          const auto run = [&](const char* with) {
            const std::string text = fmt::format(fmt::runtime(shape), with, where);
            return test::shown_run(store, text, as_user);
          };
          EXPECT_EQ(run(""), run("WITH NOINDEX"))
              << "seed " << seed << (as_user ? " as a record user: " : ": ") << shape << " / " << where;
        }
      }
    }
  }
}

}  // namespace engine_idx_planner_text_match_batches_property_test
