// The index store registry: sharing caches by tree and generation, replacing them for newer
// generations, private caches for older ones and for write transactions, and dropping entries.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/idx/trees/index_store_registry.h"
#include "engine/key/table.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/stored/definitions.h"
#include "testing/temp_dir.h"

namespace tolvane::idx {
namespace engine_idx_trees_index_store_registry_test {

// The tests look at which cache a request gets and how many are filed, and put no nodes in, so the
// node type needs no behaviour of its own.
struct PlainNode {
  std::vector<std::uint8_t> bytes;
};

// The table is fixed at cam_a, so two results differ just by namespace, database and index name.
// The shared pointer lets one set of names serve the providers of several tree kinds.
std::shared_ptr<const key::IndexKeyNames> names_of(std::string ns, std::string db, std::string ix) {
  return std::make_shared<const key::IndexKeyNames>(key::IndexKeyNames{std::move(ns), std::move(db), "cam_a", std::move(ix)});
}

TEST(IndexStoreRegistry, GenerationTable) {
  struct Case {
    std::string name;
    std::uint64_t filed;      // the generation filed by a first read request
    std::uint64_t asked;      // the second request's generation
    TreeStoreMode mode;       // the second request's transaction kind
    bool shares_filed;        // the second request gets the filed cache
    std::uint64_t filed_after;  // the generation filed after it
  };
  const std::vector<Case> cases = {
      {"equal shares", 3, 3, TreeStoreMode::Read, true, 3},
      {"equal shares with a writer", 3, 3, TreeStoreMode::Write, true, 3},
      {"newer replaces", 3, 4, TreeStoreMode::Read, false, 4},
      {"older is private", 3, 2, TreeStoreMode::Read, false, 3},
      {"a writer's newer generation stays private", 3, 4, TreeStoreMode::Write, false, 3},
      {"a writer's older generation stays private", 3, 2, TreeStoreMode::Write, false, 3},
  };
  const key::TreeNodeProvider keys{key::TreeNodeKind::Postings, names_of("room_north", "cams", "ix_smoke")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new registry for each row, so a cache filed by an earlier row cannot answer this one.
    IndexStoreRegistry registry;
    const auto filed = registry.cache_for<PlainNode>(keys, c.filed, 0, TreeStoreMode::Read);
    const auto got = registry.cache_for<PlainNode>(keys, c.asked, 0, c.mode);
    // Holds for private caches too: the caller gets a cache of the generation it asked for,
    // whether or not that cache is filed.
    EXPECT_EQ(got.generation(), c.asked);
    EXPECT_EQ(got.shares(filed), c.shares_filed);
    // A third request, by a reader, shows what is filed. Had the writer's generation 4 replaced
    // the filed 3, this request for 3 would be the older one and would get a private cache,
    // failing the sharing check below.
    const auto now = registry.cache_for<PlainNode>(keys, c.filed_after, 0, TreeStoreMode::Read);
    EXPECT_EQ(now.generation(), c.filed_after);
    if (c.filed_after == c.filed) {
      EXPECT_TRUE(now.shares(filed));
    }
    // Met by the "newer replaces" row alone: 4 is filed after 4 was asked for, and the second
    // request did not share the filed 3. The cache made for that request must be the filed one.
    if (c.filed_after == c.asked && !c.shares_filed) {
      EXPECT_TRUE(now.shares(got));
    }
    // One tree takes one entry: a newer generation replaces the older one instead of standing
    // beside it, and private caches are not counted.
    EXPECT_EQ(registry.len(), 1u);
  }
}

TEST(IndexStoreRegistry, WriterAloneFilesNothing) {
  IndexStoreRegistry registry;
  const key::TreeNodeProvider keys{key::TreeNodeKind::DocIds, names_of("room_north", "cams", "ix_smoke")};
  // With nothing filed yet, a write request gets a private cache and leaves none behind, so the
  // second writer cannot share it even at the same generation.
  const auto a = registry.cache_for<PlainNode>(keys, 0, 0, TreeStoreMode::Write);
  const auto b = registry.cache_for<PlainNode>(keys, 0, 0, TreeStoreMode::Write);
  EXPECT_FALSE(a.shares(b));
  EXPECT_EQ(registry.len(), 0u);
}

TEST(IndexStoreRegistry, SizeCountsOnlyWhenMade) {
  IndexStoreRegistry registry;
  const key::TreeNodeProvider keys{key::TreeNodeKind::Terms, names_of("room_north", "cams", "ix_smoke")};
  // The third argument is the cache size, and 0 gives an unbounded cache. The second request asks
  // for size 1 at the same generation, finds the filed cache and gets it as it was made. The third
  // asks at generation 1, so a new cache is made and the size 1 takes effect.
  EXPECT_EQ(registry.cache_for<PlainNode>(keys, 0, 0, TreeStoreMode::Read).kind(), TreeCacheKind::Unbounded);
  EXPECT_EQ(registry.cache_for<PlainNode>(keys, 0, 1, TreeStoreMode::Read).kind(), TreeCacheKind::Unbounded);
  EXPECT_EQ(registry.cache_for<PlainNode>(keys, 1, 1, TreeStoreMode::Read).kind(), TreeCacheKind::Bounded);
}

TEST(IndexStoreRegistry, StoresTakeTheTransactionKind) {
  IndexStoreRegistry registry;
  const key::TreeNodeProvider keys{key::TreeNodeKind::Vector, names_of("room_north", "cams", "ix_vec")};
  // The reader comes first because a writer files nothing: in the other order the two stores would
  // hold different caches and the sharing check at the end would fail.
  const auto reader = registry.tree_store<PlainNode>(keys, 0, 4, TreeStoreMode::Read);
  const auto writer = registry.tree_store<PlainNode>(keys, 0, 4, TreeStoreMode::Write);
  EXPECT_EQ(reader.mode(), TreeStoreMode::Read);
  EXPECT_EQ(writer.mode(), TreeStoreMode::Write);
  EXPECT_TRUE(reader.cache().shares(writer.cache()));
}

// Which entries go when an index, a table, a database or a namespace is removed.
TEST(IndexStoreRegistry, DropTable) {
  using K = key::TreeNodeKind;
  // The two cams indexes are removed by index, and the two others carry the same index name in
  // another database and in another namespace, so a drop that compared too little of the names
  // would show in the counts.
  const auto search = names_of("room_north", "cams", "ix_text");
  const auto vector = names_of("room_north", "cams", "ix_vec");
  const auto other_db = names_of("room_north", "other", "ix_text");
  const auto other_ns = names_of("room_south", "cams", "ix_text");
  // Files 14 caches: four full-text trees for each of three indexes make 12, and the vector index
  // adds its two. The kinds match what each index uses, so dropping an index should leave none of
  // its caches.
  auto fill = [&](IndexStoreRegistry& registry) {
    for (const auto& names : {search, other_db, other_ns}) {
      for (const K kind : {K::DocIds, K::DocLengths, K::Postings, K::Terms}) {
        (void)registry.cache_for<PlainNode>({kind, names}, 0, 0, TreeStoreMode::Read);
      }
    }
    for (const K kind : {K::DocIds, K::Vector}) (void)registry.cache_for<PlainNode>({kind, vector}, 0, 0, TreeStoreMode::Read);
  };
  struct Case {
    std::string name;
    std::function<void(IndexStoreRegistry&)> drop;
    std::size_t left;
  };
  const sql::Index search_kind = sql::SearchParams{};
  const sql::Index mtree_kind = sql::MTreeParams{};
  const sql::Index plain_kind = sql::Index::Idx{};
  // From 14, the full-text index takes its 4 and the vector index its 2. The database prefix takes
  // the 4 + 2 caches of room_north/cams and leaves 8. The namespace prefix takes the 4 of
  // room_north/other as well and leaves 4. Both prefixes are spelled out byte by byte and end in
  // the zero that closes the name, so they do not fit a longer name with the same beginning.
  const std::vector<Case> cases = {
      {"full-text index drops four", [&](auto& r) { r.drop_index_stores(search, search_kind); }, 10},
      {"vector index drops two", [&](auto& r) { r.drop_index_stores(vector, mtree_kind); }, 12},
      {"plain index drops none", [&](auto& r) { r.drop_index_stores(search, plain_kind); }, 14},
      {"never filed is skipped", [&](auto& r) { r.drop_index_stores(names_of("n", "d", "ix"), search_kind); }, 14},
      {"database prefix", [&](auto& r) { r.drop_prefix(key::Key{'/', '*', 'r', 'o', 'o', 'm', '_', 'n', 'o', 'r', 't', 'h', 0, '*', 'c', 'a', 'm', 's', 0}); }, 8},
      {"namespace prefix", [&](auto& r) { r.drop_prefix(key::Key{'/', '*', 'r', 'o', 'o', 'm', '_', 'n', 'o', 'r', 't', 'h', 0}); }, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexStoreRegistry registry;
    fill(registry);
    EXPECT_EQ(registry.len(), 14u);
    c.drop(registry);
    EXPECT_EQ(registry.len(), c.left);
  }
}

TEST(IndexStoreRegistry, DroppedCacheStaysWithItsHolders) {
  IndexStoreRegistry registry;
  const key::TreeNodeProvider keys{key::TreeNodeKind::DocIds, names_of("room_north", "cams", "ix_smoke")};
  // Dropping removes the registry's entry, not the cache in a holder's hands: the held one still
  // answers with generation 2. A later request for that same generation finds nothing filed and
  // gets a new cache.
  const auto held = registry.cache_for<PlainNode>(keys, 2, 0, TreeStoreMode::Read);
  registry.drop_cache(keys);
  EXPECT_EQ(registry.len(), 0u);
  EXPECT_EQ(held.generation(), 2u);
  const auto fresh = registry.cache_for<PlainNode>(keys, 2, 0, TreeStoreMode::Read);
  EXPECT_FALSE(fresh.shares(held));
}

// The drops that read definitions: REMOVE INDEX and REMOVE TABLE through the stored
// definitions, REMOVE NAMESPACE and REMOVE DATABASE by the removed names.
class RegistryDropTest : public ::testing::Test {
 protected:
  // Stores four index definitions for room_north/cams, then files five tree kinds for ix_text and
  // ix_vec in two tables of two databases. That is more than the definitions call for: cam_b has
  // no ix_vec definition, the database other has no definitions, and no index uses all five kinds.
  // The counts left after a drop therefore show what the definitions decided.
  void SetUp() override {
    db_ = kvs::rocksdb::Db::open(dir_.sub("db")).value();
    auto tx = kvs::Transaction::begin(db_, true).value();
    define(tx, "cam_a", "ix_text", sql::SearchParams{});
    define(tx, "cam_a", "ix_vec", sql::MTreeParams{});
    define(tx, "cam_a", "ix_plain", sql::Index::Idx{});
    define(tx, "cam_b", "ix_text", sql::SearchParams{});
    // The test reads the definitions in transactions of its own, which see them once this one has
    // committed.
    ASSERT_TRUE(tx.commit().has_value());
    using K = key::TreeNodeKind;
    for (const std::string db : {"cams", "other"}) {
      for (const std::string tb : {"cam_a", "cam_b"}) {
        for (const std::string ix : {"ix_text", "ix_vec"}) {
          sql::DefineIndexStatement def;
          def.name.value = ix;
          def.what.value = tb;
          const auto names = key::index_key_names_new("room_north", db, def);
          for (const K kind : {K::DocIds, K::DocLengths, K::Postings, K::Terms, K::Vector}) {
            (void)registry_.cache_for<PlainNode>({kind, names}, 0, 0, TreeStoreMode::Read);
          }
        }
      }
    }
  }
  // Writes one definition under its key in room_north/cams. The tree kinds dropped later follow
  // from the index kind stored here.
  void define(kvs::Transaction& tx, std::string tb, std::string ix, sql::Index kind) {
    sql::DefineIndexStatement def;
    def.name.value = ix;
    def.what.value = tb;
    def.index = std::move(kind);
    auto k = key::IndexDefinition{"room_north", "cams", tb, ix}.encode().value();
    ASSERT_TRUE(tx.set(k, sql::stored::index_definition_to_bytes(def).value()).has_value());
  }

  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  IndexStoreRegistry registry_;
};

TEST_F(RegistryDropTest, DropsByDefinitionsAndNames) {
  // 2 databases x 2 tables x 2 indexes x 5 trees filed.
  ASSERT_EQ(registry_.len(), 40u);
  auto tx = kvs::Transaction::begin(db_, false).value();
  // The stored definition says full-text, so four of the five caches of ix_text go and its Vector
  // cache stays: 40 to 36.
  ASSERT_TRUE(registry_.drop_named_index_stores(tx, "room_north", "cams", "cam_a", "ix_text").has_value());
  EXPECT_EQ(registry_.len(), 36u);
  auto missing = registry_.drop_named_index_stores(tx, "room_north", "cams", "cam_a", "ix_none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "The index 'ix_none' does not exist");
  EXPECT_EQ(registry_.len(), 36u);
  // Five caches are filed for cam_b's ix_vec, but no definition names it, so they stay and just
  // four go.
  ASSERT_TRUE(registry_.drop_table_stores(tx, "room_north", "cams", "cam_b").has_value());  // one full-text index
  EXPECT_EQ(registry_.len(), 32u);
  ASSERT_TRUE(registry_.drop_table_stores(tx, "room_north", "cams", "cam_c").has_value());  // no indexes
  EXPECT_EQ(registry_.len(), 32u);
  // The full-text caches of ix_text are gone already and are passed over, ix_plain has none, and
  // ix_vec gives up DocIds and Vector: 32 to 30.
  ASSERT_TRUE(registry_.drop_table_stores(tx, "room_north", "cams", "cam_a").has_value());  // the vector index
  EXPECT_EQ(registry_.len(), 30u);
  // Takes the 2 tables x 2 indexes x 5 trees of other, though no definitions are stored there. The
  // 10 left are those of cams that no definition accounted for: 1 and 3 in cam_a, 1 and 5 in
  // cam_b.
  ASSERT_TRUE(registry_.drop_database_stores("room_north", "other").has_value());
  EXPECT_EQ(registry_.len(), 10u);
  ASSERT_TRUE(registry_.drop_namespace_stores("room_north").has_value());
  EXPECT_EQ(registry_.len(), 0u);
  ASSERT_TRUE(tx.cancel().has_value());
  // A failed listing is returned and drops nothing.
  IndexStoreRegistry fresh;
  (void)fresh.cache_for<PlainNode>({key::TreeNodeKind::Vector, names_of("room_north", "cams", "ix_vec")}, 0, 0,
                                       TreeStoreMode::Read);
  auto ended_tx = kvs::Transaction::begin(db_, false).value();
  // The transaction is ended before use, so reading the table's definitions fails. The cache filed
  // above belongs to an index that cam_a does define, and would have been dropped had the listing
  // worked.
  ASSERT_TRUE(ended_tx.cancel().has_value());
  auto ended = fresh.drop_table_stores(ended_tx, "room_north", "cams", "cam_a");
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().kind(), EngineErrorKind::TxFinished);
  EXPECT_EQ(fresh.len(), 1u);
}

}  // namespace engine_idx_trees_index_store_registry_test
}  // namespace tolvane::idx
