// Index entries after writes through the whole executor, one committed transaction per statement:
// what an abandoned INSERT row wrote is taken back, parallel record tasks change a search index
// one after another, and random writes of every kind leave entries that match the records.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/executor.h"
#include "engine/dbs/options.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/idx/index_entry.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/idx/value_combinations.h"
#include "engine/key/index.h"
#include "engine/key/index_key_names.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/store_source.h"
#include "testing/temp_dir.h"

namespace tolvane::doc {
namespace engine_doc_index_writes_test {

class Store {
 public:
  Store() : db_(kvs::rocksdb::Db::open(dir_.sub("db")).value()), source_(db_) {}

  // The statements' answers (each statement its own transaction).
  std::vector<Result<sql::Value>> run_all(std::string_view text) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    if (!q) return {};
    dbs::Executor executor(source_);
    dbs::Options opt = dbs::Options()
                           .with_ns(std::make_shared<const std::string>("test"))
                           .with_db(std::make_shared<const std::string>("test"));
    opt.set_auth_enabled(false);
    auto out = executor.execute(dbs::Context(), std::move(opt), std::move(q->value.statements));
    EXPECT_TRUE(out.has_value());
    std::vector<Result<sql::Value>> answers;
    if (out) {
      for (auto& r : out->responses) answers.push_back(std::move(r.result));
    }
    return answers;
  }
  // The last statement's answer as query text, or its error's text.
  std::string answer(std::string_view text) {
    auto all = run_all(text);
    if (all.empty()) return "no answer";
    return all.back() ? sql::display(*all.back()) : all.back().error().to_string();
  }
  // Every stored entry of a plain or unique index: key bytes to the record id they name.
  std::map<kvs::Key, std::string> entries(const sql::DefineIndexStatement& ix) {
    auto tx = kvs::Transaction::begin(db_, false).value();
    std::map<kvs::Key, std::string> out;
    const auto pb = key::key_index_prefix("test", "test", ix.what.value, ix.name.value);
    const auto pe = key::key_index_suffix("test", "test", ix.what.value, ix.name.value);
    EXPECT_TRUE(pb && pe) << (pb ? pe.error().to_string() : pb.error().to_string());
    if (!pb || !pe) return out;
    const kvs::Key& b = *pb;
    const kvs::Key& e = *pe;
    auto pairs = tx.get_range(b, e);
    EXPECT_TRUE(pairs.has_value()) << (pairs ? "" : pairs.error().to_string());
    if (!pairs) return out;
    for (const auto& [k, v] : *pairs) {
      auto holder = idx::index_entry_thing(v);
      EXPECT_TRUE(holder.has_value()) << (holder ? "" : holder.error().to_string());
      if (holder) out.emplace(k, sql::display(*holder));
    }
    return out;
  }
  // The stored state of a search index.
  idx::FullTextState search_state(const sql::DefineIndexStatement& ix) {
    auto txn = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
    idx::IndexStoreRegistry stores;
    auto index = idx::FullTextIndex::open(stores, *txn, rt::Cancellation(), key::index_key_names_new("test", "test", ix),
                                          std::get<sql::SearchParams>(ix.index), idx::TreeStoreMode::Read);
    EXPECT_TRUE(index.has_value()) << (index ? "" : index.error().to_string());
    return index ? index->state() : idx::FullTextState{};
  }

 private:
  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  test::StoreSource source_;
};

sql::DefineIndexStatement index_def(std::string_view define) {
  auto q = syn::parse_query(define);
  EXPECT_TRUE(q.has_value()) << define;
  return std::get<sql::DefineIndexStatement>(std::get<sql::DefineStatement>(q->value.statements.at(0)));
}

sql::Value field_of(const sql::Object& record, const std::string& name) {
  auto at = record.entries.find(name);
  return at == record.entries.end() ? sql::Value(sql::Value::None{}) : at->second;
}

bool all_null(const std::vector<sql::Value>& fd) {
  return std::all_of(fd.begin(), fd.end(), [](const sql::Value& v) {
    return std::holds_alternative<sql::Value::None>(v.variant()) || std::holds_alternative<sql::Value::Null>(v.variant());
  });
}

// The entries the stored records call for, computed from the records as they are now: key bytes to
// the record id. Two records calling for one unique key are reported in `clashes`.
std::map<kvs::Key, std::string> entries_called_for(const sql::DefineIndexStatement& ix, const sql::Array& records,
                                                   std::vector<std::string>& clashes) {
  const bool unique = std::holds_alternative<sql::Index::Uniq>(ix.index);
  std::map<kvs::Key, std::string> out;
  for (const sql::Value& rv : records.values) {
    const auto& record = std::get<sql::Object>(rv.variant());
    const auto rid = std::get<sql::Thing>(field_of(record, "id").variant());
    std::vector<sql::Value> cols;
    for (const sql::Idiom& col : ix.cols.idioms) cols.push_back(field_of(record, sql::display(col)));
    idx::ValueCombinations walk(std::move(cols), ix.cols);
    while (auto fd = walk.next()) {
      if (unique && all_null(*fd)) continue;
      auto key = idx::index_entry_key("test", "test", ix, *fd, unique ? nullptr : &rid.id);
      if (!key) {
        clashes.push_back(fmt::format("{}: no key for {}: {}", sql::display(rid), sql::display(sql::Value(sql::Array{*fd})),
                                      key.error().to_string()));
        continue;
      }
      const kvs::Key k = std::move(*key);
      auto [at, fresh] = out.emplace(k, sql::display(rid));
      if (!fresh && at->second != sql::display(rid)) {
        clashes.push_back(fmt::format("{} and {} share {}", at->second, sql::display(rid),
                                      sql::display(sql::Value(sql::Array{*fd}))));
      }
    }
  }
  return out;
}

// Where the stored entries and the records disagree, one line each.
std::vector<std::string> entry_mismatches(Store& store, const sql::DefineIndexStatement& ix,
                                          const sql::Array& records) {
  std::vector<std::string> out;
  const auto want = entries_called_for(ix, records, out);
  const auto have = store.entries(ix);
  for (const auto& [k, rid] : have) {
    auto w = want.find(k);
    if (w == want.end()) {
      out.push_back(fmt::format("{}: an entry names {}, which does not hold its value", sql::display(ix.name), rid));
    } else if (w->second != rid) {
      out.push_back(fmt::format("{}: an entry names {} instead of {}", sql::display(ix.name), rid, w->second));
    }
  }
  for (const auto& [k, rid] : want) {
    if (!have.contains(k)) out.push_back(fmt::format("{}: {} lacks an entry", sql::display(ix.name), rid));
  }
  return out;
}

sql::Array stored_records(Store& store, std::string_view tb) {
  auto all = store.run_all(fmt::format("SELECT * FROM {} ORDER BY id", tb));
  EXPECT_EQ(all.size(), 1u);
  if (all.size() != 1 || !all[0]) return {};
  return std::get<sql::Array>(all[0]->variant());
}

TEST(IndexWrites, InsertRetriedOnTheHolderTakesBackWhatItWroteForItsOwnId) {
  Store store;
  const std::string schema =
      "DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;"
      "DEFINE INDEX a_idx ON t2 FIELDS a UNIQUE;"
      "DEFINE INDEX b_idx ON t2 FIELDS b;"
      "DEFINE INDEX body_idx ON t2 FIELDS body SEARCH ANALYZER simple BM25;"
      "DEFINE INDEX u_idx ON t2 FIELDS u UNIQUE;";
  store.run_all(schema);
  ASSERT_EQ(store.answer("CREATE t2:1 SET a = 1, b = 'one', body = 'first', u = 1"),
            "[{ a: 1, b: 'one', body: 'first', id: t2:1, u: 1 }]");
  // The row meets t2:1 on u only after a_idx, b_idx and body_idx took it in.
  EXPECT_EQ(store.answer("INSERT INTO t2 { id: 2, a: 5, b: 'two', body: 'ghost words', u: 1 }"),
            "[{ a: 1, b: 'one', body: 'first', id: t2:1, u: 1 }]");
  EXPECT_EQ(store.answer("CREATE t2:3 SET a = 5, u = 3"), "[{ a: 5, id: t2:3, u: 3 }]");
  EXPECT_EQ(store.answer("SELECT VALUE id FROM t2 WHERE body @@ 'ghost'"), "[]");
  const sql::Array records = stored_records(store, "t2");
  for (const char* define : {"DEFINE INDEX a_idx ON t2 FIELDS a UNIQUE", "DEFINE INDEX b_idx ON t2 FIELDS b",
                             "DEFINE INDEX u_idx ON t2 FIELDS u UNIQUE"}) {
    EXPECT_EQ(entry_mismatches(store, index_def(define), records), std::vector<std::string>{}) << define;
  }
  const auto search = store.search_state(index_def("DEFINE INDEX body_idx ON t2 FIELDS body SEARCH ANALYZER simple BM25"));
  EXPECT_EQ(search.doc_count, 2u);  // t2:1 and t2:3
  EXPECT_EQ(search.total_doc_length, 1u);  // 'first'; t2:3 has no body
}

TEST(IndexWrites, ParallelWritesIntoASearchIndexKeepEveryDocumentApart) {
  Store store;
  store.run_all(
      "DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;"
      "DEFINE INDEX body_idx ON doc FIELDS body SEARCH ANALYZER simple BM25;");
  constexpr int kRecords = 120;
  std::string rows;
  for (int i = 1; i <= kRecords; ++i) rows += fmt::format("{}{{ id: {}, body: 'alpha w{}' }}", i > 1 ? ", " : "", i, i);
  ASSERT_EQ(store.answer("INSERT INTO doc [" + rows + "] RETURN NONE PARALLEL"), "[]");
  EXPECT_EQ(store.answer("RETURN count(SELECT id FROM doc WHERE body @@ 'alpha')"), std::to_string(kRecords));
  for (int i = 1; i <= kRecords; i += 7) {
    EXPECT_EQ(store.answer(fmt::format("SELECT VALUE id FROM doc WHERE body @@ 'w{}'", i)), fmt::format("[doc:{}]", i));
  }
  // Updates and deletes on the parallel path as well.
  ASSERT_EQ(store.answer("UPDATE doc SET body = 'beta ' + body RETURN NONE PARALLEL"), "[]");
  ASSERT_EQ(store.answer("DELETE doc WHERE id > doc:100 PARALLEL"), "[]");
  EXPECT_EQ(store.answer("RETURN count(SELECT id FROM doc WHERE body @@ 'beta')"), "100");
  EXPECT_EQ(store.answer("RETURN count(SELECT id FROM doc WHERE body @@ 'alpha')"), "100");
  EXPECT_EQ(store.answer("SELECT VALUE id FROM doc WHERE body @@ 'w42'"), "[doc:42]");
  EXPECT_EQ(store.answer("SELECT VALUE id FROM doc WHERE body @@ 'w101'"), "[]");
  const auto state = store.search_state(index_def("DEFINE INDEX body_idx ON doc FIELDS body SEARCH ANALYZER simple BM25"));
  EXPECT_EQ(state.doc_count, 100u);
  EXPECT_EQ(state.total_doc_length, 300u);
}

// What one INSERT answered, its records in sorted order (the parallel path may answer them in
// any order), with the table as stored after it.
std::string insert_outcome(Store& store, const std::string& insert, std::string_view tb) {
  auto all = store.run_all(insert);
  if (all.size() != 1) return "no single answer";
  if (!all[0]) return all[0].error().to_string();
  std::vector<std::string> records;
  for (const sql::Value& v : std::get<sql::Array>(all[0]->variant()).values) records.push_back(sql::display(v));
  std::sort(records.begin(), records.end());
  return fmt::format("{} stored {}", fmt::join(records, ", "), sql::display(sql::Value(stored_records(store, tb))));
}

// The outcome with the records of table `tb` named as records of t.
std::string as_table_t(std::string outcome, const std::string& tb) {
  const std::string from = tb + ":";
  for (std::size_t at = outcome.find(from); at != std::string::npos; at = outcome.find(from, at + 2)) {
    outcome.replace(at, from.size(), "t:");
  }
  return outcome;
}

// Two rows of one PARALLEL INSERT that meet, by their id or through a unique index: one of them
// is written and the other meets it, as when the rows run one after another in either order, and
// the index holds the entries of the stored records alone. Many tables, so the rows' documents
// overlap in many ways.
TEST(IndexWrites, ParallelRowsThatMeetAnswerAsInSequence) {
  const char* const kUnique = "DEFINE INDEX ix ON {} FIELDS a UNIQUE";
  const char* const kUniqueThenSearch =
      "DEFINE INDEX ix ON {0} FIELDS a UNIQUE; DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;"
      "DEFINE INDEX body ON {0} FIELDS body SEARCH ANALYZER simple BM25";
  const std::string words = [] {
    std::string out;
    for (int i = 0; i < 400; ++i) out += fmt::format("w{} ", i);
    return out;
  }();
  const std::string long_body1 = fmt::format("{{ id: 1, a: 1, b: 1, body: '{}' }}", words);
  const std::string long_body2 = fmt::format("{{ id: 2, a: 1, b: 2, body: '{}' }}", words);
  const char* const kLongBody1 = long_body1.c_str();
  const char* const kLongBody2 = long_body2.c_str();
  const struct {
    const char* index;  // {} names the table
    const char* first;
    const char* second;
    const char* clause;
  } cases[] = {
      {"", "{ id: 1, a: 1 }", "{ id: 1, a: 2 }", ""},
      {"", "{ id: 1, a: 1 }", "{ id: 1, a: 2 }", " ON DUPLICATE KEY UPDATE a += 10"},
      {kUnique, "{ id: 1, a: 1 }", "{ id: 1, a: 2 }", ""},
      {kUnique, "{ id: 1, a: 1 }", "{ id: 1, a: 2 }", " ON DUPLICATE KEY UPDATE a += 10"},
      {"DEFINE INDEX ix ON {} FIELDS a", "{ id: 1, a: 1 }", "{ id: 1, a: 2 }", " ON DUPLICATE KEY UPDATE a = 7, b = 1"},
      // Two ids, one unique value: the second row meets the first one's record.
      {kUnique, "{ id: 1, a: 1, b: 1 }", "{ id: 2, a: 1, b: 2 }", ""},
      {kUnique, "{ id: 1, a: 1, b: 1 }", "{ id: 2, a: 1, b: 2 }", " ON DUPLICATE KEY UPDATE b += 10"},
      // A search index written after the unique one holds the first row's record back from the
      // store a while after its unique entry is in.
      {kUniqueThenSearch, kLongBody1, kLongBody2, ""},
      {kUniqueThenSearch, kLongBody1, kLongBody2, " ON DUPLICATE KEY UPDATE b += 10"},
  };
  constexpr int kTables = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} [{}, {}]{}", c.index, std::string(c.first).substr(0, 24), std::string(c.second).substr(0, 24), c.clause));
    Store store;
    const auto insert = [&](const std::string& tb, const char* first, const char* second) {
      return fmt::format("INSERT INTO {} [{}, {}]{}", tb, first, second, c.clause);
    };
    // The outcomes of the two orders one after another, each in a table of its own.
    std::set<std::string> sequential;
    for (const auto& [tb, first, second] :
         {std::tuple{"in_order", c.first, c.second}, std::tuple{"reversed", c.second, c.first}}) {
      if (*c.index) store.run_all(fmt::format(fmt::runtime(c.index), tb));
      sequential.insert(as_table_t(insert_outcome(store, insert(tb, first, second), tb), tb));
    }
    ASSERT_EQ(sequential.size(), 2u) << fmt::format("{}", fmt::join(sequential, " | "));
    for (int n = 0; n < kTables; ++n) {
      const std::string tb = fmt::format("t{}", n);
      if (*c.index) store.run_all(fmt::format(fmt::runtime(c.index), tb));
      const std::string outcome = insert_outcome(store, insert(tb, c.first, c.second) + " PARALLEL", tb);
      EXPECT_TRUE(sequential.contains(as_table_t(outcome, tb)))
          << outcome << "\n  is neither of " << fmt::format("{}", fmt::join(sequential, " | "));
      if (*c.index) {
        const auto ix = index_def(fmt::format(fmt::runtime(c.index), tb));
        EXPECT_EQ(entry_mismatches(store, ix, stored_records(store, tb)), std::vector<std::string>{}) << tb;
      }
    }
  }
}

// ---- random writes ----

// The rounds of the random tests: TOLVANE_PROPERTY_ROUNDS (default 1) multiplies the work and
// TOLVANE_PROPERTY_SEED replaces the first seed (testing/property_tests.md).
int property_rounds() {
  const char* r = std::getenv("TOLVANE_PROPERTY_ROUNDS");
  const int n = r ? std::atoi(r) : 1;
  return n > 0 ? n : 1;
}

std::uint64_t property_seed(std::uint64_t fallback) {
  const char* s = std::getenv("TOLVANE_PROPERTY_SEED");
  return s ? std::strtoull(s, nullptr, 10) : fallback;
}

class RandomWrites {
 public:
  explicit RandomWrites(std::uint64_t seed) : rng_(seed) {}

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  std::string word() {
    static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
    return kWords[pick(5)];
  }
  std::string body() {
    std::string out = word();
    for (int n = pick(3); n > 0; --n) out += " " + word();
    return out;
  }
  std::string tags() {
    static const char* const kTags[] = {"'x'", "'y'", "'zé'", "'Ölé'"};
    std::string out = "[";
    for (int n = pick(4), i = 0; i < n; ++i) out += std::string(i ? ", " : "") + kTags[pick(4)];
    return out + "]";
  }
  std::string pair_p() {
    std::string out = "[";
    for (int n = pick(3), i = 0; i < n; ++i) out += fmt::format("{}{}", i ? ", " : "", pick(3));
    return out + "]";
  }
  // The fields of a record: some left out, so unique entries of absent values are skipped too.
  std::string content(int id) {
    std::string out = fmt::format("{{ id: {}, a: {}, body: '{}', tags: {}, p: {}, q: '{}'", id, pick(4), body(), tags(),
                                  pair_p(), pick(2) ? "m" : "n");
    if (pick(4) != 0) out += fmt::format(", u: {}", pick(8));
    return out + " }";
  }
  std::string set_clause() {
    switch (pick(4)) {
      case 0: return fmt::format("a = {}", pick(4));
      case 1: return fmt::format("u = {}", pick(8));
      case 2: return fmt::format("body = '{}', tags = {}", body(), tags());
      default: return fmt::format("p = {}, q = '{}'", pair_p(), pick(2) ? "m" : "n");
    }
  }
  // Rows whose ids now and then repeat an earlier row's: the rows of one id in one PARALLEL
  // statement meet each other as they would one after another.
  std::string rows(int count) {
    std::vector<int> ids;
    while (static_cast<int>(ids.size()) < count) {
      ids.push_back(!ids.empty() && pick(3) == 0 ? ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))]
                                                 : 1 + pick(24));
    }
    std::string out;
    for (const int id : ids) out += (out.empty() ? "" : ", ") + content(id);
    return out;
  }

  std::string statement() {
    const int id = 1 + pick(24);
    switch (pick(10)) {
      case 0: return fmt::format("CREATE t:{} CONTENT {}", id, content(id));
      case 1: return fmt::format("UPDATE t:{} SET {}", id, set_clause());
      case 2: return fmt::format("UPDATE t:{} CONTENT {}", id, content(id));
      case 3: return fmt::format("UPDATE t:{} MERGE {}", id, content(id));
      case 4: return fmt::format("DELETE t:{}", id);
      case 5: return fmt::format("INSERT INTO t {}", content(id));
      case 6: return fmt::format("INSERT INTO t {} ON DUPLICATE KEY UPDATE {}", content(id), set_clause());
      case 7: {
        const std::string clause = pick(2) ? "" : " ON DUPLICATE KEY UPDATE " + set_clause();
        return fmt::format("INSERT INTO t [{}]{} PARALLEL", rows(2 + pick(6)), clause);
      }
      case 8: return fmt::format("UPDATE t SET {} WHERE a = {} PARALLEL", set_clause(), pick(4));
      default: return fmt::format("DELETE t WHERE a = {} AND u = {} PARALLEL", pick(4), pick(8));
    }
  }

 private:
  std::mt19937_64 rng_;
};

// Words of a body as the analyzer splits them.
std::vector<std::string> words_of(const std::string& body) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t end = std::min(body.find(' ', at), body.size());
    if (end > at) out.push_back(body.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Where the search index and the records' bodies disagree.
std::vector<std::string> search_mismatches(Store& store, const sql::DefineIndexStatement& ix, const sql::Array& records) {
  std::vector<std::string> out;
  std::uint64_t length = 0;
  std::map<std::string, std::set<std::int64_t>> holders;
  for (const sql::Value& rv : records.values) {
    const auto& record = std::get<sql::Object>(rv.variant());
    const auto body = field_of(record, "body");
    const auto* text = std::get_if<sql::Strand>(&body.variant());
    if (text == nullptr) continue;
    const auto words = words_of(text->value);
    length += words.size();
    const auto rid = std::get<sql::Thing>(field_of(record, "id").variant());
    for (const auto& w : words) holders[w].insert(std::get<std::int64_t>(rid.id));
  }
  const auto state = store.search_state(ix);
  if (state.doc_count != records.values.size()) {
    out.push_back(fmt::format("the search index counts {} documents for {} records", state.doc_count,
                              records.values.size()));
  }
  if (state.total_doc_length != length) {
    out.push_back(fmt::format("the search index counts {} words for {}", static_cast<std::uint64_t>(state.total_doc_length),
                              length));
  }
  for (const char* w : {"alpha", "beta", "gamma", "delta", "epsilon"}) {
    std::string want = "[";
    for (const auto n : holders[w]) want += fmt::format("{}t:{}", want.size() > 1 ? ", " : "", n);
    want += "]";
    const std::string got = store.answer(fmt::format("SELECT VALUE id FROM t WHERE body @@ '{}' ORDER BY id", w));
    if (got != want) out.push_back(fmt::format("search for {}: {} instead of {}", w, got, want));
  }
  return out;
}

TEST(IndexWrites, RandomWritesLeaveEntriesThatMatchTheRecords) {
  const std::vector<const char*> indexes = {
      "DEFINE INDEX ia ON t FIELDS a",
      "DEFINE INDEX iu ON t FIELDS u UNIQUE",
      "DEFINE INDEX itags ON t FIELDS tags",
      "DEFINE INDEX ipq ON t FIELDS p, q UNIQUE",
  };
  const char* search = "DEFINE INDEX ibody ON t FIELDS body SEARCH ANALYZER simple BM25";
  const int rounds = property_rounds();
  const std::uint64_t first = property_seed(20261217);
  for (int round = 0; round < 3 * rounds; ++round) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(round);
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it)", seed, seed));
    Store store;
    std::string schema = "DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase;";
    for (const char* ix : indexes) schema += std::string(ix) + ";";
    schema += std::string(search) + ";";
    store.run_all(schema);
    RandomWrites gen(seed);
    std::vector<std::string> history;
    for (int step = 0; step < 60; ++step) {
      history.push_back(gen.statement());
      store.run_all(history.back());  // a refused write (a unique conflict, a missing record) is fine
      if (step % 15 != 14) continue;
      const sql::Array records = stored_records(store, "t");
      std::vector<std::string> bad;
      for (const char* ix : indexes) {
        for (auto& line : entry_mismatches(store, index_def(ix), records)) bad.push_back(std::move(line));
      }
      for (auto& line : search_mismatches(store, index_def(search), records)) bad.push_back(std::move(line));
      if (!bad.empty()) {
        std::string story;
        for (const auto& h : history) story += "\n  " + h + ";";
        ADD_FAILURE() << "after step " << step << ":\n  " << fmt::format("{}", fmt::join(bad, "\n  "))
                      << "\nwrites:" << story;
        return;
      }
    }
  }
}

// A unique index refuses a write exactly where a scan finds another record holding values equal
// by "=", column by column: a regular expression equals the texts, uuids and record ids it
// matches ('abc' = /a.c/), a number the numbers of every kind. (A list is indexed by its elements,
// which "=" does not compare it with, so none is drawn.)
TEST(IndexWrites, AUniqueIndexRefusesWhatAScanFindsEqual) {
  static constexpr const char* kValues[] = {
      "'abc'", "'abd'", "'xyz'", "'ab'", "'1'", "/a.c/", "/^x/", "/b/", "/^ab$/", "/q/", "/1/",
      "u'0190d1b2-8f3a-7c4e-9a1b-2c3d4e5f6a7b'", "/^0190d1b2-/", "cam:north", "cam:1", "/^cam:/", "/north/",
      "1", "1.0", "1dec", "true"};
  static constexpr const char* kFirst[] = {"'k'", "/k/", "'j'", "1"};
  const int rounds = property_rounds();
  const std::uint64_t first = property_seed(20261219);
  for (int round = 0; round < 4 * rounds; ++round) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(round);
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it)", seed, seed));
    std::mt19937_64 rng(seed);
    const auto pick = [&](const auto& pool) { return std::string(pool[rng() % std::size(pool)]); };
    Store store;
    store.run_all("DEFINE INDEX uv ON t FIELDS v UNIQUE; DEFINE INDEX uab ON p FIELDS a, b UNIQUE");
    std::vector<std::string> history;
    std::vector<int> made;  // the records of t
    for (int step = 0; step < 40; ++step) {
      const std::string v = pick(kValues);
      std::string write;
      std::string scan;
      const std::uint64_t road = rng() % 3;
      if (road == 1 && !made.empty()) {
        const int other = made[rng() % made.size()];
        write = fmt::format("UPDATE t:{} SET v = {}", other, v);
        scan = fmt::format("SELECT VALUE id FROM t WITH NOINDEX WHERE v = {} AND id != t:{}", v, other);
      } else if (road < 2) {
        write = fmt::format("CREATE t:{} SET v = {}", step, v);
        scan = fmt::format("SELECT VALUE id FROM t WITH NOINDEX WHERE v = {}", v);
      } else {
        const std::string a = pick(kFirst);
        write = fmt::format("CREATE p:{} SET a = {}, b = {}", step, a, v);
        scan = fmt::format("SELECT VALUE id FROM p WITH NOINDEX WHERE a = {} AND b = {}", a, v);
      }
      const std::string equal = store.answer(scan);
      const std::vector<Result<sql::Value>> written = store.run_all(write);
      history.push_back(write);
      ASSERT_EQ(written.size(), 1u);
      const bool refused = !written.front().has_value();
      if (!refused && write.starts_with("CREATE t:")) made.push_back(step);
      if (refused) {
        EXPECT_NE(written.front().error().to_string().find("already contains"), std::string::npos)
            << written.front().error().to_string();
      }
      EXPECT_EQ(refused, equal != "[]") << write << " beside " << equal << "\nwrites:\n  "
                                        << fmt::format("{}", fmt::join(history, ";\n  "));
    }
  }
}

}  // namespace engine_doc_index_writes_test
}  // namespace tolvane::doc
