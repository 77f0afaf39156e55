/*
 * Runs index iterators against a real transaction and compares, as text, the batches they answer.
 * Index entries are written directly through the same key and value encoders, with no statements
 * involved; a factory then builds an iterator, and repeated next_batch calls carry its position
 * forward until it answers nothing. Most tests go through one fixture that owns a plain and a
 * unique definition, so the same bounds can be tried on both. The longest test replaces fixed
 * answers with a model: it filters the list of values by their own comparison and expects the
 * index to find the same records.
 */
#include "engine/idx/index_iterator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/idx/entry_segments.h"
#include "engine/idx/index_entry.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/compare.h"
#include "testing/index_definition.h"
#include "testing/iteration_fixture.h"

namespace tolvane::idx {
namespace engine_idx_index_iterator_test {

using sql::Value;
using test::thing;

// A default Value is NONE, which is what leaves the side open; the inclusive flag has no key to
// apply to here.
RangeBound open_end() { return RangeBound{Value(), false}; }
RangeBound incl(std::int64_t v) { return RangeBound{Value(sql::Number(v)), true}; }
RangeBound excl(std::int64_t v) { return RangeBound{Value(sql::Number(v)), false}; }
Value num(std::int64_t v) { return Value(sql::Number(v)); }

class IndexIteratorTest : public test::IterationTest {
 protected:
  const sql::DefineIndexStatement plain_ = test::person_index("age", sql::Index::Idx{});
  const sql::DefineIndexStatement uniq_ = test::person_index("code", sql::Index::Uniq{});
  // IndexPlace keeps the definition by reference and the names as views, so it has to point at the
  // fixture's members and at literals, never at temporaries.
  IndexPlace plain_at() const { return IndexPlace{"test", "test", plain_}; }
  IndexPlace uniq_at() const { return IndexPlace{"test", "test", uniq_}; }

  // Files one entry the way a document write would key it. A plain key carries the record id, so
  // several records can share a value; a unique key leaves it out (nullptr), so a second record
  // with the same value would land on the same key.
  void entry(const sql::DefineIndexStatement& ix, std::int64_t v, const sql::Thing& rid) {
    const Value fd[] = {num(v)};
    const bool unique = std::holds_alternative<sql::Index::Uniq>(ix.index);
    put_raw(index_entry_key("test", "test", ix, fd, unique ? nullptr : &rid.id).value(), index_entry_value(rid).value());
  }
  // Plain: person:N holds the value N / 10 (person:10..person:12 hold 1, person:20, 21 hold 2,
  // person:30 holds 3). Unique: code N is held by person:N for N in 1..5.
  void fill() {
    for (int n : {10, 11, 12, 20, 21, 30}) entry(plain_, n / 10, thing("person", n));
    for (int n = 1; n <= 5; ++n) entry(uniq_, n, thing("person", n));
  }
  // Every batch until the first empty one (plus that one's emptiness checked once more).
  std::vector<std::string> drain(Result<IndexIterator> it, std::uint32_t limit) {
    EXPECT_TRUE(it.has_value());
    std::vector<std::string> out;
    // The bound of 100 batches turns an iterator that never runs dry into a failed comparison
    // instead of a hanging test.
    for (int guard = 0; guard < 100; ++guard) {
      auto batch = it->next_batch(*txn_, limit);
      EXPECT_TRUE(batch.has_value()) << batch.error().to_string();
      if (batch->empty()) break;
      std::string b;
      // Ids of one batch are joined by spaces and each batch becomes its own string, so the
      // expected lists check where batches break as well as what they hold.
      for (const auto& [rid, doc] : *batch) b += (b.empty() ? "" : " ") + sql::display(rid);
      out.push_back(b);
    }
    auto again = it->next_batch(*txn_, limit);
    EXPECT_TRUE(again.has_value() && again->empty());
    return out;
  }
};

using Batches = std::vector<std::string>;

TEST_F(IndexIteratorTest, PlainValueAndList) {
  fill();
  // Three entries at limit 2 come as two and then one; the position must survive between the calls
  // for person:12 to follow person:11.
  EXPECT_EQ(drain(IndexIterator::plain_value(plain_at(), num(1)), 2), (Batches{"person:10 person:11", "person:12"}));
  EXPECT_EQ(drain(IndexIterator::plain_value(plain_at(), num(9)), 50), Batches{});
  // Values without entries are passed over; a repeated value yields its records again.
  EXPECT_EQ(drain(IndexIterator::plain_value_list(plain_at(), {num(3), num(9), num(2), num(3)}), 50),
            (Batches{"person:30", "person:20 person:21", "person:30"}));
  EXPECT_EQ(drain(IndexIterator::plain_value_list(plain_at(), {}), 50), Batches{});
}

// One pair of bounds with its answers from both indexes. Each string is a whole batch, so changing
// the limit changes the expected lists even when the records stay the same.
struct IntervalCase {
  RangeBound from, to;
  std::uint32_t limit;
  Batches plain;   // over values 1, 2, 3
  Batches unique;  // over codes 1..5
};

TEST_F(IndexIteratorTest, Intervals) {
  fill();
  // Equal bounds with either end exclusive, and bounds in reverse order, must give no batches and
  // no error. For 1 to 5 inclusive at limit 2, the unique scan reads codes 1, 2 and 3 and answers
  // two; the next scan finds only 3 and 4 below the upper key, so it has run out and adds code 5,
  // giving three ids.
  const std::vector<IntervalCase> cases = {
      {open_end(), open_end(), 50,
       {"person:10 person:11 person:12 person:20 person:21 person:30"},
       {"person:1 person:2 person:3 person:4 person:5"}},
      {incl(2), incl(3), 50, {"person:20 person:21 person:30"}, {"person:2 person:3"}},
      {excl(1), excl(3), 50, {"person:20 person:21"}, {"person:2"}},
      {excl(2), open_end(), 50, {"person:30"}, {"person:3 person:4 person:5"}},
      {open_end(), excl(2), 50, {"person:10 person:11 person:12"}, {"person:1"}},
      {incl(2), incl(2), 50, {"person:20 person:21"}, {"person:2"}},
      {incl(2), excl(2), 50, {}, {}},
      {excl(2), incl(2), 50, {}, {}},
      {incl(3), incl(1), 50, {}, {}},
      // Small batches: the unique scan reads one key more, which starts the next batch; the
      // last batch may add the upper key's own record.
      {incl(1), incl(5), 2, {"person:10 person:11", "person:12 person:20", "person:21 person:30"},
       {"person:1 person:2", "person:3 person:4 person:5"}},
      {excl(1), incl(4), 1, {"person:20", "person:21", "person:30"}, {"person:2", "person:3 person:4"}},
  };
  for (const auto& c : cases) {
    // Labels a failing case with "=" beside each inclusive end: 2 inclusive to 3 exclusive at
    // limit 50 reads "2=..3 / 50".
    const std::string what = sql::display(c.from.value) + (c.from.inclusive ? "=" : "") + ".." +
                             (c.to.inclusive ? "=" : "") + sql::display(c.to.value) + " / " + std::to_string(c.limit);
    EXPECT_EQ(drain(IndexIterator::plain_interval(plain_at(), c.from, c.to), c.limit), c.plain) << what;
    EXPECT_EQ(drain(IndexIterator::unique_interval(uniq_at(), c.from, c.to), c.limit), c.unique) << what;
  }
}

// A batch that comes back short ends the range. A writable transaction may add entries to it
// while its records are processed, so its next batch scans again and finds them; a read-only one
// cannot, and its iterator is used up without another scan.
TEST_F(IndexIteratorTest, ShortBatchEndsTheRangeOnlyWhereNothingCanBeAdded) {
  fill();
  // The entries must be committed before the loop, because each pass begins its own transaction on
  // the database and would not see them otherwise.
  ASSERT_TRUE(txn_->lock()->commit().has_value());
  for (const bool writable : {true, false}) {
    auto txn = kvs::Transaction::enclose(kvs::Transaction::begin(db_, writable).value());
    auto it = IndexIterator::plain_value(plain_at(), num(1));
    ASSERT_TRUE(it.has_value());
    auto first = it->next_batch(*txn, 50);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 3u) << writable;
    // Equal bounds are the used-up state of this kind: an empty half-open range. Only the
    // read-only pass may reach it after three hits at limit 50.
    const auto& state = std::get<IndexIterator::PlainValue>(it->state());
    EXPECT_EQ(state.lower == state.upper, !writable) << writable;
    if (writable) {
      const Value fd[] = {num(1)};
      // Person:13 sorts behind person:12 under the same value, so it falls in the part of the
      // range the iterator has not passed yet.
      const sql::Thing added = thing("person", 13);
      ASSERT_TRUE(txn->lock()->set(index_entry_key("test", "test", plain_, fd, &added.id).value(),
                                   index_entry_value(added).value()).has_value());
    }
    auto next = it->next_batch(*txn, 50);
    ASSERT_TRUE(next.has_value());
    // One hit, not four: the second scan resumes behind the three records already answered.
    ASSERT_EQ(next->size(), writable ? 1u : 0u) << writable;
    if (writable) EXPECT_EQ(sql::display(next->front().first), "person:13");
    // Cancelling drops person:13, so the read-only pass that follows still counts three records in
    // its first batch.
    EXPECT_TRUE(txn->lock()->cancel().has_value());
  }
}

TEST_F(IndexIteratorTest, UniqueValueAnswersOnce) {
  fill();
  EXPECT_EQ(drain(IndexIterator::unique_value(uniq_at(), num(3)), 50), Batches{"person:3"});
  EXPECT_EQ(drain(IndexIterator::unique_value(uniq_at(), num(9)), 50), Batches{});
}

TEST_F(IndexIteratorTest, UniqueValueListKeepsOrderAndCountsOnlyFoundKeys) {
  fill();
  // A missing key takes no place in the batch. At limit 2 the first call answers 4, passes over 9
  // and answers 1; the second call starts at the repeated 1 and ends with 2.
  EXPECT_EQ(drain(IndexIterator::unique_value_list(uniq_at(), {num(4), num(9), num(1), num(1), num(2)}), 2),
            (Batches{"person:4 person:1", "person:1 person:2"}));
  EXPECT_EQ(drain(IndexIterator::unique_value_list(uniq_at(), {}), 50), Batches{});
}

TEST_F(IndexIteratorTest, KeyRangesOfOneValueDifferInTheLastByteOnly) {
  const auto ranges = union_ranges(plain_at(), {num(1), num(1)}).value();
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], ranges[1]);
  // The pair is copied, so the pops below leave the ranges as they were.
  auto [b, e] = ranges[0];
  EXPECT_EQ(b.back(), 0x00);
  EXPECT_EQ(e.back(), 0xFF);
  // With the one differing byte gone, both ends must be the same prefix; that is what keeps the
  // entries of other values out of the range.
  b.pop_back();
  e.pop_back();
  EXPECT_EQ(b, e);
  const auto keys = unique_union_keys(uniq_at(), {num(1), num(1)}).value();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], keys[1]);
}

TEST_F(IndexIteratorTest, UnencodableLookupValueIsAnError) {
  // The explicit length keeps the zero byte inside the string. Without it the literal would end at
  // "a", which is an ordinary value.
  const Value bad(sql::Strand{std::string("a\0b", 3)});
  EXPECT_FALSE(IndexIterator::unique_value(uniq_at(), bad).has_value());
  EXPECT_FALSE(IndexIterator::plain_value(plain_at(), bad).has_value());
  EXPECT_FALSE(IndexIterator::plain_interval(plain_at(), RangeBound{bad, true}, open_end()).has_value());
}

TEST_F(IndexIteratorTest, DamagedEntryIsAnErrorNotACrash) {
  const Value fd[] = {num(1)};
  // The key is well formed and only the stored record id is damaged, so creation succeeds and the
  // error appears when the batch reads the value.
  put_raw(index_entry_key("test", "test", uniq_, fd, nullptr).value(), kvs::Val{0xFF, 0x01});
  auto it = IndexIterator::unique_value(uniq_at(), num(1));
  ASSERT_TRUE(it.has_value());
  EXPECT_FALSE(it->next_batch(*txn_, 50).has_value());
}

// Values whose keys sort apart from their order: every number kind, decimals of several scales
// ("10" sorts before "9" as text), both zeros, datetimes of several fraction lengths and of years
// that carry a sign. Every interval between two of them (or open), and every equality, finds
// exactly the entries that the values' own comparison keeps.
TEST_F(IndexIteratorTest, ValuesWhoseKeysSortApartAreFoundByTheirOrder) {
  // Decimals are parsed from text so that 9 and 9.00 enter with different scales.
  const auto dec = [](const char* text) { return Value(sql::Number(sql::Decimal::from_str(text).value())); };
  const auto flt = [](double d) { return Value(sql::Number(d)); };
  const auto at = [](std::int64_t secs, std::uint32_t nanos) { return Value(sql::Datetime{secs, nanos}); };
  const std::vector<Value> values{
      num(-1), num(0), num(9), num(10), flt(-0.0), flt(0.0), flt(9.0), flt(9.5), flt(1e300), dec("-1.50"),
      dec("0"), dec("9"), dec("9.00"), dec("9.5"), dec("10"), dec("100.25"), Value(sql::Strand{"a"}),
      at(1700000005, 0), at(1700000005, 100000000), at(1700000005, 100001000), at(1700000005, 999999999),
      at(1700000004, 500000000), at(1700000006, 0), at(260000000000, 0), at(-63000000000, 5)};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Value fd[] = {values[i]};
    // The position in the list is the record id, so values that compare equal can still be told
    // apart in the answers.
    const sql::Thing rid = thing("person", static_cast<std::int64_t>(i));
    put_raw(index_entry_key("test", "test", plain_, fd, &rid.id).value(), index_entry_value(rid).value());
  }
  // Flattens the batches into sorted ids, since entries arrive range after range and not in value
  // order. Repeats are kept, so a record answered twice fails the comparison. Limit 7 against 25
  // entries makes wide intervals take several calls.
  const auto found = [&](Result<IndexIterator> it) {
    std::vector<std::string> ids;
    for (const std::string& batch : drain(std::move(it), 7)) {
      for (std::size_t from = 0; from < batch.size();) {
        // The last id has no space after it, so the npos from find is cut to the batch length, and
        // the next start lies past the end.
        const std::size_t end = std::min(batch.find(' ', from), batch.size());
        ids.push_back(batch.substr(from, end - from));
        from = end + 1;
      }
    }
    std::ranges::sort(ids);
    return ids;
  };
  // The model answer: tests each value without the index. Its ids are sorted as text like those of
  // found, which puts person:10 before person:2 on both sides.
  const auto kept = [&](auto meets) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (meets(values[i])) ids.push_back(sql::display(thing("person", static_cast<std::int64_t>(i))));
    }
    std::ranges::sort(ids);
    return ids;
  };
  std::vector<Value> ends = values;
  ends.emplace_back();  // open
  // With the open end there are 26 choices for each side and four inclusive combinations, 2704
  // intervals in all, among them reversed ones and ones whose ends are of different kinds.
  for (const Value& lo : ends) {
    for (const Value& hi : ends) {
      for (const bool lo_in : {false, true}) {
        for (const bool hi_in : {false, true}) {
          const EntryCondition cond{RangeBound{lo, lo_in}, RangeBound{hi, hi_in}};
          EXPECT_EQ(found(IndexIterator::interval(plain_at(), cond.from, cond.to)),
                    kept([&](const Value& v) { return value_meets(v, cond); }))
              << sql::display(lo) << (lo_in ? " <= " : " < ") << "v" << (hi_in ? " <= " : " < ") << sql::display(hi);
        }
      }
    }
  }
  for (const Value& v : values) {
    // Equality is judged by value_eq and not by key bytes, so an entry filed under another key is
    // expected whenever its value compares equal.
    EXPECT_EQ(found(IndexIterator::equal_values(plain_at(), {v})),
              kept([&](const Value& w) { return sql::value_eq(w, v); }))
        << "= " << sql::display(v);
  }
}

TEST(KeyIntervalTest, EachExclusionRejectsOneKeyOnce) {
  KeyInterval r{.lower = {1}, .upper = {9}, .excluded_lower = kvs::Key{1}, .excluded_upper = kvs::Key{9}};
  const kvs::Key one{1}, nine{9}, five{5};
  // The order of these calls matters. A key inside the range leaves both exclusions in place; each
  // bound's key is then refused once, and accepted when asked again because its exclusion has been
  // used up.
  EXPECT_TRUE(r.accept_key(five));
  EXPECT_FALSE(r.accept_key(one));
  EXPECT_TRUE(r.accept_key(one));
  EXPECT_FALSE(r.accept_key(nine));
  EXPECT_TRUE(r.accept_key(nine));
}

}  // namespace engine_idx_index_iterator_test
}  // namespace tolvane::idx
