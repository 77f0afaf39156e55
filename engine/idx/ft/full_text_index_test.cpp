// A SEARCH index over a real store: random sequences of indexing, re-indexing and removal checked
// after every step against a plain model of the documents (also across commits, so the structures
// read back from the store), and the edge cases of opening, removal, highlights and statistics;
// the query side: search terms, their documents, the scorer set-up and the hit iterator.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/err/within_memory.h"
#include "engine/idx/ft/bm25_scorer.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/idx/planner/text_match_iterator.h"
#include "engine/idx/rebuild_writers.h"
#include "engine/key/database.h"
#include "engine/key/index.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/kvs/write_watch.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::idx {
namespace engine_idx_ft_full_text_index_test {

using sql::Value;
using test::thing;

class FullTextIndexTest : public test::IterationTest {
 public:
  void SetUp() override {
    IterationTest::SetUp();
    define_analyzer("DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase");
    params_.az = sql::Ident{"simple"};
    params_.sc = sql::Scoring::Bm{1.2f, 0.75f};
    for (std::uint32_t* order : {&params_.doc_ids_order, &params_.doc_lengths_order, &params_.postings_order,
                                 &params_.terms_order})
      *order = 100;
    for (std::uint32_t* cache : {&params_.doc_ids_cache, &params_.doc_lengths_cache, &params_.postings_cache,
                                 &params_.terms_cache})
      *cache = 100;
    names_ = std::make_shared<const key::IndexKeyNames>(key::IndexKeyNames{"test", "test", "post", "body"});
  }

  void define_analyzer(std::string_view text) {
    auto q = syn::parse_query(text);
    ASSERT_TRUE(q.has_value());
    auto az = std::get<sql::DefineAnalyzerStatement>(std::get<sql::DefineStatement>(q->value.statements.at(0)));
    put_raw(key::DatabaseAnalyzer{"test", "test", az.name.value}.encode().value(),
            kvs::definition_to_bytes(az).value());
  }

  // Index `ix` of its own, with or without highlights, its trees of the least order, so that
  // splits and merges happen.
  void use_small_index(std::string ix, bool highlights) {
    params_.hl = highlights;
    names_ = std::make_shared<const key::IndexKeyNames>(key::IndexKeyNames{"test", "test", "post", std::move(ix)});
    for (std::uint32_t* order : {&params_.doc_ids_order, &params_.doc_lengths_order, &params_.postings_order,
                                 &params_.terms_order})
      *order = 2;
  }

  Result<FullTextIndex> open(TreeStoreMode mode) {
    return FullTextIndex::open(*ctx_.index_stores(), *txn_, ctx_.cancellation(), names_, params_, mode);
  }
  // One document step: open for writing, index (or remove when `text` is absent), finish.
  Result<void> step(const sql::Thing& rid, std::optional<std::vector<Value>> content) {
    auto index = TRY(open(TreeStoreMode::Write));
    if (content) {
      TRY(index.index_document(*txn_, ctx_.cancellation(), rid, std::move(*content)));
    } else {
      TRY(index.remove_document(*txn_, ctx_.cancellation(), rid));
    }
    return index.finish(*txn_, ctx_.cancellation());
  }
  Result<void> step_text(const sql::Thing& rid, std::string text) {
    return step(rid, std::vector<Value>{Value(sql::Strand{std::move(text)})});
  }
  void commit_and_reopen() {
    ASSERT_TRUE(txn_->lock()->commit().has_value());
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
  }
  // Every key of the index with its value.
  std::map<kvs::Key, kvs::Val> dump() {
    const auto root = key::IndexRoot{"test", "test", "post", names_->ix}.encode().value();
    kvs::Key end = root;
    end.push_back(0xFF);
    std::map<kvs::Key, kvs::Val> out;
    const auto pairs = txn_->lock()->get_range(root, end).value();
    for (const auto& [k, v] : pairs) out.emplace(k, v);
    // The index state lives beside the index's entries.
    const auto state_key = key::index_full_text_state_key(*names_).value();
    if (auto v = txn_->lock()->get(state_key).value()) out.emplace(state_key, *v);
    return out;
  }
  // How many keys of each structure marker ("!bk", "!bc" …) the index holds.
  std::map<std::string, std::size_t> markers() {
    const auto root = key::IndexRoot{"test", "test", "post", names_->ix}.encode().value();
    std::map<std::string, std::size_t> out;
    for (const auto& [k, v] : dump()) {
      if (k.size() < root.size() + 3 || !std::equal(root.begin(), root.end(), k.begin())) continue;
      ++out[std::string(k.begin() + static_cast<std::ptrdiff_t>(root.size()),
                        k.begin() + static_cast<std::ptrdiff_t>(root.size()) + 3)];
    }
    return out;
  }

  kvs::SharedTransaction& txn() { return *txn_; }

  sql::SearchParams params_;
  std::shared_ptr<const key::IndexKeyNames> names_;
};

// The model: each record's words; what every structure must say follows from it.
using Model = std::map<std::int64_t, std::vector<std::string>>;

void expect_matches(FullTextIndexTest& t, const FullTextIndex& index, const Model& model, bool highlights) {
  const auto counts = t.markers();
  auto guard = t.txn().lock();
  kvs::Transaction& tx = *guard;
  std::uint64_t total = 0;
  std::map<std::string, std::map<DocId, std::uint64_t>> postings;
  std::map<std::string, std::map<DocId, OffsetRecords>> offsets;
  for (const auto& [n, words] : model) {
    const auto doc_key = sql::stored::thing_key_bytes(thing("post", n)).value();
    const auto id = index.doc_ids()->value.get_doc_id(tx, doc_key).value();
    ASSERT_TRUE(id.has_value()) << "post:" << n;
    EXPECT_EQ(index.doc_ids()->value.get_doc_key(tx, *id).value(), doc_key);
    EXPECT_EQ(index.doc_lengths()->value.get_doc_length(tx, *id).value(), words.size());
    total += words.size();
    std::uint32_t at = 0;
    for (const auto& w : words) {
      ++postings[w][*id];
      offsets[w][*id].list.push_back(Offset{0, at, at + static_cast<std::uint32_t>(w.size())});
      at += static_cast<std::uint32_t>(w.size()) + 1;
    }
    std::set<TermId> listed;
    for (const auto& w : words) listed.insert(index.terms()->value.get_term_id(tx, w).value().value());
    const auto stored_list = tx.get(key::index_term_list_key(*t.names_, *id).value()).value();
    ASSERT_TRUE(stored_list.has_value());
    const auto ids = DocIdBitmap::from_stored(*stored_list).value().ids();
    EXPECT_EQ(std::set<TermId>(ids.begin(), ids.end()), listed);
  }
  EXPECT_EQ(index.state().doc_count, model.size());
  EXPECT_TRUE(index.state().total_doc_length == total);
  for (const std::string w : {"ash", "birch", "cedar", "elm", "fir", "oak", "pine", "yew"}) {
    const auto term = index.terms()->value.get_term_id(tx, w).value();
    const auto found = postings.find(w);
    ASSERT_EQ(term.has_value(), found != postings.end()) << w;
    if (!term) continue;
    const auto docs = index.term_docs().get_docs(tx, *term).value();
    ASSERT_TRUE(docs.has_value()) << w;
    std::vector<DocId> expected;
    for (const auto& [doc, freq] : found->second) {
      expected.push_back(doc);
      EXPECT_EQ(index.postings()->value.get_term_frequency(tx, *term, doc).value(), freq) << w;
      const auto stored = index.offsets().get_offsets(tx, doc, *term).value();
      if (highlights) {
        EXPECT_EQ(stored, offsets[w][doc]) << w;
      } else {
        EXPECT_FALSE(stored.has_value());
      }
    }
    EXPECT_EQ(docs->ids(), expected) << w;
  }
  auto count = [&](const char* m) { return counts.contains(m) ? counts.at(m) : 0; };
  EXPECT_EQ(count("!bi"), model.size());
  EXPECT_EQ(count("!bk"), model.size());  // a removed document leaves no term list behind
  EXPECT_EQ(count("!bc"), postings.size());
  EXPECT_EQ(count("!bu"), postings.size());
  EXPECT_EQ(count("!bf"), 0u);  // postings live only as tree keys
}

TEST_F(FullTextIndexTest, RandomWritesAgreeWithTheModel) {
  for (const bool highlights : {false, true}) {
    SCOPED_TRACE(highlights ? "with highlights" : "without highlights");
    use_small_index(highlights ? "body_hl" : "body", highlights);
    const std::vector<std::string> vocab = {"ash", "birch", "cedar", "elm", "fir", "oak", "pine", "yew"};
    std::mt19937 rng(highlights ? 11 : 7);
    Model model;
    for (int round = 0; round < 160; ++round) {
      const std::int64_t n = static_cast<std::int64_t>(rng() % 24);
      if (rng() % 4 == 0) {
        ASSERT_TRUE(step(thing("post", n), std::nullopt).has_value());
        model.erase(n);
      } else {
        std::vector<std::string> words;
        const std::size_t len = rng() % 5;
        for (std::size_t i = 0; i < len; ++i) words.push_back(vocab[rng() % vocab.size()]);
        std::string text;
        for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
        // Mixed case on the way in: the analyzer lower-cases.
        if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        auto r = step_text(thing("post", n), text);
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
        model[n] = words;
      }
      if (round % 20 == 19) commit_and_reopen();
      auto index = open(TreeStoreMode::Read);
      ASSERT_TRUE(index.has_value()) << index.error().to_string();
      expect_matches(*this, *index, model, highlights);
      if (HasFatalFailure() || HasFailure()) return;
    }
  }
}

// Every step that changes a key of the kinds only a full-text index writes under its head (all its
// own, the document ids' included) writes the index state in the same transaction: the commit
// leaves those keys' conflict check to the state's, so no road may change one without the state.
TEST_F(FullTextIndexTest, EveryStepChangingTheIndexWritesItsState) {
  for (const bool highlights : {false, true}) {
    SCOPED_TRACE(highlights ? "with highlights" : "without highlights");
    use_small_index(highlights ? "guard_hl" : "guard", highlights);
    const auto root = key::IndexRoot{"test", "test", "post", names_->ix}.encode().value();
    const auto state_key = key::index_full_text_state_key(*names_).value();
    const auto guarded = [&](const kvs::Key& k) {
      return k.size() > root.size() + 3 && std::equal(root.begin(), root.end(), k.begin()) &&
             k[root.size()] == '!' && k[root.size() + 1] == 'b' &&
             std::string_view("cdikloptu").find(static_cast<char>(k[root.size() + 2])) != std::string_view::npos;
    };
    const std::vector<std::string> vocab = {"ash", "birch", "cedar", "elm", "fir", "oak"};
    std::mt19937 rng(highlights ? 5 : 3);
    std::size_t changing_steps = 0;
    for (int round = 0; round < 120; ++round) {
      const auto before = dump();
      kvs::WriteWatch watch(kvs::Key{0xFF});
      txn_->lock()->watch_writes(watch);
      const std::int64_t n = static_cast<std::int64_t>(rng() % 12);
      Result<void> r;
      if (rng() % 4 == 0) {
        r = step(thing("post", n), std::nullopt);  // also records never indexed, or gone already
      } else {
        std::string text;
        for (std::size_t i = rng() % 4; i > 0; --i) text += vocab[rng() % vocab.size()] + " ";
        r = step_text(thing("post", n), text);
      }
      txn_->lock()->unwatch_writes(watch);
      ASSERT_TRUE(r.has_value()) << r.error().to_string();
      const auto after = dump();
      bool changed = false;
      for (const auto& [k, v] : after) changed |= guarded(k) && (!before.contains(k) || before.at(k) != v);
      for (const auto& [k, v] : before) changed |= guarded(k) && !after.contains(k);
      if (changed) {
        ++changing_steps;
        EXPECT_TRUE(watch.written(state_key)) << "round " << round;
      }
      if (round % 30 == 29) commit_and_reopen();
    }
    EXPECT_GT(changing_steps, 60u);
  }
}

// A record indexed again with the same text writes only the index state: its postings, length,
// term list and term sets stay as stored. Changing one word writes the term list again.
TEST_F(FullTextIndexTest, TheSameTextAgainWritesOnlyTheState) {
  use_small_index("again", false);
  const std::vector<std::string> texts = {"oak pine", "elm birch oak", "fir yew ash", "cedar oak", "pine fir"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(step_text(thing("post", std::int64_t(i)), texts[i]).has_value());
  }
  commit_and_reopen();
  const auto state_key = key::index_full_text_state_key(*names_).value();
  DocId doc = 0;
  {
    auto index = open(TreeStoreMode::Read);
    ASSERT_TRUE(index.has_value());
    doc = index->get_doc_id(*txn_->lock(), thing("post", 1)).value().value();
  }
  const auto term_list = key::index_term_list_key(*names_, doc).value();
  struct Case {
    std::string text;
    bool term_list_written;
  };
  for (const Case& c : {Case{"elm birch oak", false}, Case{"elm birch yew", true}}) {
    SCOPED_TRACE(c.text);
    const auto before = dump();
    kvs::WriteWatch watch(kvs::Key{0xFF});
    txn_->lock()->watch_writes(watch);
    const auto r = step_text(thing("post", 1), c.text);
    txn_->lock()->unwatch_writes(watch);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_TRUE(watch.written(state_key));
    EXPECT_EQ(watch.written(term_list), c.term_list_written);
    if (!c.term_list_written) {
      for (const auto& [k, v] : before) EXPECT_TRUE(k == state_key || !watch.written(k));
      EXPECT_EQ(dump(), before);
    }
    commit_and_reopen();
  }
  auto index = open(TreeStoreMode::Read);
  ASSERT_TRUE(index.has_value());
  Model model;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::istringstream words(i == 1 ? "elm birch yew" : texts[i]);
    for (std::string w; words >> w;) model[std::int64_t(i)].push_back(w);
  }
  expect_matches(*this, *index, model, false);
}

// A step given the record's previous text sets only the postings whose frequency changes, where
// the previous text analyses to what the index stored of the record; else every posting, as
// without it. The waiting list of the postings tree tells which were set.
TEST_F(FullTextIndexTest, APreviousTextLeavesTheUnchangedPostingsUnset) {
  use_small_index("previous", false);
  struct Case {
    std::string indexed;
    std::optional<std::string> previous;
    std::string text;
    std::size_t postings_changed;
  };
  const std::vector<Case> cases = {
      {"ash birch cedar", std::nullopt, "ash birch elm", 4},        // no previous: every posting, and cedar's removal
      {"ash birch cedar", "ash birch cedar", "ash birch elm", 2},   // elm set, cedar removed
      {"ash birch cedar", "ash birch cedar", "ash birch cedar", 0},
      {"ash ash birch", "ash ash birch", "ash birch birch", 2},     // the same terms, other frequencies
      {"ash birch", "ash birch", "birch ash oak", 1},               // order does not count
      {"ash birch cedar", "ash birch", "ash birch elm", 4},         // another length: not what was stored
      {"ash birch cedar", "ash ash birch", "ash birch elm", 4},     // another number of terms
      {"ash birch", "ash elm", "ash elm oak", 4},                   // a shared term the stored list lacks
      {"ash birch", "ash elm", "ash birch", 2},                     // a stored term the previous text lacks
      {"ash birch", "ash birch", "", 2},                            // every term goes
  };
  std::int64_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indexed + " / " + c.previous.value_or("(none)") + " -> " + c.text);
    const sql::Thing rid = thing("post", ++n);
    ASSERT_TRUE(step_text(rid, c.indexed).has_value());
    commit_and_reopen();
    auto index = open(TreeStoreMode::Write);
    ASSERT_TRUE(index.has_value());
    std::optional<std::vector<Value>> previous;
    if (c.previous) previous = std::vector<Value>{Value(sql::Strand{*c.previous})};
    auto r = index->index_document(*txn_, ctx_.cancellation(), rid, {Value(sql::Strand{c.text})}, std::move(previous));
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(index->postings()->value.pending_changes(), c.postings_changed);
    ASSERT_TRUE(index->finish(*txn_, ctx_.cancellation()).has_value());
    commit_and_reopen();
  }
  // Whatever road each step took, the index holds the last texts.
  auto index = open(TreeStoreMode::Read);
  ASSERT_TRUE(index.has_value());
  Model model;
  n = 0;
  for (const Case& c : cases) {
    std::istringstream words(c.text);
    auto& listed = model[++n];
    for (std::string w; words >> w;) listed.push_back(w);
  }
  expect_matches(*this, *index, model, false);
}

// Random rewrites, each given the text the record held before, agree with the model after every
// step, through writers kept across many documents and written out between them.
TEST_F(FullTextIndexTest, RewritesGivenThePreviousTextAgreeWithTheModel) {
  for (const bool highlights : {false, true}) {
    SCOPED_TRACE(highlights ? "with highlights" : "without highlights");
    use_small_index(highlights ? "prev_hl" : "prev", highlights);
    const std::vector<std::string> vocab = {"ash", "birch", "cedar", "elm", "fir", "oak", "pine", "yew"};
    std::mt19937 rng(highlights ? 23 : 19);
    Model model;
    std::map<std::int64_t, std::string> texts;
    for (int round = 0; round < 40; ++round) {
      auto index = open(TreeStoreMode::Write);
      ASSERT_TRUE(index.has_value()) << index.error().to_string();
      for (int doc = 0; doc < 8; ++doc) {
        const std::int64_t n = static_cast<std::int64_t>(rng() % 16);
        std::vector<std::string> words;
        const std::size_t len = rng() % 6;
        for (std::size_t i = 0; i < len; ++i) words.push_back(vocab[rng() % vocab.size()]);
        std::string text;
        for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
        std::optional<std::vector<Value>> previous;
        if (auto held = texts.find(n); held != texts.end()) previous = std::vector<Value>{Value(sql::Strand{held->second})};
        auto r = index->index_document(*txn_, ctx_.cancellation(), thing("post", n), {Value(sql::Strand{text})},
                                       std::move(previous));
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
        model[n] = words;
        texts[n] = text;
        if (rng() % 3 == 0) ASSERT_TRUE(index->write_out(*txn_->lock()).has_value());
      }
      ASSERT_TRUE(index->finish(*txn_, ctx_.cancellation()).has_value());
      if (round % 10 == 9) commit_and_reopen();
      auto read = open(TreeStoreMode::Read);
      ASSERT_TRUE(read.has_value()) << read.error().to_string();
      expect_matches(*this, *read, model, highlights);
      if (HasFatalFailure() || HasFailure()) return;
    }
  }
}

// Two transactions writing one index, each a record of its own: the one committing later is
// refused (on the index state, which both wrote), and the index holds the first one's writes whole.
TEST_F(FullTextIndexTest, TwoWritersOfOneIndexConflict) {
  ASSERT_TRUE(step_text(thing("post", 1), "oak pine").has_value());
  commit_and_reopen();
  auto other = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
  {
    auto index = FullTextIndex::open(*ctx_.index_stores(), *other, ctx_.cancellation(), names_, params_,
                                     TreeStoreMode::Write);
    ASSERT_TRUE(index.has_value());
    ASSERT_TRUE(index->index_document(*other, ctx_.cancellation(), thing("post", 2),
                                      {Value(sql::Strand{"elm birch"})})
                    .has_value());
    ASSERT_TRUE(index->finish(*other, ctx_.cancellation()).has_value());
  }
  ASSERT_TRUE(step_text(thing("post", 3), "fir yew").has_value());
  ASSERT_TRUE(other->lock()->commit().has_value());
  const auto refused = txn_->lock()->commit();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), EngineErrorKind::Tx);
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
  auto index = open(TreeStoreMode::Read);
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->state().doc_count, 2u);
  Model model;
  model[1] = {"oak", "pine"};
  model[2] = {"elm", "birch"};
  expect_matches(*this, *index, model, false);
}

// A removal of the index (its keys and, beside them, its state, as REMOVE INDEX deletes them)
// committed while a writer of it was open refuses that writer's commit: the keys it wrote under
// the index leave no stray trace behind.
TEST_F(FullTextIndexTest, AWriterAndARemovalOfTheIndexConflict) {
  ASSERT_TRUE(step_text(thing("post", 1), "oak pine").has_value());
  commit_and_reopen();
  ASSERT_TRUE(step_text(thing("post", 2), "elm birch").has_value());
  {
    auto other = kvs::Transaction::begin(db_, true).value();
    const auto root = key::IndexRoot{"test", "test", "post", names_->ix}.encode().value();
    ASSERT_TRUE(other.delete_prefix(root, 1000).has_value());
    ASSERT_TRUE(other.del(key::index_full_text_state_key(*names_).value()).has_value());
    ASSERT_TRUE(other.commit().has_value());
  }
  const auto refused = txn_->lock()->commit();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), EngineErrorKind::Tx);
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
  EXPECT_TRUE(dump().empty());
}

TEST_F(FullTextIndexTest, OpeningReadsStateAndParameters) {
  auto fresh = open(TreeStoreMode::Read);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().to_string();
  EXPECT_EQ(fresh->state(), FullTextState{});
  EXPECT_EQ(fresh->bm25(), (Bm25Params{1.2f, 0.75f}));
  EXPECT_FALSE(fresh->highlighting());
  EXPECT_EQ(fresh->doc_ids()->value.btree().state(), (BState{100, std::nullopt, 0, 0}));
  EXPECT_TRUE(dump().empty());  // opening writes nothing

  params_.sc = sql::Scoring::Vs{};
  EXPECT_FALSE(open(TreeStoreMode::Read)->bm25().has_value());

  params_.az = sql::Ident{"gone"};
  auto missing = open(TreeStoreMode::Write);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "The analyzer 'gone' does not exist");

  params_.az = sql::Ident{"simple"};
  params_.terms_order = 1;
  auto low = open(TreeStoreMode::Write);
  ASSERT_FALSE(low.has_value());
  EXPECT_EQ(low.error().to_string(), "Internal database error: Minimum degree should be >= 2");

  put_raw(key::index_full_text_state_key(*names_).value(), {0x02, 0x00, 0x00});
  params_.terms_order = 100;
  auto damaged = open(TreeStoreMode::Read);
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error().to_string(),
            "Versioned error: A deserialization error occured: Unknown 'State' variant 2.");
}

TEST_F(FullTextIndexTest, StoredTreesKeepTheirDegreeAndRaiseTheirGeneration) {
  ASSERT_TRUE(step_text(thing("post", 1), "oak").has_value());
  const auto terms_state = txn_->lock()->get(key::index_btree_node_terms_key(*names_, std::nullopt).value()).value();
  EXPECT_EQ(terms_state, (kvs::Val{0x01, 0x02, 0x64, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01}));
  params_.terms_order = 7;
  ASSERT_TRUE(step_text(thing("post", 2), "pine").has_value());
  auto index = open(TreeStoreMode::Read).value();
  EXPECT_EQ(index.terms()->value.btree().state().minimum_degree, 100u);
  EXPECT_EQ(index.terms()->value.btree().state().generation, 2u);
  EXPECT_EQ(index.doc_lengths()->value.btree().state().generation, 2u);
  // Re-indexing the same text leaves the document ids, the terms, the term-document lists and the
  // counters as they were (length and posting are rewritten with the same values).
  const auto root = key::IndexRoot{"test", "test", "post", names_->ix}.encode().value();
  auto untouched = [&] {
    std::map<kvs::Key, kvs::Val> out;
    for (const auto& [k, v] : dump()) {
      const std::string marker(k.begin() + static_cast<std::ptrdiff_t>(std::min(k.size(), root.size())),
                               k.begin() + static_cast<std::ptrdiff_t>(std::min(k.size(), root.size() + 3)));
      if (marker != "!bl" && marker != "!bp") out.emplace(k, v);
    }
    return out;
  };
  const auto before = untouched();
  ASSERT_TRUE(step_text(thing("post", 2), "pine").has_value());
  EXPECT_EQ(untouched(), before);
}

// A search inside a writing transaction reads trees that transaction changed. Once it is
// cancelled and a later writer commits other changes at the same generations, a reader in a
// fresh transaction must see the committed trees, not nodes read by the cancelled one.
TEST_F(FullTextIndexTest, ACancelledWritersSearchLeavesNothingForLaterReaders) {
  ASSERT_TRUE(step_text(thing("post", 1), "oak").has_value());
  commit_and_reopen();
  ASSERT_TRUE(step_text(thing("post", 2), "pine pine pine").has_value());
  {
    auto index = open(TreeStoreMode::Read);
    ASSERT_TRUE(index.has_value()) << index.error().to_string();
    expect_matches(*this, *index, {{1, {"oak"}}, {2, {"pine", "pine", "pine"}}}, false);
  }
  EXPECT_EQ(ctx_.index_stores()->len(), 0u);
  ASSERT_TRUE(txn_->lock()->cancel().has_value());
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());

  // The same trees, raised to the same generations, with other content: post:3 takes the
  // document id post:2 had.
  ASSERT_TRUE(step_text(thing("post", 3), "elm").has_value());
  ASSERT_TRUE(txn_->lock()->commit().has_value());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first reader" : "second reader, on the filed caches");
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
    auto index = open(TreeStoreMode::Read);
    ASSERT_TRUE(index.has_value()) << index.error().to_string();
    {
      auto& tx = *txn_->lock();
      ASSERT_TRUE(index->terms()->value.get_term_id(tx, "elm").value().has_value());
      EXPECT_FALSE(index->terms()->value.get_term_id(tx, "pine").value().has_value());
    }
    expect_matches(*this, *index, {{1, {"oak"}}, {3, {"elm"}}}, false);
    ASSERT_TRUE(txn_->lock()->cancel().has_value());
  }
  EXPECT_GT(ctx_.index_stores()->len(), 0u);  // read transactions do file their caches
}

// A writer whose postings list goes in under a small budget writes the tree's changed leaves out
// many times on the way, while a read transaction's filed cache holds the tree's committed nodes:
// the index it leaves agrees with the model, a cancel leaves the committed one to later readers,
// and the committed write is what readers see, the first one and the one on the filed caches.
TEST_F(FullTextIndexTest, PostingsWrittenOutMidListAgreeWithTheModel) {
  use_small_index("body_out", false);
  const std::vector<std::string> vocab = {"ash", "birch", "cedar", "elm", "fir", "oak", "pine", "yew"};
  std::mt19937 rng(23);
  const auto words_of = [&](std::size_t count) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) words.push_back(vocab[rng() % vocab.size()]);
    return words;
  };
  const auto text_of = [](const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
  };
  Model committed;
  for (std::int64_t n = 1; n <= 200; ++n) {
    committed[n] = words_of(1 + rng() % 4);
    ASSERT_TRUE(step_text(thing("post", n), text_of(committed[n])).has_value());
  }
  commit_and_reopen();
  const auto read_all = [&](const Model& model) {
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
    auto index = open(TreeStoreMode::Read);
    ASSERT_TRUE(index.has_value()) << index.error().to_string();
    expect_matches(*this, *index, model, false);
    ASSERT_TRUE(txn_->lock()->cancel().has_value());
  };
  read_all(committed);  // files the caches of the committed trees
  if (HasFailure()) return;
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "cancelled");
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
    Model model = committed;
    // One writer for every change: new texts for most records, some removed, new ones after them.
    std::vector<std::pair<std::int64_t, std::optional<std::vector<std::string>>>> changes;
    for (std::int64_t n = 1; n <= 260; ++n) {
      if (n <= 200 && rng() % 5 == 0) {
        changes.emplace_back(n, std::nullopt);
        model.erase(n);
      } else if (n > 200 || rng() % 4 != 0) {
        model[n] = words_of(1 + rng() % 4);
        changes.emplace_back(n, model[n]);
      }
    }
    std::size_t write_outs = 0;
    const Result<void> wrote = err::within_budget(std::uint64_t{256} << 10, [&]() -> Result<void> {
      auto index = TRY(open(TreeStoreMode::Write));
      for (const auto& [n, words] : changes) {
        if (words) {
          TRY(index.index_document(*txn_, ctx_.cancellation(), thing("post", n),
                                   std::vector<Value>{Value(sql::Strand{text_of(*words)})}));
        } else {
          TRY(index.remove_document(*txn_, ctx_.cancellation(), thing("post", n)));
        }
      }
      TRY(index.finish(*txn_, ctx_.cancellation()));
      write_outs = index.postings()->value.store_write_outs();
      return {};
    });
    ASSERT_TRUE(wrote.has_value()) << wrote.error().to_string();
    EXPECT_GT(write_outs, 10u);
    {
      auto index = open(TreeStoreMode::Read);
      ASSERT_TRUE(index.has_value()) << index.error().to_string();
      expect_matches(*this, *index, model, false);
    }
    if (commit) {
      ASSERT_TRUE(txn_->lock()->commit().has_value());
      committed = model;
    } else {
      ASSERT_TRUE(txn_->lock()->cancel().has_value());
    }
    for (int pass = 0; pass < 2 && !HasFailure(); ++pass) read_all(committed);
    if (HasFailure()) return;
  }
}

// A writer written out in the middle of its changes goes on over the tree nodes it kept, as the
// transaction holds them: the same records changed again, removed and indexed anew after each
// write-out (so kept leaves split, merge and lend keys), freed ids handed out again, and a second
// read of the index inside the transaction, leave the index the model describes; a cancel leaves
// the committed one, and readers after the commit see the writes. Every cap, from none kept to
// every node, answers alike; one that keeps nodes keeps within its cap.
TEST_F(FullTextIndexTest, NodesKeptAcrossWriteOutsAgreeWithTheModel) {
  struct Case {
    const char* what;
    std::size_t cap;
  };
  const std::vector<Case> cases = {{"nothing kept", 0}, {"a few nodes kept", 3000}, {"every node kept", 64 << 20}};
  const std::vector<std::string> vocab = {"ash", "birch", "cedar", "elm", "fir", "oak", "pine", "yew"};
  const auto text_of = [](const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_small_index(std::string("body_kept_") + std::to_string(c.cap), false);
    std::mt19937 rng(41);
    const auto words_of = [&](std::size_t count) {
      std::vector<std::string> words;
      for (std::size_t i = 0; i < count; ++i) words.push_back(vocab[rng() % vocab.size()]);
      return words;
    };
    Model committed;
    for (std::int64_t n = 1; n <= 60; ++n) {
      committed[n] = words_of(1 + rng() % 4);
      ASSERT_TRUE(step_text(thing("post", n), text_of(committed[n])).has_value());
    }
    commit_and_reopen();
    const auto read_all = [&](const Model& model) {
      auto index = open(TreeStoreMode::Read);
      ASSERT_TRUE(index.has_value()) << index.error().to_string();
      expect_matches(*this, *index, model, false);
    };
    for (const bool commit : {false, true}) {
      SCOPED_TRACE(commit ? "committed" : "cancelled");
      Model model = committed;
      std::size_t most_kept = 0;
      std::size_t kept_after = 0;
      const Result<void> wrote = [&]() -> Result<void> {
        auto index = TRY(open(TreeStoreMode::Write));
        index.set_keep_cap(c.cap);
        for (int round = 0; round < 6; ++round) {
          // A stretch of the records, each changed, some removed and some back, then written out.
          const std::int64_t from = 1 + (round % 3) * 20;
          for (std::int64_t n = from; n < from + 30; ++n) {
            if (rng() % 5 == 0) {
              TRY(index.remove_document(*txn_, ctx_.cancellation(), thing("post", n)));
              model.erase(n);
            } else {
              model[n] = words_of(1 + rng() % 4);
              TRY(index.index_document(*txn_, ctx_.cancellation(), thing("post", n),
                                       std::vector<Value>{Value(sql::Strand{text_of(model[n])})}));
            }
          }
          TRY(index.write_out(txn_->lock().operator*()));
          most_kept = std::max(most_kept, index.kept_bytes());
          kept_after += index.kept_bytes();
        }
        return index.finish(*txn_, ctx_.cancellation());
      }();
      ASSERT_TRUE(wrote.has_value()) << wrote.error().to_string();
      EXPECT_LE(most_kept, c.cap);
      if (c.cap > 0) EXPECT_GT(kept_after, 0u);
      read_all(model);
      if (HasFailure()) return;
      if (commit) {
        commit_and_reopen();
        committed = model;
      } else {
        ASSERT_TRUE(txn_->lock()->cancel().has_value());
        txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
      }
      read_all(committed);
      if (HasFailure()) return;
    }
  }
}

TEST_F(FullTextIndexTest, RemovingARecordNeverIndexedWritesNothing) {
  ASSERT_TRUE(step_text(thing("post", 1), "oak elm").has_value());
  const auto before = dump();
  ASSERT_TRUE(step(thing("post", 9), std::nullopt).has_value());
  EXPECT_EQ(dump(), before);
}

TEST_F(FullTextIndexTest, FreedDocumentIdsAreReusedSmallestFirst) {
  for (int n = 0; n < 4; ++n) ASSERT_TRUE(step_text(thing("post", n), "oak").has_value());
  ASSERT_TRUE(step(thing("post", 3), std::nullopt).has_value());
  ASSERT_TRUE(step(thing("post", 1), std::nullopt).has_value());
  ASSERT_TRUE(step_text(thing("post", 10), "elm").has_value());
  ASSERT_TRUE(step_text(thing("post", 11), "elm").has_value());
  ASSERT_TRUE(step_text(thing("post", 12), "elm").has_value());
  auto index = open(TreeStoreMode::Read).value();
  auto& tx = *txn_->lock();
  auto id_of = [&](std::int64_t n) {
    return index.doc_ids()->value.get_doc_id(tx, sql::stored::thing_key_bytes(thing("post", n)).value()).value();
  };
  EXPECT_EQ(id_of(10), 1u);
  EXPECT_EQ(id_of(11), 3u);
  EXPECT_EQ(id_of(12), 4u);
  EXPECT_FALSE(index.doc_ids()->value.state().available_ids.has_value());
}

// A pair's frequency lies under the pair's own "!bf" key in the postings tree, as stored indexes
// hold it: the writer builds those keys from a prefix encoded once.
TEST_F(FullTextIndexTest, PostingsLieUnderTheirPairsStorageKeys) {
  ASSERT_TRUE(step(thing("post", 1), std::vector<Value>{Value(sql::Strand{"a b a"})}).has_value());
  auto index = open(TreeStoreMode::Read).value();
  auto& tx = *txn_->lock();
  const auto a = index.terms()->value.get_term_id(tx, "a").value().value();
  const auto b = index.terms()->value.get_term_id(tx, "b").value().value();
  const auto root = index.postings()->value.btree().state().root;
  ASSERT_TRUE(root.has_value());
  const auto leaf = TrieStore::load({key::TreeNodeKind::Postings, names_}, tx, *root).value();
  EXPECT_EQ(leaf.node.keys().len(), 2u);
  EXPECT_EQ(leaf.node.keys().get(key::index_term_doc_frequency_key(*names_, a, 0).value()), 2u);
  EXPECT_EQ(leaf.node.keys().get(key::index_term_doc_frequency_key(*names_, b, 0).value()), 1u);
}

TEST_F(FullTextIndexTest, ContentOfEveryKindAndHighlights) {
  params_.hl = true;
  // A string, an integer, a null (no number taken), a float and an array of one string.
  std::vector<Value> content = {Value(sql::Strand{"a b a"}), Value(sql::Number{std::int64_t{5}}), Value(Value::Null{}),
                                Value(sql::Number{1.5}),
                                Value(sql::Array{{Value(sql::Strand{"b"})}})};
  ASSERT_TRUE(step(thing("post", 1), std::move(content)).has_value());
  auto index = open(TreeStoreMode::Read).value();
  auto& tx = *txn_->lock();
  EXPECT_EQ(index.state(), (FullTextState{6, 1}));
  const auto a = index.terms()->value.get_term_id(tx, "a").value().value();
  const auto b = index.terms()->value.get_term_id(tx, "b").value().value();
  EXPECT_TRUE(index.terms()->value.get_term_id(tx, "5").value().has_value());
  EXPECT_TRUE(index.terms()->value.get_term_id(tx, "1.5f").value().has_value());
  EXPECT_EQ(index.offsets().get_offsets(tx, 0, a).value(), (OffsetRecords{{{0, 0, 1}, {0, 4, 5}}}));
  EXPECT_EQ(index.offsets().get_offsets(tx, 0, b).value(), (OffsetRecords{{{0, 2, 3}, {3, 0, 1}}}));
  EXPECT_EQ(index.postings()->value.get_term_frequency(tx, a, 0).value(), 2u);
}

// A writer holds the offsets it is given until finish: its own reads see them (a removal too), and
// the store gets them only then.
TEST_F(FullTextIndexTest, OffsetsAreHeldUntilFinishAndReadFirst) {
  params_.hl = true;
  ASSERT_TRUE(step_text(thing("post", 1), "oak elm").has_value());
  ASSERT_EQ(markers()["!bo"], 2u);
  TermId oak = 0;
  TermId elm = 0;
  {
    auto reader = open(TreeStoreMode::Read).value();
    auto& tx = *txn_->lock();
    oak = reader.terms()->value.get_term_id(tx, "oak").value().value();
    elm = reader.terms()->value.get_term_id(tx, "elm").value().value();
  }
  const TermId ash = 2;  // the next id of a set that has handed out two
  auto index = open(TreeStoreMode::Write).value();
  ASSERT_TRUE(index.index_document(*txn_, ctx_.cancellation(), thing("post", 2), {Value(sql::Strand{"ash oak"})})
                  .has_value());
  ASSERT_TRUE(index.index_document(*txn_, ctx_.cancellation(), thing("post", 1), {Value(sql::Strand{"ash"})})
                  .has_value());
  {
    auto& tx = *txn_->lock();
    EXPECT_EQ(index.offsets().get_offsets(tx, 1, ash).value(), (OffsetRecords{{{0, 0, 3}}}));
    EXPECT_EQ(index.offsets().get_offsets(tx, 1, oak).value(), (OffsetRecords{{{0, 4, 7}}}));
    EXPECT_EQ(index.offsets().get_offsets(tx, 0, ash).value(), (OffsetRecords{{{0, 0, 3}}}));
    EXPECT_EQ(index.offsets().get_offsets(tx, 0, elm).value(), std::nullopt);  // removed, not yet written
  }
  EXPECT_EQ(markers()["!bo"], 2u);
  ASSERT_TRUE(index.finish(*txn_, ctx_.cancellation()).has_value());
  EXPECT_EQ(markers()["!bo"], 3u);  // post:1 ash; post:2 ash and oak
  auto reader = open(TreeStoreMode::Read).value();
  auto& tx = *txn_->lock();
  EXPECT_EQ(reader.terms()->value.get_term_id(tx, "ash").value(), ash);
  EXPECT_EQ(reader.offsets().get_offsets(tx, 1, oak).value(), (OffsetRecords{{{0, 4, 7}}}));
  EXPECT_EQ(reader.offsets().get_offsets(tx, 0, ash).value(), (OffsetRecords{{{0, 0, 3}}}));
  EXPECT_EQ(reader.offsets().get_offsets(tx, 0, elm).value(), std::nullopt);
}

// Held offsets are filed by (document, term), which must order as their keys do (finish writes
// them in that order): ids across byte boundaries each reach the store under their own key, and a
// held removal is read first and then deleted.
TEST_F(FullTextIndexTest, HeldOffsetsReachTheStoreUnderTheirOwnKeysInKeyOrder) {
  const std::vector<std::pair<DocId, TermId>> ids = {{256, 1}, {1, 256}, {255, 65536}, {1, 2}, {1ull << 40, 0}};
  const auto records = [](std::size_t i) {
    return OffsetRecords{{{0, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)}}};
  };
  std::vector<std::pair<DocId, TermId>> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::vector<kvs::Key> keys;
  for (const auto& [doc, term] : sorted)
    keys.push_back(key::IndexOffset{"test", "test", "post", names_->ix, doc, term}.encode().value());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  {
    Offsets writer(names_);
    for (std::size_t i = 0; i < ids.size(); ++i)
      ASSERT_TRUE(writer.set_offsets(ids[i].first, ids[i].second, records(i)).has_value());
    ASSERT_TRUE(writer.finish(*txn_->lock()).has_value());
  }
  EXPECT_EQ(markers()["!bo"], ids.size());
  {
    auto& tx = *txn_->lock();
    const Offsets reader(names_);
    for (std::size_t i = 0; i < ids.size(); ++i)
      EXPECT_EQ(reader.get_offsets(tx, ids[i].first, ids[i].second).value(), records(i)) << i;
  }
  {
    Offsets writer(names_);
    ASSERT_TRUE(writer.remove_offsets(1, 256).has_value());
    auto& tx = *txn_->lock();
    EXPECT_EQ(writer.get_offsets(tx, 1, 256).value(), std::nullopt);
    EXPECT_EQ(writer.get_offsets(tx, 256, 1).value(), records(0));  // not held: read from the store
    ASSERT_TRUE(writer.finish(tx).has_value());
  }
  EXPECT_EQ(markers()["!bo"], ids.size() - 1);
}

TEST_F(FullTextIndexTest, CharacterPositionsAreNotBytePositions) {
  params_.hl = true;
  ASSERT_TRUE(step_text(thing("post", 1), "\xC3\xA9t\xC3\xA9 x").has_value());
  auto index = open(TreeStoreMode::Read).value();
  auto& tx = *txn_->lock();
  const auto x = index.terms()->value.get_term_id(tx, "x").value().value();
  EXPECT_EQ(index.offsets().get_offsets(tx, 0, x).value(), (OffsetRecords{{{0, 4, 5}}}));
}

TEST_F(FullTextIndexTest, ADamagedTermListFailsTheStepAsIo) {
  ASSERT_TRUE(step_text(thing("post", 1), "oak").has_value());
  put_raw(key::index_term_list_key(*names_, 0).value(), {1, 2, 3});
  for (const bool remove : {false, true}) {
    auto r = remove ? step(thing("post", 1), std::nullopt) : step_text(thing("post", 1), "elm");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<err::Io>());
    EXPECT_EQ(r.error().to_string(), "I/O error: failed to fill whole buffer");
  }
}

TEST_F(FullTextIndexTest, AnAnalyzerWithoutTokenizersStoresLengthZero) {
  define_analyzer("DEFINE ANALYZER bare");
  params_.az = sql::Ident{"bare"};
  ASSERT_TRUE(step_text(thing("post", 1), "oak elm").has_value());
  auto index = open(TreeStoreMode::Read).value();
  EXPECT_EQ(index.state(), (FullTextState{0, 1}));
  EXPECT_EQ(index.doc_lengths()->value.get_doc_length(*txn_->lock(), 0).value(), 0u);
}

TEST_F(FullTextIndexTest, StatisticsOfTheFourTrees) {
  auto empty = open(TreeStoreMode::Read).value().statistics(*txn_, ctx_.cancellation());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, FullTextStatistics{});
  ASSERT_TRUE(step_text(thing("post", 1), "oak elm oak fir").has_value());
  auto stats = open(TreeStoreMode::Read).value().statistics(*txn_, ctx_.cancellation()).value();
  for (const auto* tree : {&stats.doc_ids, &stats.doc_lengths, &stats.postings, &stats.terms}) {
    EXPECT_EQ(tree->max_depth, 1u);
    EXPECT_EQ(tree->nodes_count, 1u);
    EXPECT_GT(tree->total_size, 0u);
  }
  EXPECT_EQ(stats.doc_ids.keys_count, 1u);
  EXPECT_EQ(stats.doc_lengths.keys_count, 1u);
  EXPECT_EQ(stats.postings.keys_count, 3u);
  EXPECT_EQ(stats.terms.keys_count, 3u);
  const auto value = stats.to_value();
  const auto& outer = std::get<sql::Object>(value.variant()).entries;
  std::vector<std::string> keys;
  for (const auto& [k, v] : outer) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"doc_ids", "doc_lengths", "postings", "terms"}));
}

TEST_F(FullTextIndexTest, QueryTermsAndTheirDocuments) {
  ASSERT_TRUE(step_text(thing("post", 1), "oak elm").has_value());
  ASSERT_TRUE(step_text(thing("post", 2), "Oak fir").has_value());
  auto index = open(TreeStoreMode::Read).value();
  const auto id_of = [&](std::string_view w) { return index.terms()->value.get_term_id(*txn_->lock(), w).value(); };
  const auto docs_of = [&](const QueryTerms& terms) { return index.get_terms_docs(*txn_->lock(), terms).value(); };
  // A word written twice keeps two slots; an unknown word an empty one; case follows the filter.
  const QueryTerms terms = index.extract_query_terms(*txn_, ctx_.cancellation(), "OAK ash oak").value();
  EXPECT_EQ(terms, (QueryTerms{id_of("oak"), std::nullopt, id_of("oak")}));
  const TermsDocs docs = docs_of(terms);
  ASSERT_EQ(docs.size(), 3u);
  ASSERT_TRUE(docs[0].has_value());
  EXPECT_EQ(docs[0]->second.ids(), (std::vector<DocId>{0, 1}));
  EXPECT_FALSE(docs[1].has_value());
  EXPECT_EQ(docs[2], docs[0]);
  for (const char* empty : {"", "   "}) {
    EXPECT_TRUE(index.extract_query_terms(*txn_, ctx_.cancellation(), empty).value().empty()) << empty;
  }
  // A known term whose document list is gone holds no document; a damaged list is Io.
  const TermId elm = *id_of("elm");
  const auto list_key = key::index_term_doc_list_key(*names_, elm).value();
  ASSERT_TRUE(txn_->lock()->del(list_key).has_value());
  const TermsDocs gone = docs_of(QueryTerms{elm});
  ASSERT_TRUE(gone.at(0).has_value());
  EXPECT_TRUE(gone[0]->second.is_empty());
  put_raw(list_key, {1, 2, 3});
  const auto damaged = index.get_terms_docs(*txn_->lock(), QueryTerms{elm});
  ASSERT_FALSE(damaged.has_value());
  EXPECT_TRUE(damaged.error().is<err::Io>());
  // Nothing was written.
  const auto before = dump();
  (void)index.extract_query_terms(*txn_, ctx_.cancellation(), "pine cedar oak");
  EXPECT_EQ(dump(), before);
}

TEST_F(FullTextIndexTest, ScorerSetUp) {
  auto empty = open(TreeStoreMode::Read).value();
  const auto none = std::make_shared<const TermsDocs>();
  const auto unscored = bm25_scorer_for(empty, none);
  ASSERT_TRUE(unscored.has_value());
  EXPECT_TRUE(std::isnan(unscored->average_doc_length()));
  EXPECT_EQ(unscored->doc_count(), 0.0F);
  ASSERT_TRUE(step_text(thing("post", 1), "oak elm fir").has_value());
  ASSERT_TRUE(step_text(thing("post", 2), "oak").has_value());
  auto index = open(TreeStoreMode::Read).value();
  const auto scorer = bm25_scorer_for(index, none);
  ASSERT_TRUE(scorer.has_value());
  EXPECT_EQ(scorer->average_doc_length(), 2.0F);
  EXPECT_EQ(scorer->doc_count(), 2.0F);
  EXPECT_EQ(scorer->k1(), 1.2F);
  EXPECT_EQ(scorer->b(), 0.75F);
  // Each slot the document holds adds its term's value: "oak" twice is twice one "oak".
  const TermId oak = *index.terms()->value.get_term_id(*txn_->lock(), "oak").value();
  const TermsDocs docs = index.get_terms_docs(*txn_->lock(), QueryTerms{oak}).value();
  const Bm25Scorer once(index.postings(), std::make_shared<const TermsDocs>(docs), index.doc_lengths(), 1.2F, 0.75F,
                        2.0F, 2.0F);
  const Bm25Scorer twice(index.postings(), std::make_shared<const TermsDocs>(TermsDocs{docs[0], docs[0]}),
                         index.doc_lengths(), 1.2F, 0.75F, 2.0F, 2.0F);
  const float one = once.document_score(*txn_->lock(), 1).value();
  EXPECT_FLOAT_EQ(one, once.score(1.0F, 2.0F, 1.0F));
  EXPECT_FLOAT_EQ(twice.document_score(*txn_->lock(), 1).value(), one + one);
  // A document outside every set scores 0.
  EXPECT_EQ(once.document_score(*txn_->lock(), 7).value(), 0.0F);
  params_.sc = sql::Scoring::Vs{};
  EXPECT_FALSE(bm25_scorer_for(open(TreeStoreMode::Read).value(), none).has_value());
}

TEST_F(FullTextIndexTest, HitsAreTheDocumentsOfEveryTerm) {
  for (std::int64_t n = 1; n <= 4; ++n) ASSERT_TRUE(step_text(thing("post", n), n % 2 == 0 ? "oak elm" : "oak").has_value());
  auto index = open(TreeStoreMode::Read).value();
  const auto entry_for = [&](std::string text) {
    FullTextEntry entry;
    entry.terms = index.extract_query_terms(*txn_, ctx_.cancellation(), std::move(text)).value();
    entry.terms_docs = std::make_shared<const TermsDocs>(index.get_terms_docs(*txn_->lock(), entry.terms).value());
    entry.doc_ids = index.doc_ids();
    return entry;
  };
  const auto drain = [&](const FullTextEntry& entry, std::uint32_t limit) {
    TextMatchIterator it(entry);
    std::vector<std::string> out;
    while (true) {
      const auto batch = it.next_batch(*txn_, limit).value();
      if (batch.empty()) return out;
      EXPECT_LE(batch.size(), limit);
      for (const auto& [rid, doc] : batch) out.push_back(fmt::format("{}:{}", sql::display(rid), doc.value()));
    }
  };
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"oak", {"post:1:0", "post:2:1", "post:3:2", "post:4:3"}},
      {"elm oak", {"post:2:1", "post:4:3"}},
      {"elm ash", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drain(entry_for(c.text), 50), c.expected) << c.text;
    EXPECT_EQ(drain(entry_for(c.text), 1), c.expected) << c.text;
  }
  // A document whose record left the document ids is passed over.
  FullTextEntry stale = entry_for("oak");
  DocIdBitmap with_gone = stale.terms_docs->at(0)->second;
  with_gone.insert(9);
  stale.terms_docs = std::make_shared<const TermsDocs>(TermsDocs{std::pair{stale.terms_docs->at(0)->first, with_gone}});
  TextMatchIterator it(stale);
  EXPECT_EQ(it.next_batch(*txn_, 4).value().size(), 4u);
  EXPECT_TRUE(it.next_batch(*txn_, 4).value().empty());
}

// A writer's term sets are held against the statement's account: a change of a large stored set
// holds its bytes there (they were decoded into memory the account never saw), and what finish
// writes is what the decoded set writes.
TEST_F(FullTextIndexTest, HeldTermSetsCountAgainstTheStatement) {
  DocIdBitmap many;
  for (std::uint64_t id = 0; id < 120'000; id += 2) many.insert(id);
  const std::vector<std::uint8_t> stored = many.to_stored();
  const auto list_key = key::index_term_doc_list_key(*names_, 5).value();
  put_raw(list_key, stored);
  TermDocs docs(names_);
  std::int64_t held = 0;
  {
    auto g = txn_->lock();
    const rt::MemoryAccount account(std::uint64_t{1} << 40);
    ASSERT_TRUE(docs.set_doc(*g, 5, 7).has_value());
    EXPECT_EQ(docs.remove_doc(*g, 5, 0).value(), many.len());
    held = account.held();
  }
  EXPECT_GE(held, static_cast<std::int64_t>(stored.size())) << stored.size();
  ASSERT_TRUE(docs.finish(*txn_->lock()).has_value());
  many.insert(7);
  many.remove(0);
  EXPECT_EQ(txn_->lock()->get(list_key).value(), many.to_stored());
}

// Under a cap, the term sets a writer meets are written out as they pass it, in the middle of a
// document as between two: a document adding itself to 300 stored sets of 2,000 ids each (4 kB)
// holds the cap's worth of them at once and the ones the last write-out kept, not all 300; so
// does a second document taking itself out of them again, each count as the set holds it; and
// what finish leaves is every set as the changes make it.
TEST_F(FullTextIndexTest, TermSetsPastTheirCapAreWrittenOutWithinADocument) {
  constexpr TermId kTerms = 300;
  constexpr std::size_t kCap = 16 << 10;
  std::map<TermId, DocIdBitmap> model;
  std::size_t set_bytes = 0;
  for (TermId term = 0; term < kTerms; ++term) {
    DocIdBitmap& ids = model[term];
    for (std::uint64_t id = 2 * term; id < 2 * term + 4000; id += 2) ids.insert(id);
    const std::vector<std::uint8_t> stored = ids.to_stored();
    set_bytes = std::max(set_bytes, stored.size());
    put_raw(key::index_term_doc_list_key(*names_, term).value(), stored);
  }
  TermDocs docs(names_);
  docs.set_cap(kCap);
  std::int64_t most = 0;
  std::size_t most_met = 0;
  {
    auto g = txn_->lock();
    const rt::MemoryAccount account(std::uint64_t{1} << 40);
    for (TermId term = 0; term < kTerms; ++term) {
      ASSERT_TRUE(docs.set_doc(*g, term, 2 * term + 1).has_value());
      most_met = std::max(most_met, docs.met_bytes());
    }
    for (TermId term = 0; term < kTerms; ++term) {
      ASSERT_EQ(docs.remove_doc(*g, term, 2 * term).value(), 2000u) << term;
      most_met = std::max(most_met, docs.met_bytes());
    }
    most = account.peak();
  }
  // A set edited in place may have taken twice its bytes.
  EXPECT_LE(most_met, kCap + 2 * set_bytes);
  EXPECT_LE(docs.kept_bytes(), kCap);
  EXPECT_LE(most, static_cast<std::int64_t>(2 * kCap + 8 * set_bytes)) << set_bytes;
  ASSERT_TRUE(docs.finish(*txn_->lock()).has_value());
  for (auto& [term, ids] : model) {
    ids.insert(2 * term + 1);
    ids.remove(2 * term);
    EXPECT_EQ(txn_->lock()->get(key::index_term_doc_list_key(*names_, term).value()).value(), ids.to_stored()) << term;
  }
}

// A statement's writer kept across its records, under budgets small and large, with the statement
// holding little else or (ballast) over half its budget: after every record what the writer holds
// stays within what a write-out leaves it (kept nodes and term sets, the postings' waiting list,
// each within its own share) and the share it may grow by past that, plus one record's growth;
// it writes out again and again, its waiting list never past its share, and the index it leaves
// is the model's.
TEST_F(FullTextIndexTest, StatementWritersHoldWithinTheirSharesAndWriteOut) {
  struct Case {
    const char* what;
    std::uint64_t limit;
    bool crowded;
  };
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  const std::vector<Case> cases = {
      {"1 MiB", kMiB, false},
      {"4 MiB", 4 * kMiB, false},
      {"4 MiB, crowded", 4 * kMiB, true},
      {"16 MiB, crowded", 16 * kMiB, true}};
  const std::vector<std::string> vocab = {"ash", "birch", "cedar", "elm", "fir", "oak", "pine", "yew"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_small_index(std::string("body_held_") + std::to_string(c.limit) + (c.crowded ? "_crowded" : ""), false);
    std::mt19937 rng(53);
    Model model;
    std::int64_t most_held = 0;
    std::size_t write_outs = 0;
    std::size_t most_waiting = 0;
    const Result<void> wrote = err::within_budget(c.limit, [&]() -> Result<void> {
      const std::vector<std::uint8_t> ballast(c.crowded ? c.limit / 2 + (16 << 10) : 0, 1);
      RebuildWriters writers;
      const std::string kept_as = RebuildWriters::identity("test", "test", "post", names_->ix);
      std::int64_t last = 0;
      for (std::int64_t n = 1; n <= 3000; ++n) {
        std::vector<std::string>& words = model[n];
        for (std::size_t i = 0, count = 3 + rng() % 6; i < count; ++i) words.push_back(vocab[rng() % vocab.size()]);
        std::string text;
        for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
        RebuildWriters::StepGuard guard(writers);
        FullTextIndex* index = writers.full_text(kept_as);
        if (index == nullptr) index = &writers.keep(*txn_, kept_as, TRY(open(TreeStoreMode::Write)));
        TRY(index->index_document(*txn_, ctx_.cancellation(), thing("post", n),
                                  std::vector<Value>{Value(sql::Strand{std::move(text)})}));
        guard.done();
        TRY(writers.write_out_near_budget(*txn_, ctx_.cancellation()));
        const std::int64_t held = writers.held_bytes();
        if (held < last) ++write_outs;
        last = held;
        most_held = std::max(most_held, held);
        // A write-out moves the writer: asked for again.
        if (const FullTextIndex* kept = writers.full_text(kept_as)) {
          most_waiting = std::max(most_waiting, kept->postings()->value.pending_bytes());
        }
      }
      return writers.finish(*txn_, ctx_.cancellation());
    });
    ASSERT_TRUE(wrote.has_value()) << wrote.error().to_string();
    const std::int64_t share =
        c.crowded ? RebuildWriters::crowded_share_of(c.limit) : RebuildWriters::share_of(c.limit);
    const std::int64_t left = RebuildWriters::keep_share_of(c.limit) + RebuildWriters::term_sets_share_of(c.limit) +
                              RebuildWriters::term_ids_share_of(c.limit) +
                              static_cast<std::int64_t>(Postings::pending_share(c.limit));
    constexpr std::int64_t kOneRecord = 16 << 10;
    EXPECT_LE(most_held, left + share + kOneRecord);
    EXPECT_GE(write_outs, 4u);
    EXPECT_LE(most_waiting, Postings::pending_share(c.limit));
    auto index = open(TreeStoreMode::Read);
    ASSERT_TRUE(index.has_value()) << index.error().to_string();
    expect_matches(*this, *index, model, false);
    if (HasFailure()) return;
  }
}

}  // namespace engine_idx_ft_full_text_index_test
}  // namespace tolvane::idx
