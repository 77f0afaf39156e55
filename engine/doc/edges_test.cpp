// The edges step: the four graph keys of a RELATE edge, their bytes, and the ends they name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/key/decode.h"
#include "engine/key/graph.h"
#include "testing/pipeline_fixture.h"

namespace tolvane::test {
namespace engine_doc_edges_test {

// Runs RELATE statements through the whole pipeline, then reads the graph keys back from the
// transaction they were written in, so the stored keys are checked apart from the statement's
// answer. One helper scans and decodes the key range of a record; the other looks up one exact
// byte string, so it would still notice a layout change that encoder and decoder made together.
// The tests then cover a plain edge, a loop, a repeated RELATE with its DELETE, a DROP table and a
// read-only transaction.
class EdgesStepTest : public PipelineTest {
 protected:
  // The graph keys stored under one record, as "dir table:id" texts in key order.
  std::vector<std::string> edges_of(const sql::Thing& t) {
    auto g = txn_->lock();
    // Neither bound takes a direction, so one scan returns both the In and the Out keys of the
    // record.
    const kvs::Key begin = key::key_graph_prefix("test", "test", t.tb, t.id).value();
    const kvs::Key end = key::key_graph_suffix("test", "test", t.tb, t.id).value();
    std::vector<std::string> out;
    // Key order puts "in" before "out" under one record, because the direction is stored ahead of
    // the other record, as 0 for In and 1 for Out. The expected lists below rely on this.
    const std::vector<kvs::KeyVal> pairs = g->get_range(begin, end).value();
    for (const auto& [k, v] : pairs) {
      const key::KeyGraph decoded = key::decode<key::KeyGraph>(k).value();
      EXPECT_TRUE(v.empty());
      out.push_back(std::string(decoded.eg == sql::Dir::Out ? "out " : "in ") + std::string(decoded.ft) + ":" +
                    sql::display(decoded.fk));
    }
    return out;
  }
  bool stored_key(const std::string& bytes) {
    // Built from the iterators, so the zero bytes inside the key are kept.
    const kvs::Key k(bytes.begin(), bytes.end());
    auto found = txn_->lock()->get(k).value();
    return found.has_value() && found->empty();
  }
};

using Keys = std::vector<std::string>;

TEST_F(EdgesStepTest, RelateWritesFourKeysWithEmptyValues) {
  ASSERT_EQ(last("RELATE person:a->likes:e->person:b"), "[{ id: likes:e, in: person:a, out: person:b }]");
  // The explicit lengths matter: a string made from the bare literal would end at its first zero
  // byte. Here 14 counts both terminators and the last star.
  const std::string table = std::string("/*test\0*test\0*", 14);
  const std::string sid = std::string("\0\0\0\1", 4);  // a text id
  // The bytes of Out equal those of the text id mark above; only their place in the key tells them
  // apart.
  const std::string in = std::string("\0\0\0\0", 4), out = std::string("\0\0\0\1", 4);
  // (person:a, Out, likes:e)  (likes:e, In, person:a)  (likes:e, Out, person:b)  (person:b, In, likes:e)
  EXPECT_TRUE(stored_key(table + std::string("person\0~", 8) + sid + std::string("a\0", 2) + out +
                         std::string("likes\0", 6) + sid + std::string("e\0", 2)));
  EXPECT_TRUE(stored_key(table + std::string("likes\0~", 7) + sid + std::string("e\0", 2) + in +
                         std::string("person\0", 7) + sid + std::string("a\0", 2)));
  EXPECT_TRUE(stored_key(table + std::string("likes\0~", 7) + sid + std::string("e\0", 2) + out +
                         std::string("person\0", 7) + sid + std::string("b\0", 2)));
  EXPECT_TRUE(stored_key(table + std::string("person\0~", 8) + sid + std::string("b\0", 2) + in +
                         std::string("likes\0", 6) + sid + std::string("e\0", 2)));
  EXPECT_EQ(edges_of(thing("person", "a")), (Keys{"out likes:e"}));
  EXPECT_EQ(edges_of(thing("likes", "e")), (Keys{"in person:a", "out person:b"}));
  EXPECT_EQ(edges_of(thing("person", "b")), (Keys{"in likes:e"}));
  EXPECT_EQ(last("SELECT * FROM likes:e"), "[{ id: likes:e, in: person:a, out: person:b }]");
}

TEST_F(EdgesStepTest, AnEdgeFromARecordToItselfHasFourKeys) {
  ASSERT_EQ(last("RELATE person:a->likes:s->person:a"), "[{ id: likes:s, in: person:a, out: person:a }]");
  // The direction keeps the two keys under person:a distinct, so a loop does not collapse into
  // fewer keys.
  EXPECT_EQ(edges_of(thing("person", "a")), (Keys{"in likes:s", "out likes:s"}));
  EXPECT_EQ(edges_of(thing("likes", "s")), (Keys{"in person:a", "out person:a"}));
}

TEST_F(EdgesStepTest, AStoredEdgeKeepsItsEndsAndItsKeys) {
  ASSERT_EQ(last("RELATE person:a->likes:e->person:b SET w = 1"), "[{ id: likes:e, in: person:a, out: person:b, w: 1 }]");
  // The SET still applies, so w becomes 2, while the ends come from the stored record and not from
  // x and y.
  EXPECT_EQ(last("RELATE person:x->likes:e->person:y SET w = 2"), "[{ id: likes:e, in: person:a, out: person:b, w: 2 }]");
  EXPECT_EQ(edges_of(thing("likes", "e")), (Keys{"in person:a", "out person:b"}));
  // No key points at the edge from records it does not join.
  EXPECT_EQ(edges_of(thing("person", "x")), Keys{});
  EXPECT_EQ(edges_of(thing("person", "y")), Keys{});
  // Deleting the edge removes every key it has.
  EXPECT_EQ(last("DELETE likes:e"), "[]");
  // The ends are checked too: clearing only the edge's own range would leave person:a pointing at
  // a removed record.
  EXPECT_EQ(edges_of(thing("person", "a")), Keys{});
  EXPECT_EQ(edges_of(thing("likes", "e")), Keys{});
  EXPECT_EQ(edges_of(thing("person", "b")), Keys{});
}

TEST_F(EdgesStepTest, ADropTableGetsNoKeys) {
  define_table("DEFINE TABLE likes DROP");
  ASSERT_EQ(run("RELATE person:a->likes:e->person:b").size(), 1u);
  EXPECT_EQ(edges_of(thing("person", "a")), Keys{});
  EXPECT_EQ(edges_of(thing("likes", "e")), Keys{});
  EXPECT_EQ(last("SELECT * FROM likes:e"), "[]");
}

TEST_F(EdgesStepTest, AReadOnlyTransactionFailsAtTheFirstKey) {
  define_table("DEFINE TABLE likes");
  ASSERT_TRUE(txn_->lock()->commit().has_value());
  // The commit above lets this new transaction see the table definition; false opens it without
  // write access.
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
  EXPECT_EQ(last("RELATE person:a->likes:e->person:b"), "Couldn't write to a read only transaction");
}

}  // namespace engine_doc_edges_test
}  // namespace tolvane::test
