/*
 * Drives the processor with one work item at a time against a test transaction and checks which
 * records reach the pipeline, in what order and with which value. Records are written first, then
 * the item is run, and the fixture's pipeline collects what is handed on in `seen`, which a test
 * clears between runs when it counts or compares afresh. The table, range and edge cases go
 * through the paged reads of processor_scans.cpp, while the index cases call the drain loop
 * directly with a fake index. Failures, cancelled contexts, strict mode and the duplicate filter
 * are checked by the same means, mostly by what did or did not arrive before the run ended.
 */
#include "engine/dbs/processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dbs/iterator.h"
#include "engine/dbs/processor_reads.h"
#include "engine/key/graph.h"
#include "engine/key/thing.h"
#include "engine/sql/value/duration.h"
#include "testing/iteration_fixture.h"

namespace tolvane::dbs {
namespace engine_dbs_processor_test {

using sql::Value;
using test::thing;

class ProcessorTest : public test::IterationTest {
 protected:
  // Runs one work item through a sequential processor without a filter.
  Result<void> run(Iterable item, const Context* ctx = nullptr) {
    // The null filter means repeated records are not suppressed, so one run after another over the
    // same record hands it on again. It is also one of the conditions process_table sets for
    // passing over records unread.
    Processor p(iterator_, nullptr);
    return p.process(Frame(ctx ? *ctx : ctx_, opt_, *txn_), stm_, std::move(item));
  }
  std::vector<std::string> things() const { return pipeline_.things(); }

  // Members are initialised in the order of their declaration, so `select_` has to stay above
  // `stm_`, which is built from it.
  sql::SelectStatement select_;
  IterationStatement stm_{select_};
  Iterator iterator_{pipeline_};
};

// Both ends are included: ids("r", 1, 3) gives r:1, r:2, r:3. When `to` is below `from` the list
// is empty, which the zero-record table scan relies on.
std::vector<std::string> ids(const std::string& tb, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(tb + ":" + std::to_string(i));
  return out;
}

// The keys of one table made from a head written once, and each record key, are the thing keys
// of each id, and the refusals are the same: of the table name when the keys are made, of an id
// when its key is.
TEST_F(ProcessorTest, RecordKeysOfOneTableAreTheRecordKeysOfEachId) {
  sql::Array arr;
  arr.values = {Value(sql::Number(1)), Value(sql::Strand{"a"})};
  sql::Object obj;
  obj.entries.emplace("k", Value(sql::Strand{"v"}));
  // The last string is given its length because it holds a zero byte, at which a plain literal
  // would be cut to "a". Empty, negative, generated and nested ids are here so that both the
  // encoded forms and the refusals are compared.
  const std::vector<sql::Id> idents = {sql::Id{std::int64_t{-7}}, sql::Id{std::int64_t{0}}, sql::Id{std::string("cam_north")},
                                       sql::Id{std::string("")},  sql::Id{arr},              sql::Id{obj},
                                       sql::Id{sql::Gen::Ulid},   sql::Id{std::string("a\0b", 3)}};
  // The table names get the same treatment as the ids: a space, an embedded zero byte and an empty
  // name. Whether a combination is accepted is not written down here; the directly built thing key
  // decides it.
  for (const std::string& table : std::vector<std::string>{"person", "a b", std::string("x\0y", 3), ""}) {
    auto keys = RecordKeys::of(opt_, table);
    for (const sql::Id& id : idents) {
      auto expected = key::thing_key_new("test", "test", table, id).encode();
      auto one = record_key(opt_, table, id);
      // A table name refused when the head is made leaves no object to ask for a key, so that one
      // failure stands in as the answer for each id and is compared with what the per-record path
      // says.
      auto got = keys ? keys->key(id) : Result<kvs::Key>(fail(keys.error()));
      ASSERT_EQ(got.has_value(), expected.has_value()) << table;
      ASSERT_EQ(one.has_value(), expected.has_value()) << table;
      if (expected) {
        EXPECT_EQ(*got, *expected) << table;
        EXPECT_EQ(*one, *expected) << table;
      } else {
        EXPECT_EQ(got.error().to_string(), expected.error().to_string()) << table;
        EXPECT_EQ(one.error().to_string(), expected.error().to_string()) << table;
      }
    }
  }
  // Without a selected database.
  const Options no_db = Options().with_ns(std::make_shared<const std::string>("test"));
  auto keys = RecordKeys::of(no_db, "person");
  auto expected = record_key(no_db, "person", idents.front());
  ASSERT_FALSE(keys.has_value());
  ASSERT_FALSE(expected.has_value());
  EXPECT_EQ(keys.error().to_string(), expected.error().to_string());
}

TEST_F(ProcessorTest, TableScansPageThroughEveryRecordInKeyOrder) {
  // The counts lie on either side of 50 and just past 100, so that a record lost or repeated where
  // one page meets the next would show in the list.
  for (int n : {0, 1, 49, 50, 51, 101}) {
    SCOPED_TRACE(n);
    const std::string tb = "t" + std::to_string(n);
    // Written from the highest id down, so the ascending order expected below can only come from
    // the keys and not from the order of writing. The extra table shares this one's name as a
    // prefix (t50 and t50x), which a range end set too far would let in.
    for (int i = n; i >= 1; --i) put_self(thing(tb, i));
    put_self(thing(tb + "x", 1));  // a neighbouring table stays out
    pipeline_.seen.clear();
    ASSERT_TRUE(run(Iterable::Table{tb}).has_value());
    EXPECT_EQ(things(), ids(tb, 1, n));
    for (const auto& r : pipeline_.seen) {
      EXPECT_EQ(r.value.current(), Value(*r.thing));
      // These two fields belong to index hits; a record found by a table scan carries neither.
      EXPECT_FALSE(r.doc_id.has_value());
      EXPECT_FALSE(r.iterator_ref.has_value());
    }
  }
}

TEST_F(ProcessorTest, RecordsByIdAbsentDeferredMergedAndRelated) {
  put(thing("p", 1), Value(sql::Strand{"one"}));
  // The runs append to `seen` in this order, so the indexes checked below are the order of these
  // six calls. Only p:1 is stored; p:2 is asked for to show that an absent record is still handed
  // on.
  ASSERT_TRUE(run(Iterable::Thing{thing("p", 1)}).has_value());
  ASSERT_TRUE(run(Iterable::Thing{thing("p", 2)}).has_value());
  ASSERT_TRUE(run(Iterable::Defer{thing("p", 1)}).has_value());
  ASSERT_TRUE(run(Iterable::Mergeable{thing("p", 1), Value(sql::Strand{"data"})}).has_value());
  ASSERT_TRUE(run(Iterable::Relatable{thing("a", 1), thing("p", 1), thing("b", 2)}).has_value());
  ASSERT_TRUE(run(Iterable::Value{Value(sql::Strand{"plain"})}).has_value());
  const auto& s = pipeline_.seen;
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0].value, RecordValue(Value(sql::Strand{"one"})));
  EXPECT_EQ(s[1].value, RecordValue(Value()));  // absent: NONE
  EXPECT_EQ(s[1].thing, thing("p", 2));
  EXPECT_EQ(s[2].value, RecordValue(Value()));  // deferred: never read
  // The stored value and the given data arrive side by side, not yet combined.
  EXPECT_EQ(s[3].value, RecordValue(RecordValue::Merge{Value(sql::Strand{"one"}), Value(sql::Strand{"data"})}));
  EXPECT_EQ(s[4].value, RecordValue(RecordValue::Relate{thing("a", 1), Value(sql::Strand{"one"}), thing("b", 2)}));
  EXPECT_EQ(s[4].thing, thing("p", 1));
  EXPECT_EQ(s[5].value, RecordValue(Value(sql::Strand{"plain"})));
  EXPECT_FALSE(s[5].thing.has_value());
}

TEST_F(ProcessorTest, RangeBounds) {
  for (int i = 1; i <= 5; ++i) put_self(thing("r", i));
  using B = sql::Bound;
  const auto id = [](std::int64_t i) { return sql::Id{i}; };
  struct Case {
    B beg, end;
    std::vector<std::string> want;
  };
  // Scans take their end as exclusive, so an included end and an excluded beginning both have a
  // zero byte appended to the key, giving the smallest key after it. Excluded 1 to excluded 3 thus
  // starts just past r:1 and stops before r:3, leaving r:2. In the last case begin and end are the
  // same key, and the empty range is a success.
  const std::vector<Case> cases = {
      {B::Included{id(1)}, B::Included{id(3)}, ids("r", 1, 3)},
      {B::Excluded{id(1)}, B::Excluded{id(3)}, ids("r", 2, 2)},
      {B::Unbounded{}, B::Excluded{id(3)}, ids("r", 1, 2)},
      {B::Included{id(4)}, B::Unbounded{}, ids("r", 4, 5)},
      {B::Unbounded{}, B::Unbounded{}, ids("r", 1, 5)},
      {B::Included{id(3)}, B::Excluded{id(3)}, {}},
  };
  for (const auto& c : cases) {
    pipeline_.seen.clear();
    ASSERT_TRUE(run(Iterable::Range{sql::Range{"r", c.beg, c.end}}).has_value());
    EXPECT_EQ(things(), c.want);
  }
}

TEST_F(ProcessorTest, EdgesByDirectionAndTableInKeyOrder) {
  const sql::Thing me = thing("person", 1);
  // The edges are written out of key order, so the expected order has to come from the scan.
  put_edge(me, sql::Dir::Out, thing("likes", "c"));
  put_edge(me, sql::Dir::In, thing("likes", "b"));
  put_edge(me, sql::Dir::In, thing("likes", "a"));
  put_edge(me, sql::Dir::Out, thing("knows", "x"));
  put_edge(thing("person", 2), sql::Dir::In, thing("likes", "z"));  // another record's edge
  put(thing("likes", "a"), Value(sql::Strand{"edge a"}));
  const auto edges = [&](sql::Dir dir, std::vector<std::string> tables) {
    sql::Tables what;
    for (auto& t : tables) what.tables.push_back(sql::Table{t});
    return Iterable::Edges{sql::Edges{dir, me, what}};
  };
  struct Case {
    sql::Dir dir;
    std::vector<std::string> tables;
    std::vector<std::string> want;
  };
  // Without tables one range is read, and its keys sort by direction (In first), then table, then
  // id, so knows:x comes before likes:c. With tables each is scanned in the order listed, In
  // before Out: likes gives a, b, then c, and only then knows gives x. A table listed twice is
  // scanned twice, and with no filter its records come twice.
  const std::vector<Case> cases = {
      {sql::Dir::Both, {}, {"likes:a", "likes:b", "knows:x", "likes:c"}},
      {sql::Dir::In, {}, {"likes:a", "likes:b"}},
      {sql::Dir::Out, {}, {"knows:x", "likes:c"}},
      {sql::Dir::Both, {"likes", "knows"}, {"likes:a", "likes:b", "likes:c", "knows:x"}},
      {sql::Dir::Out, {"likes"}, {"likes:c"}},
      {sql::Dir::Both, {"likes", "likes"}, {"likes:a", "likes:b", "likes:c", "likes:a", "likes:b", "likes:c"}},
  };
  for (const auto& c : cases) {
    pipeline_.seen.clear();
    ASSERT_TRUE(run(edges(c.dir, c.tables)).has_value());
    EXPECT_EQ(things(), c.want);
  }
  // The foreign record is read; one that does not exist comes with NONE.
  pipeline_.seen.clear();
  ASSERT_TRUE(run(edges(sql::Dir::In, {})).has_value());
  ASSERT_EQ(pipeline_.seen.size(), 2u);
  EXPECT_EQ(pipeline_.seen[0].value, RecordValue(Value(sql::Strand{"edge a"})));
  EXPECT_EQ(pipeline_.seen[1].value, RecordValue(Value()));
}

TEST_F(ProcessorTest, BothDirectionRangesPerTableUseTheRawName) {
  const sql::Thing me = thing("person", 1);
  // The second name has a hyphen, so a name quoted or escaped on its way into the key would give
  // other bounds than those expected.
  sql::Edges e{sql::Dir::Both, me, sql::Tables{{sql::Table{"likes"}, sql::Table{"my-table"}}}};
  auto ranges = edge_scan_ranges("n", "d", e).value();
  ASSERT_EQ(ranges.size(), 4u);
  const auto ft = [&](sql::Dir dir, std::string_view t) {
    return kvs::RangeCursor{key::key_graph_ft_prefix("n", "d", "person", me.id, dir, t).value(),
                            key::key_graph_ft_suffix("n", "d", "person", me.id, dir, t).value()};
  };
  EXPECT_EQ(ranges[0], ft(sql::Dir::In, "likes"));
  EXPECT_EQ(ranges[1], ft(sql::Dir::Out, "likes"));
  EXPECT_EQ(ranges[2], ft(sql::Dir::In, "my-table"));
  EXPECT_EQ(ranges[3], ft(sql::Dir::Out, "my-table"));
  // With no tables named, both directions fall into a single range over the record's edges, in
  // place of one range per table and direction.
  e.what.tables.clear();
  EXPECT_EQ(edge_scan_ranges("n", "d", e).value(),
            (std::vector<kvs::RangeCursor>{{key::key_graph_prefix("n", "d", "person", me.id).value(),
                                            key::key_graph_suffix("n", "d", "person", me.id).value()}}));
}

TEST_F(ProcessorTest, UndecodableKeysAndRecordsAreDecodeErrors) {
  // A record whose bytes are not a stored value.
  put_raw(key::thing_key_new("test", "test", "bad", sql::Id{std::int64_t{1}}).encode().value(), {0xFF, 0xFF});
  // The damaged record is reached by two paths, the table scan here and the read by id below, and
  // both have to name it in the failure.
  auto r = run(Iterable::Table{"bad"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), EngineErrorKind::Decode);
  EXPECT_NE(r.error().to_string().find("the stored record bad:1 cannot be read: "), std::string::npos)
      << r.error().to_string();
  r = run(Iterable::Thing{thing("bad", 1)});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), EngineErrorKind::Decode);
  EXPECT_NE(r.error().to_string().find("bad:1"), std::string::npos) << r.error().to_string();

  // A key inside a record's edge range that is not an edge key.
  kvs::Key junk = key::key_graph_prefix("test", "test", "person", sql::Id{std::int64_t{9}}).value();
  // One byte after the edge prefix keeps the key inside the scanned range but is too little to
  // read as a graph key, so the failure comes from the key before any record is looked up.
  junk.push_back(0x01);
  put_raw(junk, {});
  r = run(Iterable::Edges{sql::Edges{sql::Dir::Both, thing("person", 9), {}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), EngineErrorKind::Decode);
  // `seen` was not cleared in this test, so this covers the two failed reads of bad:1 as well.
  EXPECT_TRUE(pipeline_.seen.empty());
}

TEST_F(ProcessorTest, ARecordThatDoesNotDecodeFailsAfterTheRecordsBeforeIt) {
  // Records 1..60 with 55 damaged: the 54 before it are handed on in order, then its failure; a
  // scan that stops before it (the pipeline cancels at the third record) never reports it.
  for (int i = 1; i <= 60; ++i) put_self(thing("mid", i));
  put_raw(key::thing_key_new("test", "test", "mid", sql::Id{std::int64_t{55}}).encode().value(), {0xFF});
  auto r = run(Iterable::Table{"mid"});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().to_string().find("the stored record mid:55 cannot be read: "), std::string::npos)
      << r.error().to_string();
  EXPECT_EQ(things(), ids("mid", 1, 54));

  pipeline_.seen.clear();
  Context parent = Context::new_child(ctx_);
  const Canceller stop = parent.add_cancel();
  // The cancel is attached to the parent while the run gets the child, so the stop has to be seen
  // through the parent link.
  Context child = Context::new_child(parent);
  pipeline_.on_record = [&](const Context&, std::size_t count) {
    // Cancelling during the 53rd record leaves the context done before the turn of the 54th. The
    // damaged 55th never has its turn, so the run ends as a success.
    if (count == 53) stop.cancel();
  };
  EXPECT_TRUE(run(Iterable::Table{"mid"}, &child).has_value());
  EXPECT_EQ(things(), ids("mid", 1, 53));
}

TEST_F(ProcessorTest, StrictModeChecksTheTableFirst) {
  opt_.set_strict(true);
  // A deferred item is included although its record is never read: the table check applies to it
  // too.
  for (auto item : {Iterable(Iterable::Table{"ghost"}), Iterable(Iterable::Thing{thing("ghost", 1)}),
                    Iterable(Iterable::Defer{thing("ghost", 1)})}) {
    auto r = run(item);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), EngineErrorKind::NsNotFound);
  }
  // Edges take no table check; plain values touch nothing.
  EXPECT_TRUE(run(Iterable::Edges{sql::Edges{sql::Dir::Out, thing("ghost", 1), {}}}).has_value());
  EXPECT_TRUE(run(Iterable::Value{Value()}).has_value());
  opt_.set_strict(false);
  EXPECT_TRUE(run(Iterable::Table{"ghost"}).has_value());
  // The edge run found no edges and the table scan no records. Outside strict mode an undefined
  // table is simply an empty one.
  EXPECT_EQ(pipeline_.seen.size(), 1u);  // only the plain value
}

TEST_F(ProcessorTest, ADoneContextStopsQuietly) {
  for (int i = 1; i <= 120; ++i) put_self(thing("big", i));
  Context cancelled = Context::new_child(ctx_);
  cancelled.add_cancel().cancel();
  EXPECT_TRUE(run(Iterable::Table{"big"}, &cancelled).has_value());
  // A plain value reads nothing from the store, yet it too is held back once the context is done.
  EXPECT_TRUE(run(Iterable::Value{Value()}, &cancelled).has_value());
  EXPECT_TRUE(pipeline_.seen.empty());

  Context timed_out = Context::new_child(ctx_);
  // A default duration leaves no time at all, so the context is already past its deadline when the
  // run starts.
  ASSERT_TRUE(timed_out.add_timeout(sql::Duration{}).has_value());
  EXPECT_TRUE(run(Iterable::Table{"big"}, &timed_out).has_value());
  EXPECT_TRUE(pipeline_.seen.empty());

  // Cancelled while the third record is handed on: that record completes, no other follows, and
  // no further page is read.
  Context parent = Context::new_child(ctx_);
  const Canceller stop = parent.add_cancel();
  Context child = Context::new_child(parent);
  pipeline_.on_record = [&](const Context&, std::size_t count) {
    if (count == 3) stop.cancel();
  };
  EXPECT_TRUE(run(Iterable::Table{"big"}, &child).has_value());
  EXPECT_EQ(things(), ids("big", 1, 3));
}

// An index iterator that hands out `total` hits of `table` (numbered from 1) in batches, counting
// its pulls.
class FakeIndex : public IndexIterator {
 public:
  FakeIndex(std::string table, std::int64_t total) : table_(std::move(table)), total_(total) {}
  // The position is kept between calls, and an empty batch is the sign that the hits are used up.
  // The pull that returns nothing is counted as well.
  Result<std::vector<IndexHit>> next_batch(kvs::SharedTransaction&, std::uint32_t limit) override {
    ++pulls;
    std::vector<IndexHit> out;
    while (next_ <= total_ && out.size() < limit) {
      // With the flag set, hits 10, 20, 30 and so on name another table. They still use up a
      // number and a place in the batch, and the document id is the number times 100.
      const std::string tb = next_ % 10 == 0 && foreign_every_tenth ? "other" : table_;
      out.emplace_back(sql::Thing{tb, sql::Id{next_}}, static_cast<std::uint64_t>(next_) * 100);
      ++next_;
    }
    return out;
  }
  int pulls = 0;
  bool foreign_every_tenth = false;

 private:
  std::string table_;
  std::int64_t total_;
  std::int64_t next_ = 1;
};

TEST_F(ProcessorTest, IndexIteratorsArePulledUntilEmpty) {
  struct Case {
    std::int64_t total;
    int pulls;
  };
  // The drain ends on an empty batch, not on a short one: 20 hits take one pull and a second that
  // finds nothing. 120 hits take three pulls with hits and a fourth without, and no hits at all
  // still cost one pull.
  for (const auto& c : {Case{0, 1}, Case{20, 2}, Case{50, 2}, Case{120, 4}}) {
    SCOPED_TRACE(c.total);
    pipeline_.seen.clear();
    // A new index for each case starts numbering and counting from the beginning.
    FakeIndex index("ix", c.total);
    Processor p(iterator_, nullptr);
    ASSERT_TRUE(p.drain_index_iterator(dbs::Frame(ctx_, opt_, *txn_), stm_, "ix", 7, index).has_value());
    EXPECT_EQ(index.pulls, c.pulls);
    EXPECT_EQ(pipeline_.seen.size(), static_cast<std::size_t>(c.total));
  }
  // Only ix:2 gets a stored record, so the hits around it show what an index entry without a
  // record looks like.
  put(thing("ix", 2), Value(sql::Strand{"two"}));
  pipeline_.seen.clear();
  FakeIndex index("ix", 30);
  index.foreign_every_tenth = true;
  Processor p(iterator_, nullptr);
  ASSERT_TRUE(p.drain_index_iterator(dbs::Frame(ctx_, opt_, *txn_), stm_, "ix", 7, index).has_value());
  ASSERT_EQ(pipeline_.seen.size(), 27u);  // ix:10, ix:20 and ix:30 name another table: skipped
  const auto& second = pipeline_.seen[1];
  EXPECT_EQ(second.thing, thing("ix", 2));
  EXPECT_EQ(second.doc_id, 200u);
  // The 7 given to the drain call comes back on the record, tying it to the iterator it came from.
  EXPECT_EQ(second.iterator_ref, 7u);
  EXPECT_EQ(second.value, RecordValue(Value(sql::Strand{"two"})));
  EXPECT_EQ(pipeline_.seen[0].value, RecordValue(Value()));  // an index entry without its record
}

TEST_F(ProcessorTest, ACancelledIndexIterableEndsAtOnce) {
  Context parent = Context::new_child(ctx_);
  const Canceller stop = parent.add_cancel();
  Context child = Context::new_child(parent);
  pipeline_.on_record = [&](const Context&, std::size_t count) {
    if (count == 5) stop.cancel();
  };
  FakeIndex index("ix", 120);
  Processor p(iterator_, nullptr);
  ASSERT_TRUE(p.drain_index_iterator(Frame(child, opt_, *txn_), stm_, "ix", 0, index).has_value());
  EXPECT_EQ(pipeline_.seen.size(), 5u);
  // The one pull had already fetched more than five hits; the rest of that batch is dropped and no
  // second one is asked for.
  EXPECT_EQ(index.pulls, 1);
}

TEST_F(ProcessorTest, IndexItemsNeedTheQueryExecutor) {
  // The other index tests hand the drain loop an iterator of their own. Here the item goes through
  // the normal entry point, where the context offers no executor to supply one.
  auto r = run(Iterable::Index{"ix", 0});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "The query was not executed due to a failed transaction. No QueryExecutor has been found.");
  opt_.set_strict(true);
  r = run(Iterable::Index{"ix", 0});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), EngineErrorKind::NsNotFound);  // the table check comes first
}

TEST_F(ProcessorTest, DuplicateFilter) {
  put_self(thing("d", 1));
  // The processor is given the filter's address, so the filter is declared first and outlives it.
  // One processor serves both passes, as the second has to meet what the first recorded.
  DistinctFilter filter;
  Processor filtered(iterator_, &filter);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(filtered.process(dbs::Frame(ctx_, opt_, *txn_), stm_, Iterable::Thing{thing("d", 1)}).has_value());
    ASSERT_TRUE(filtered.process(dbs::Frame(ctx_, opt_, *txn_), stm_, Iterable::Value{Value(sql::Strand{"v"})}).has_value());
  }
  // The second d:1 is suppressed, while the plain value passes both times: it has no record id to
  // be remembered by, which is also why the filter's size stays at one.
  EXPECT_EQ(things(), (std::vector<std::string>{"d:1", "-", "-"}));
  EXPECT_EQ(filter.size(), 1u);
  // The same record id under another kind of id is another record.
  ASSERT_TRUE(filtered.process(dbs::Frame(ctx_, opt_, *txn_), stm_, Iterable::Thing{thing("d", "1")}).has_value());
  EXPECT_EQ(pipeline_.seen.size(), 4u);

  pipeline_.seen.clear();
  // The same record twice without a filter arrives twice, which shows that the suppression above
  // was the filter's doing.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(run(Iterable::Thing{thing("d", 1)}).has_value());
  EXPECT_EQ(things(), (std::vector<std::string>{"d:1", "d:1"}));
}

}  // namespace engine_dbs_processor_test
}  // namespace tolvane::dbs
