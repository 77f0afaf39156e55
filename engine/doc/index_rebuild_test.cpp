// An index built by DEFINE INDEX over stored records against the same index made record by
// record (defined first, each record then written by a statement of its own): the same stored
// structures and the same answers, with each tree written once by the rebuild.
//
// The records are drawn from TOLVANE_REBUILD_SEED (random when unset, printed on failure).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/dbs/response.h"
#include "engine/idx/docids/state.h"
#include "engine/idx/trees/bstate.h"
#include "engine/idx/trees/btree_node.h"
#include "engine/idx/trees/mtree_state.h"
#include "engine/key/index.h"
#include "engine/key/index_key_names.h"
#include "engine/key/thing.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/text/display.h"
#include "testing/temp_dir.h"

namespace tolvane::doc {
namespace engine_doc_index_rebuild_test {

constexpr const char* kAnalyzer = "DEFINE ANALYZER simple TOKENIZERS blank,class FILTERS lowercase;";
// Small orders and capacity, so that a few hundred records split every tree many times.
constexpr const char* kIndexes =
    "DEFINE INDEX note_text ON note FIELDS text SEARCH ANALYZER simple BM25 "
    "DOC_IDS_ORDER 3 DOC_LENGTHS_ORDER 3 POSTINGS_ORDER 3 TERMS_ORDER 3 HIGHLIGHTS;"
    "DEFINE INDEX note_point ON note FIELDS point MTREE DIMENSION 3 CAPACITY 3 DOC_IDS_ORDER 3;";

constexpr const char* kWords[] = {"ash",   "birch", "cedar", "elm",    "fir",  "hazel", "larch", "lime",
                                  "maple", "oak",   "pine",  "poplar", "rowan", "spruce", "teak", "yew"};

iam::Session app_main() {
  iam::Session s;
  s.ns = "app";
  s.db = "main";
  return s;
}

class Store {
 public:
  Store(const test::TempDir& dir, const std::string& name)
      : ds_(std::make_shared<dbs::Datastore>(kvs::rocksdb::Db::open(dir.sub(name)).value())) {}

  // Every statement's answer, one line each.
  std::string run(const std::string& text) {
    auto out = ds_->execute(text, app_main(), std::nullopt);
    if (!out) return "failed: " + out.error().to_string();
    std::string shown;
    for (const auto& r : *out) {
      shown += r.result ? sql::display(*r.result) : "error: " + r.result.error().to_string();
      shown += '\n';
    }
    return shown;
  }

  // Every key of index `ix` of `note` with its value, the full-text state included.
  std::map<kvs::Key, kvs::Val> index_keys(const std::string& ix) {
    auto tx = ds_->transaction(false).value();
    std::map<kvs::Key, kvs::Val> out;
    const kvs::Key begin = key::IndexRoot{"app", "main", "note", ix}.encode().value();
    kvs::Key end = begin;
    end.push_back(0xff);
    std::vector<kvs::KeyVal> pairs = tx.get_range(begin, end).value();
    for (auto& [k, v] : pairs) out.emplace(std::move(k), std::move(v));
    const kvs::Key state = key::index_full_text_state_key(names(ix)).value();
    if (auto v = tx.get(state).value()) out.emplace(state, std::move(*v));
    (void)tx.cancel();
    return out;
  }

  // Every record of `tb`, its key and stored bytes.
  std::vector<kvs::KeyVal> records(const std::string& tb) {
    auto tx = ds_->transaction(false).value();
    std::vector<kvs::KeyVal> all =
        tx.get_range(key::key_thing_prefix("app", "main", tb).value(), key::key_thing_suffix("app", "main", tb).value())
            .value();
    (void)tx.cancel();
    return all;
  }

  // Every key and value of the store.
  std::vector<kvs::KeyVal> dump() {
    auto tx = ds_->transaction(false).value();
    const std::vector<std::uint8_t> begin{};
    const std::vector<std::uint8_t> end(8, 0xff);
    std::vector<kvs::KeyVal> all = tx.get_range(begin, end).value();
    (void)tx.cancel();
    return all;
  }

  static key::IndexKeyNames names(const std::string& ix) { return key::IndexKeyNames{"app", "main", "note", ix}; }

 private:
  std::shared_ptr<dbs::Datastore> ds_;
};

// The tree state records of an index, by key, each with its generation read out.
struct TreeStates {
  std::map<kvs::Key, std::uint64_t> generations;
  // The stored value with the generation set to 0.
  std::map<kvs::Key, kvs::Val> without_generation;

  void add_id_state(const std::map<kvs::Key, kvs::Val>& keys, const kvs::Key& k) {
    auto s = idx::docids::State::try_from_val(keys.at(k)).value();
    generations[k] = s.btree.generation;
    s.btree.generation = 0;
    without_generation[k] = s.to_val();
  }
  void add_tree_state(const std::map<kvs::Key, kvs::Val>& keys, const kvs::Key& k) {
    auto s = idx::BState::try_from_val(keys.at(k)).value();
    generations[k] = s.generation;
    s.generation = 0;
    without_generation[k] = s.try_to_val().value();
  }
};

TreeStates text_states(const std::map<kvs::Key, kvs::Val>& keys) {
  const key::IndexKeyNames text = Store::names("note_text");
  TreeStates out;
  out.add_id_state(keys, key::index_btree_node_key(text, std::nullopt).value());
  out.add_id_state(keys, key::index_btree_node_terms_key(text, std::nullopt).value());
  out.add_tree_state(keys, key::index_btree_node_doc_lengths_key(text, std::nullopt).value());
  const kvs::Key postings = key::index_btree_node_postings_key(text, std::nullopt).value();
  if (keys.contains(postings)) out.add_tree_state(keys, postings);
  return out;
}

// The pairs of the full-text postings tree, read out of its nodes, which are taken out of `keys` with
// the tree's state: the tree's shape follows the order a writer's changes went in (sorted across
// every record a writer holds), so it is compared by what it holds.
std::map<idx::KeyBytes, std::uint64_t> take_postings(std::map<kvs::Key, kvs::Val>& keys) {
  const key::IndexKeyNames text = Store::names("note_text");
  const kvs::Key state_key = key::index_btree_node_postings_key(text, std::nullopt).value();
  const idx::BState state = idx::BState::try_from_val(keys.at(state_key)).value();
  keys.erase(state_key);
  std::map<idx::KeyBytes, std::uint64_t> pairs;
  for (idx::NodeId id = 0; id < state.next_node_id; ++id) {
    auto found = keys.find(key::index_btree_node_postings_key(text, id).value());
    if (found == keys.end()) continue;
    const auto node = idx::BTreeNode<idx::TrieKeys>::try_from_val(found->second).value();
    node.keys().for_each([&](idx::KeySpan k, std::uint64_t payload) {
      EXPECT_TRUE(pairs.emplace(idx::KeyBytes(k.begin(), k.end()), payload).second) << "a pair held twice";
      return true;
    });
    keys.erase(found);
  }
  return pairs;
}

// The doc ids and the M-tree's own state.
TreeStates point_states(const std::map<kvs::Key, kvs::Val>& keys) {
  const key::IndexKeyNames point = Store::names("note_point");
  TreeStates out;
  out.add_id_state(keys, key::index_btree_node_key(point, std::nullopt).value());
  const kvs::Key m = key::index_mtree_node_key(point, std::nullopt).value();
  out.generations[m] = idx::MState::try_from_val(keys.at(m)).value().generation;
  return out;
}

// The same records for the same seed: note:1 … note:n in id order, each with a text of one to six
// words and a point.
std::vector<std::string> draw_records(std::uint64_t seed, int n) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> count(1, 6);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> coordinate(-50, 50);
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) {
    std::string text;
    for (int w = count(rng); w > 0; --w) text += std::string(text.empty() ? "" : " ") + kWords[word(rng)];
    out.push_back(fmt::format("CREATE note:{} SET text = '{}', point = [{}, {}, {}] RETURN NONE;", i, text,
                              coordinate(rng), coordinate(rng), coordinate(rng)));
  }
  return out;
}

// What both indexes answer: every word and a few pairs through the full-text index with scores,
// offsets and highlights, and nearest neighbours of a few points.
std::string probe(Store& store) {
  std::string text;
  for (std::size_t w = 0; w < std::size(kWords); ++w) {
    const std::string terms = fmt::format("{} {}", kWords[w], w % 3 == 0 ? kWords[(w + 5) % std::size(kWords)] : "");
    text += fmt::format(
        "SELECT id, math::fixed(search::score(1), 6) AS s, search::offsets(1) AS o, "
        "search::highlight('<', '>', 1) AS h FROM note WHERE text @1@ '{}' ORDER BY id;",
        terms);
  }
  for (int p = -40; p <= 40; p += 20) {
    text += fmt::format("SELECT VALUE id FROM note WHERE point <|4|> [{}, {}, 0] ORDER BY id;", p, -p);
  }
  return store.run(text);
}

std::uint64_t seed_from_env() {
  const char* v = std::getenv("TOLVANE_REBUILD_SEED");
  if (v != nullptr && *v != '\0') return std::strtoull(v, nullptr, 10);
  return std::random_device{}();
}

std::string joined(const std::vector<std::string>& statements) {
  std::string out;
  for (const std::string& s : statements) out += s + "\n";
  return out;
}

class IndexRebuildTest : public ::testing::Test {
 protected:
  // `written` gets the indexes first, then the records one statement each; `rebuilt` the records,
  // then the indexes.
  void fill(int n) {
    ASSERT_EQ(written.run(std::string(kAnalyzer) + kIndexes), "NONE\nNONE\nNONE\n");
    ASSERT_EQ(rebuilt.run(kAnalyzer), "NONE\n");
    const std::string creates = joined(draw_records(seed, n));
    ASSERT_EQ(written.run(creates).find("error"), std::string::npos);
    ASSERT_EQ(rebuilt.run(creates).find("error"), std::string::npos);
  }

  const std::uint64_t seed = seed_from_env();
  test::TempDir dir;
  Store written{dir, "written"};
  Store rebuilt{dir, "rebuilt"};
};

TEST_F(IndexRebuildTest, ARebuiltIndexHoldsAndAnswersWhatRecordByRecordWritesMake) {
  SCOPED_TRACE("TOLVANE_REBUILD_SEED=" + std::to_string(seed));
  fill(300);
  ASSERT_EQ(rebuilt.run(kIndexes), "NONE\nNONE\n");
  const std::string answers = probe(written);
  EXPECT_NE(answers.find("'<"), std::string::npos) << "the probes found nothing: " << answers;
  EXPECT_EQ(probe(rebuilt), answers);

  // The full-text structures alike, key by key: nodes, term sets, lengths, offsets; the trees'
  // states but for their generations; the postings tree by its pairs. (An M-tree's shape follows
  // the order its nodes were cached in, so the vector index is compared by its answers alone.)
  auto text_w = written.index_keys("note_text");
  auto text_r = rebuilt.index_keys("note_text");
  const auto postings_w = take_postings(text_w);
  const auto postings_r = take_postings(text_r);
  EXPECT_FALSE(postings_w.empty());
  EXPECT_EQ(postings_r, postings_w);
  const TreeStates states_w = text_states(text_w);
  const TreeStates states_r = text_states(text_r);
  EXPECT_EQ(states_r.without_generation, states_w.without_generation);
  for (auto* keys : {&text_w, &text_r})
    for (const auto& [k, v] : states_w.without_generation) keys->erase(k);
  EXPECT_EQ(text_r, text_w);
}

// Building an index writes only the index: each record keeps its stored bytes, no change is fed for
// it and no event fires, as none of them changed. An index of records that lack the field, or of
// a table with no records, is built all the same.
TEST_F(IndexRebuildTest, ARebuildLeavesEveryRecordAsItWas) {
  SCOPED_TRACE("TOLVANE_REBUILD_SEED=" + std::to_string(seed));
  ASSERT_EQ(rebuilt.run(std::string(kAnalyzer) +
                        "DEFINE TABLE note CHANGEFEED 1h;"
                        "DEFINE EVENT heard ON note WHEN true THEN (CREATE heard SET of = $value.id, kind = $event);"),
            "NONE\nNONE\nNONE\n");
  std::vector<std::string> creates = draw_records(seed, 40);
  creates.push_back("CREATE note:untitled SET point = [1, 2, 3] RETURN NONE;");
  creates.push_back("CREATE note:kept SET text = 'ash', point = [9, 9, 9] RETURN NONE;");
  ASSERT_EQ(rebuilt.run(joined(creates)).find("error"), std::string::npos);
  const std::vector<kvs::KeyVal> records = rebuilt.records("note");
  ASSERT_EQ(records.size(), creates.size());
  const std::string changes = rebuilt.run("SHOW CHANGES FOR TABLE note SINCE 0;");
  const std::string heard = "SELECT count() AS n, kind FROM heard GROUP BY kind;";
  ASSERT_EQ(rebuilt.run(heard), "[{ kind: 'CREATE', n: 42 }]\n");

  ASSERT_EQ(rebuilt.run(kIndexes), "NONE\nNONE\n");
  EXPECT_EQ(rebuilt.records("note"), records);
  EXPECT_EQ(rebuilt.run("SHOW CHANGES FOR TABLE note SINCE 0;"), changes);
  EXPECT_EQ(rebuilt.run(heard), "[{ kind: 'CREATE', n: 42 }]\n");
  // The index was built all the same.
  EXPECT_EQ(rebuilt.run("SELECT VALUE id FROM note WHERE point <|1|> [1, 2, 3];"), "[note:untitled]\n");
  EXPECT_NE(rebuilt.run("SELECT VALUE id FROM note WHERE text @@ 'ash';").find("note:kept"), std::string::npos);

  // And an index of an empty table.
  ASSERT_EQ(rebuilt.run("DEFINE INDEX bare_text ON bare FIELDS text SEARCH ANALYZER simple BM25;"
                        "SELECT VALUE id FROM bare WHERE text @@ 'ash';"),
            "NONE\n[]\n");
}

// A tree's generation rises once each time its changed nodes are written: written record by record
// it rose with every record, the rebuild wrote each tree once.
TEST_F(IndexRebuildTest, ARebuildWritesEachTreeOnce) {
  SCOPED_TRACE("TOLVANE_REBUILD_SEED=" + std::to_string(seed));
  fill(60);
  ASSERT_EQ(rebuilt.run(kIndexes), "NONE\nNONE\n");
  for (const char* ix : {"note_text", "note_point"}) {
    const auto states = [&](Store& store) {
      auto keys = store.index_keys(ix);
      return std::string_view(ix) == "note_text" ? text_states(keys) : point_states(keys);
    };
    const TreeStates states_w = states(written);
    const TreeStates states_r = states(rebuilt);
    for (const auto& [k, generation] : states_r.generations) {
      EXPECT_EQ(generation, 1u) << fmt::format("{:02x}", fmt::join(k, ""));
      EXPECT_GT(states_w.generations.at(k), 1u) << fmt::format("{:02x}", fmt::join(k, ""));
    }
  }
}

// A block of single statements (BEGIN, a CREATE each, COMMIT) keeps its index writers from
// statement to statement: each tree is written once, at COMMIT, as a rebuild writes it, and the
// index answers as the same records written one transaction each.
TEST_F(IndexRebuildTest, ABlockOfSingleStatementsWritesEachTreeOnce) {
  SCOPED_TRACE("TOLVANE_REBUILD_SEED=" + std::to_string(seed));
  fill(60);
  Store block{dir, "block"};
  ASSERT_EQ(block.run(std::string(kAnalyzer) + kIndexes), "NONE\nNONE\nNONE\n");
  ASSERT_EQ(block.run("BEGIN;\n" + joined(draw_records(seed, 60)) + "COMMIT;").find("error"), std::string::npos);
  for (const char* ix : {"note_text", "note_point"}) {
    const auto states = [&](Store& store) {
      auto keys = store.index_keys(ix);
      return std::string_view(ix) == "note_text" ? text_states(keys) : point_states(keys);
    };
    const TreeStates states_w = states(written);
    const TreeStates states_b = states(block);
    for (const auto& [k, generation] : states_b.generations) {
      EXPECT_EQ(generation, 1u) << fmt::format("{:02x}", fmt::join(k, ""));
      EXPECT_GT(states_w.generations.at(k), 1u) << fmt::format("{:02x}", fmt::join(k, ""));
    }
  }
  EXPECT_EQ(probe(block), probe(written));
}

// A rebuild holds the trees' changed nodes until it writes them: near its budget it writes them out
// and goes on, so an index whose trees take more than the budget is still built.
TEST_F(IndexRebuildTest, ARebuildWhoseTreesPassItsBudgetWritesThemOutAndGoesOn) {
  constexpr int kRecords = 700;
  constexpr int kWordsEach = 4;  // and one word every record holds
  ASSERT_EQ(rebuilt.run(kAnalyzer), "NONE\n");
  std::string creates;
  for (int i = 1; i <= kRecords; ++i) {
    std::string text = "common";
    for (char c = 'a'; c < 'a' + kWordsEach; ++c) text += fmt::format(" w{}{}", i, c);
    creates += fmt::format("CREATE note:{} SET text = '{}' RETURN NONE;\n", i, text);
  }
  ASSERT_EQ(rebuilt.run(creates).find("error"), std::string::npos);
  {
    rt::MemoryAccount account(std::uint64_t{1} << 20);
    ASSERT_EQ(rebuilt.run("DEFINE INDEX note_text ON note FIELDS text SEARCH ANALYZER simple BM25;"), "NONE\n");
  }
  EXPECT_EQ(rebuilt.run("SELECT VALUE id FROM note WHERE text @@ 'w123c';"
                        "SELECT count() AS n FROM note WHERE text @@ 'common' GROUP ALL;"),
            fmt::format("[note:123]\n[{{ n: {} }}]\n", kRecords));
  // Written out more than once.
  const kvs::Key postings = key::index_btree_node_postings_key(Store::names("note_text"), std::nullopt).value();
  const auto state = idx::BState::try_from_val(rebuilt.index_keys("note_text").at(postings)).value();
  EXPECT_GT(state.generation, 1u);
}

// An allocation refused anywhere in a rebuild, while its writers hold the records before it, leaves
// the store as it was; the rebuild that is let through holds what a record-by-record index holds.
TEST_F(IndexRebuildTest, ARebuildRefusedAtAnyAllocationWritesNothing) {
  SCOPED_TRACE("TOLVANE_REBUILD_SEED=" + std::to_string(seed));
  fill(20);
  const std::string text_index = kIndexes;
  for (const std::string& statement :
       {text_index.substr(0, text_index.find(';') + 1), text_index.substr(text_index.find(';') + 1)}) {
    const std::vector<kvs::KeyVal> before = rebuilt.dump();
    std::uint64_t refusals = 0;
    for (std::uint64_t n = 1;; n += 1 + n / 8) {
      std::string answer;
      bool refused = false;
      {
        rt::MemoryAccount account(std::uint64_t{1} << 40);
        account.refuse_nth(n);
        answer = rebuilt.run(statement);
        refused = account.refused_nth();
      }
      // Let through: nothing was refused, or the refusal fell on a request that has a fallback (a
      // nothrow one, as a stable sort's scratch buffer is), so the statement completed; what it built
      // is checked below.
      if (!refused || answer == "NONE\n") {
        ASSERT_EQ(answer, "NONE\n") << statement;
        break;
      }
      ++refusals;
      ASSERT_EQ(rebuilt.dump(), before) << statement << " refused at allocation " << n << ": " << answer;
    }
    EXPECT_GT(refusals, 20u) << statement;
  }
  EXPECT_EQ(probe(rebuilt), probe(written));
}

}  // namespace engine_doc_index_rebuild_test
}  // namespace tolvane::doc
