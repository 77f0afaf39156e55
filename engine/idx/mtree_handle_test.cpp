// MTREE indexes kept by the document step: the stored state after each write, vectors shared by
// records, refused values, and the tree emptied by deletes; searched through a read handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/idx/mtree_handle.h"
#include "engine/key/index_key_names.h"
#include "testing/statement_fixture.h"

namespace tolvane::idx {
namespace engine_idx_mtree_handle_test {

class MTreeIndexStep : public test::StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    ASSERT_EQ(answer("DEFINE INDEX ix_vec ON cam FIELDS v MTREE DIMENSION 2 CAPACITY 2"), "NONE");
  }
  std::shared_ptr<const key::IndexKeyNames> names() {
    return std::make_shared<const key::IndexKeyNames>(key::IndexKeyNames{"test", "test", "cam", "ix_vec"});
  }
  std::optional<MState> state() {
    auto stored = raw(key::index_mtree_node_key(*names(), std::nullopt).value());
    if (!stored) return std::nullopt;
    return MState::try_from_val(*stored).value();
  }
  std::vector<std::string> nearest(std::vector<double> q, std::uint64_t k) {
    sql::MTreeParams params;
    params.dimension = 2;
    params.capacity = 2;
    params.doc_ids_order = 100;
    params.distance = sql::Distance::Euclidean{};
    auto g = txn_->lock();
    auto handle = MTreeHandle::open(*ctx_.index_stores(), *g, names(), params, TreeStoreMode::Read);
    EXPECT_TRUE(handle.has_value()) << handle.error().to_string();
    sql::Array literal;
    for (const double x : q) literal.values.emplace_back(sql::Number(x));
    auto ids = handle->knn(*g, std::move(literal), k);
    EXPECT_TRUE(ids.has_value()) << ids.error().to_string();
    std::vector<std::string> out;
    for (const auto id : ids.value_or(std::vector<std::uint64_t>{})) {
      auto key = handle->shared_doc_ids()->get_doc_key(*g, id).value();
      out.push_back(key ? std::to_string(id) : "?");
    }
    return out;
  }
};

TEST_F(MTreeIndexStep, StateFollowsTheWrites) {
  EXPECT_EQ(state(), std::nullopt);
  ASSERT_EQ(answer("CREATE cam:1 SET v = [1, 2]; NONE"), "NONE");
  EXPECT_EQ(state(), (MState{2, 0, 1, 1}));
  // An equal vector joins the object; an unchanged vector writes nothing.
  ASSERT_EQ(answer("CREATE cam:2 SET v = [1, 2]; UPDATE cam:2 SET w = 1; NONE"), "NONE");
  EXPECT_EQ(state(), (MState{2, 0, 1, 2}));
  // Nested arrays flatten into one vector.
  ASSERT_EQ(answer("CREATE cam:3 SET v = [[5], [5]]; CREATE cam:4 SET v = [9, 9]; NONE"), "NONE");
  EXPECT_EQ(nearest({5, 5}, 1), (std::vector<std::string>{"2"}));
  EXPECT_EQ(nearest({0, 0}, 2).size(), 2u);
  EXPECT_EQ(nearest({0, 0}, 10).size(), 4u);
  ASSERT_EQ(answer("DELETE cam; NONE"), "NONE");
  const auto emptied = state();
  ASSERT_TRUE(emptied.has_value());
  EXPECT_EQ(emptied->root, std::nullopt);
  EXPECT_EQ(nearest({0, 0}, 10), std::vector<std::string>{});
}

// A search inside the writing transaction reads nodes nobody has committed yet: they must not
// reach a cache other transactions share.
TEST_F(MTreeIndexStep, SearchesInAWritingTransactionFileNoCache) {
  ASSERT_EQ(answer("CREATE cam:1 SET v = [1, 2]; CREATE cam:2 SET v = [3, 4]; NONE"), "NONE");
  EXPECT_EQ(nearest({1, 2}, 1), (std::vector<std::string>{"0"}));
  EXPECT_EQ(ctx_.index_stores()->len(), 0u);
}

TEST_F(MTreeIndexStep, RefusedValues) {
  const struct {
    std::string set;
    std::string error;
  } cases[] = {
      {"[1, 2, 3]", "Incorrect vector dimension (3). Expected a vector of 2 dimension."},
      {"[[1, 2], [3]]", "Incorrect vector dimension (3). Expected a vector of 2 dimension."},
      {"[1, 'a']", "The value cannot be converted to a vector: a"},
      {"7", "Incorrect vector dimension (1). Expected a vector of 2 dimension."},
  };
  int n = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(answer("CREATE cam:" + std::to_string(++n) + " SET v = " + c.set), c.error) << c.set;
  }
  EXPECT_EQ(state(), std::nullopt);
}

}  // namespace engine_idx_mtree_handle_test
}  // namespace tolvane::idx
