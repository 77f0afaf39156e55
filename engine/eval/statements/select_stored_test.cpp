// A whole-table SELECT in the stored form: the records' bytes where the statement's answer for a
// plain record is the record itself, each decoding to exactly what the ordinary SELECT answers
// where it is plain within the stored form's levels (what a reader checks as it reads it); the
// ordinary road wherever a clause, a permission or the table could make the answer differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/eval/statements/select_stored.h"
#include "engine/err/within_memory.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/record_batch.h"
#include "engine/sql/stored/record_pages.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/text/display.h"
#include "testing/pipeline_fixture.h"
#include "testing/stored_batch.h"

namespace tolvane::test {
namespace engine_eval_statements_select_stored_test {

class SelectStoredTest : public PipelineTest {
 protected:
  // The stored form's answer to `text` (one SELECT) as a reader takes it: nullopt when the
  // statement takes the ordinary road; else whether each record is its own answer, and the records
  // decoded and displayed where all are.
  struct Stored {
    bool answer = false;
    std::string records;
  };
  std::optional<Stored> stored(std::string_view text) {
    const sql::SelectStatement s = stored_select(text);
    auto r = eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_));
    EXPECT_TRUE(r.has_value()) << text;
    if (!r || !r->has_value()) return std::nullopt;
    sql::Array decoded;
    for (std::span<const std::uint8_t> bytes : batch_records(**r)) {
      if (!sql::stored::stored_record_is_answer(bytes)) return Stored{};
      auto v = sql::stored::value_from_stored_slice(bytes);
      EXPECT_TRUE(v.has_value()) << text;
      if (!v) return std::nullopt;
      decoded.values.push_back(std::move(*v));
    }
    return Stored{true, sql::display(sql::Value(std::move(decoded)))};
  }
  // `text` (one SELECT) asking for the stored form.
  static sql::SelectStatement stored_select(std::string_view text) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    auto s = std::get<sql::SelectStatement>(static_cast<const sql::StatementVariant&>(q->value.statements.at(0)));
    s.stored_form = true;
    return s;
  }
  // `s` handing its pages to the receiver answered.
  static rt::Receiver<sql::stored::RecordPage> pages_of(sql::SelectStatement& s) {
    auto [tx, rx] = rt::Channel<sql::stored::RecordPage>::unbounded();
    s.stored_pages.to = std::make_shared<sql::stored::RecordPageSender>(sql::stored::RecordPageSender{std::move(tx)});
    return std::move(rx);
  }
  void fresh() {
    TearDown();
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
  }
};

constexpr const char* kPeople =
    "CREATE person:a SET n = 1, name = 'Ann', tags = ['x', 2, 3.5, NONE, NULL, true], home = { at: place:⟨h 1⟩ };"
    "CREATE person:b SET n = -2";

// `levels` of lists around a number, in a record's field: the record nests levels + 2 deep. Each
// list is put around the field's value by a statement of its own (the parser nests less deep).
std::string nested_lists(int levels) {
  std::string text = "CREATE person:c SET deep = 1";
  for (int i = 0; i < levels; ++i) text += "; UPDATE person:c SET deep = [deep]";
  return text;
}

TEST_F(SelectStoredTest, EachCaseAnswersAsTheOrdinarySelect) {
  struct Case {
    const char* name;
    std::string setup;  // after the records
    const char* statement;
    bool bytes;   // answered with the records' bytes
    bool answer;  // and each record is its own answer
  };
  const int room = static_cast<int>(sql::stored::kStoredFormLevels) - 2;
  const Case cases[] = {
      {"plain", "", "SELECT * FROM person", true, true},
      {"a field definition", "DEFINE FIELD n ON person TYPE int", "SELECT * FROM person", true, true},
      {"nested to the stored form's levels", nested_lists(room), "SELECT * FROM person", true, true},
      {"where", "", "SELECT * FROM person WHERE n = 1", false, false},
      {"a projection", "", "SELECT n FROM person", false, false},
      {"omit", "", "SELECT * OMIT n FROM person", false, false},
      {"limit", "", "SELECT * FROM person LIMIT 1", false, false},
      {"order", "", "SELECT * FROM person ORDER BY n", false, false},
      {"only one record", "", "SELECT * FROM person:a", false, false},
      {"two targets", "", "SELECT * FROM person, person", false, false},
      {"a view", "DEFINE TABLE people AS SELECT n FROM person", "SELECT * FROM people", false, false},
      {"an undefined table", "", "SELECT * FROM nothing_here", false, false},
      // Bytes a reader leaves to the ordinary road.
      {"a future", "CREATE person:c SET f = <future> { 1 + 1 }", "SELECT * FROM person", true, false},
      {"a datetime", "CREATE person:c SET at = d'2024-01-01T00:00:00Z'", "SELECT * FROM person", true, false},
      {"an edge", "RELATE person:a->knows:k->person:b", "SELECT * FROM knows", true, false},
      {"nested past the stored form's levels", nested_lists(room + 1), "SELECT * FROM person", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_FALSE(run(kPeople).empty());
    if (!c.setup.empty()) {
      ASSERT_FALSE(run(c.setup).empty());
    }
    const std::optional<Stored> answer = stored(c.statement);
    EXPECT_EQ(answer.has_value(), c.bytes);
    if (!answer) continue;
    EXPECT_EQ(answer->answer, c.answer);
    if (answer->answer) {
      EXPECT_EQ(answer->records, last(c.statement));
    }
  }
}

TEST_F(SelectStoredTest, AnEmptyTableAnswersAnEmptyList) {
  ASSERT_FALSE(run("DEFINE TABLE person").empty());
  const std::optional<Stored> answer = stored("SELECT * FROM person");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->records, "[]");
}

TEST_F(SelectStoredTest, ARecordUserIsJudgedRecordByRecord) {
  ASSERT_FALSE(run(kPeople).empty());
  as_record_user();
  EXPECT_FALSE(stored("SELECT * FROM person").has_value());
}

// A reader that takes the records page by page while the table is read gets every record once,
// in key order: the pages, then the answer's batch, hold what the answer alone holds without them.
// A reader gone before the read ends ends the statement as cancelled.
TEST_F(SelectStoredTest, PagesThenTheAnswerHoldWhatTheAnswerAloneHolds) {
  ASSERT_FALSE(run("CREATE |person:1..2600| SET v = rand::string(1, 40) RETURN NONE").empty());
  sql::SelectStatement s = stored_select("SELECT * FROM person");
  auto alone = eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_));
  ASSERT_TRUE(alone.has_value() && alone->has_value());
  const std::vector<std::span<const std::uint8_t>> expected = batch_records(**alone);
  ASSERT_EQ(expected.size(), 2600u);

  rt::Receiver<sql::stored::RecordPage> rx = pages_of(s);
  auto paged = eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_));
  ASSERT_TRUE(paged.has_value() && paged->has_value());
  std::vector<sql::stored::RecordPage> pages;
  while (auto page = rx.try_recv()) pages.push_back(std::move(*page));
  EXPECT_GE(pages.size(), 2u);
  std::vector<std::vector<std::uint8_t>> got;
  for (const sql::stored::RecordPage& page : pages) {
    const sql::Value batch(sql::Bytes{page});
    const auto records = batch_records(batch);
    EXPECT_FALSE(records.empty());
    for (auto record : records) got.emplace_back(record.begin(), record.end());
  }
  for (auto record : batch_records(**paged)) got.emplace_back(record.begin(), record.end());
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(std::equal(got[i].begin(), got[i].end(), expected[i].begin(), expected[i].end())) << i;
  }

  // The reader gone: nobody will read the answer, and the statement ends as cancelled.
  { rt::Receiver<sql::stored::RecordPage> gone = pages_of(s); }
  auto abandoned = eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_));
  ASSERT_FALSE(abandoned.has_value());
  EXPECT_TRUE(abandoned.error().is<err::QueryCancelled>()) << abandoned.error().to_string();
  // A table of one page answers in the answer alone.
  ASSERT_FALSE(run("CREATE |few:1..10| RETURN NONE").empty());
  sql::SelectStatement few = stored_select("SELECT * FROM few");
  rt::Receiver<sql::stored::RecordPage> rx3 = pages_of(few);
  auto one = eval::select_stored_records(few, dbs::Frame(ctx_, opt_, *txn_));
  ASSERT_TRUE(one.has_value() && one->has_value());
  EXPECT_EQ(batch_records(**one).size(), 10u);
  EXPECT_FALSE(rx3.try_recv().has_value());
}

// The pages grow from kFirstPageBytes, doubling, to kPageBytes, and stay there.
TEST(StoredPageBytes, GrowFromTheFirstToTheMost) {
  static_assert(sql::stored::kFirstPageBytes * 4 == sql::stored::kPageBytes, "the table below");
  const std::pair<std::uint64_t, std::size_t> cases[] = {
      {0, 16 * 1024}, {1, 32 * 1024}, {2, 64 * 1024}, {3, 64 * 1024}, {1000, 64 * 1024}, {~std::uint64_t{0}, 64 * 1024}};
  for (const auto& [index, bytes] : cases) EXPECT_EQ(sql::stored::page_bytes(index), bytes) << index;
}

// Pages end by bytes as well as by count: many small records come in pages of kPageRecords once
// the pages have grown, large ones in pages of about their bytes (kFirstPageBytes for the first,
// twice that for each after it up to kPageBytes, past it by little more than what the records
// longer than the average take, a record larger than a page among them); every page holds a record
// at least, and the pages and the answer hold the records in key order.
TEST_F(SelectStoredTest, PagesEndByBytesAsWellAsByCount) {
  struct Case {
    const char* table;
    const char* fill;
    std::size_t records;
  };
  const Case cases[] = {
      {"small", "CREATE |small:1..2600| SET v = 'x' RETURN NONE", 2600},
      {"large", "CREATE |large:1..400| SET v = string::repeat('x', 4000 + rand::int(0, 2000)) RETURN NONE", 400},
      {"huge", "CREATE |huge:1..200| SET v = string::repeat('x', 3000) RETURN NONE;"
               "UPDATE huge:100 SET v = string::repeat('y', 300000) RETURN NONE", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ASSERT_FALSE(run(c.fill).empty());
    sql::SelectStatement s = stored_select(std::string("SELECT * FROM ") + c.table);
    auto alone = eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_));
    ASSERT_TRUE(alone.has_value() && alone->has_value());
    const std::vector<std::span<const std::uint8_t>> expected = batch_records(**alone);
    ASSERT_EQ(expected.size(), c.records);
    std::size_t largest = 0;
    for (auto record : expected) largest = std::max(largest, record.size());

    rt::Receiver<sql::stored::RecordPage> rx = pages_of(s);
    auto paged = eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_));
    ASSERT_TRUE(paged.has_value() && paged->has_value());
    std::vector<sql::Value> batches;
    while (auto page = rx.try_recv()) batches.emplace_back(sql::Bytes{std::move(*page)});
    const std::size_t pages = batches.size();
    EXPECT_GE(pages, 2u);
    batches.push_back(std::move(**paged));
    std::size_t at = 0;
    std::size_t full_counts = 0;
    for (std::size_t p = 0; p < batches.size(); ++p) {
      const auto records = batch_records(batches[p]);
      const auto bytes = sql::stored::RecordBatch::of(std::get<sql::Bytes>(batches[p].variant()).bytes)->size();
      // The answer may hold none: the last page may end where the table does, which the scan learns
      // only on its next step.
      if (p < pages) EXPECT_FALSE(records.empty()) << "page " << p;
      EXPECT_LE(records.size(), sql::stored::kPageRecords) << "page " << p;
      if (records.size() == sql::stored::kPageRecords) ++full_counts;
      // A record's length takes a few bytes more than the record.
      const std::size_t limit = sql::stored::page_bytes(p);
      const std::size_t first_step = p == 0 ? sql::stored::kFirstPageStep * (largest + 8) : 0;
      EXPECT_LE(bytes, std::max(limit + limit / 8 + largest + 8, first_step)) << "page " << p;
      // A page of large records ends near its bytes, not at the next page's.
      if (p + 1 < pages && std::string_view(c.table) == "large") EXPECT_GT(bytes + largest + 8, limit) << "page " << p;
      for (auto record : records) {
        ASSERT_LT(at, expected.size());
        ASSERT_TRUE(std::ranges::equal(record, expected[at])) << "record " << at;
        ++at;
      }
    }
    EXPECT_EQ(at, expected.size());
    if (std::string_view(c.table) == "small") EXPECT_GE(full_counts, 1u) << "pages of kPageRecords";
    if (std::string_view(c.table) == "large") EXPECT_GE(pages, 4u) << "about 2 MB in pages of about kPageBytes";
  }
}

// The batch of records' bytes is the statement's: it counts towards the statement's budget as
// the ordinary road's values do, and past it the statement answers the budget's error.
TEST_F(SelectStoredTest, TheRecordsHeldCountTowardsTheBudget) {
  ASSERT_FALSE(run("CREATE |person:1..1500| SET v = string::repeat('x', 1000) RETURN NONE").empty());
  const sql::SelectStatement s = stored_select("SELECT * FROM person");
  const auto select = [&] { return eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_)); };
  // About 1.5 MB of records: refused within 1 MB, answered within 16 MB.
  const auto refused = err::within_budget(std::uint64_t{1} << 20, select);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is<err::TxValueTooLarge>()) << refused.error().to_string();
  const auto answered = err::within_budget(std::uint64_t{16} << 20, select);
  ASSERT_TRUE(answered.has_value());
  ASSERT_TRUE(answered->has_value());
  EXPECT_EQ(batch_records(**answered).size(), 1500u);
}

// A page handed to its reader is the reader's: a read in pages holds the page it fills against the
// budget, not the pages before it, so the table the budget refused whole (the test above) is read
// whole within it.
TEST_F(SelectStoredTest, PagesHandedToTheReaderLeaveTheStatementsBudget) {
  ASSERT_FALSE(run("CREATE |person:1..1500| SET v = string::repeat('x', 1000) RETURN NONE").empty());
  sql::SelectStatement s = stored_select("SELECT * FROM person");
  rt::Receiver<sql::stored::RecordPage> rx = pages_of(s);
  const auto paged = err::within_budget(std::uint64_t{1} << 20, [&] {
    return eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_));
  });
  ASSERT_TRUE(paged.has_value()) << paged.error().to_string();
  ASSERT_TRUE(paged->has_value());
  std::vector<sql::Value> batches;
  while (auto page = rx.try_recv()) batches.emplace_back(sql::Bytes{std::move(*page)});
  EXPECT_GE(batches.size(), 20u) << "about 1.5 MB in pages of about 64 KiB";
  batches.push_back(std::move(**paged));
  std::size_t records = 0;
  for (const sql::Value& batch : batches) records += batch_records(batch).size();
  EXPECT_EQ(records, 1500u);
}

// The batch the stored form's answer holds its records in: what is added reads back in order
// whatever its length (each varint form of it), and no damaged batch reads past its end.
using Bytes = std::vector<std::uint8_t>;

Bytes record_of(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + n);
  return out;
}

// Every record of `batch`, or nullopt where a length fails or bytes are left over.
std::optional<std::vector<Bytes>> read_all(std::span<const std::uint8_t> batch) {
  auto records = sql::stored::RecordBatch::of(batch);
  if (!records) return std::nullopt;
  std::vector<Bytes> out;
  std::span<const std::uint8_t> record;
  for (std::uint64_t i = 0; i < records->count(); ++i) {
    if (!records->next(record)) return std::nullopt;
    out.emplace_back(record.begin(), record.end());
  }
  if (!records->at_end()) return std::nullopt;
  return out;
}

TEST(StoredRecordBatch, RecordsOfEveryLengthFormReadBackInOrder) {
  // Each length form of the varint: one byte up to 250, then 0xFB u16, then 0xFC u32.
  const std::vector<Bytes> records = {record_of(0), record_of(1),     record_of(250), record_of(251),
                                      record_of(0), record_of(65535), record_of(65536)};
  sql::stored::RecordBatchWriter writer;
  for (const Bytes& r : records) writer.add(r);
  EXPECT_EQ(writer.count(), records.size());
  const Bytes batch = std::move(writer).finish();
  auto view = sql::stored::RecordBatch::of(batch);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->count(), records.size());
  EXPECT_EQ(view->size(), batch.size() - sql::stored::kRecordBatchCountBytes);
  EXPECT_EQ(read_all(batch), records);
  // The empty batch is its count alone.
  const Bytes empty = sql::stored::RecordBatchWriter{}.finish();
  EXPECT_EQ(empty, Bytes(sql::stored::kRecordBatchCountBytes, 0));
  EXPECT_EQ(read_all(empty), std::vector<Bytes>{});
}

TEST(StoredRecordBatch, ADamagedBatchIsRefusedAndNeverReadPastItsEnd) {
  sql::stored::RecordBatchWriter writer;
  writer.add(record_of(3));
  writer.add(record_of(300));
  const Bytes batch = std::move(writer).finish();
  // Every cut of it: refused, each read within the bytes that are left.
  for (std::size_t cut = 0; cut < batch.size(); ++cut) {
    const Bytes shorter(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(read_all(shorter).has_value()) << cut;
  }
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"shorter than its count", {1, 0, 0, 0}},
      {"a count past what the bytes could hold", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a count near the largest", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
      {"a length past the end", {1, 0, 0, 0, 0, 0, 0, 0, 5, 1, 2}},
      {"a u16 length cut short", {1, 0, 0, 0, 0, 0, 0, 0, 0xFB, 1}},
      {"a u64 length past the end", {1, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"the 128-bit form", {1, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0}},
      {"the reserved byte", {1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}},
      {"bytes after the last record", {1, 0, 0, 0, 0, 0, 0, 0, 1, 9, 9}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_all(c.bytes).has_value()) << c.name;
  }
  // What those cases must not stop: a longer length form than needed reads (varint.h's rule).
  EXPECT_EQ(read_all(Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0xFB, 2, 0, 4, 5}), (std::vector<Bytes>{Bytes{4, 5}}));
}

// Every record of `records`, read to its end; nullopt where a length fails or bytes are left over.
std::optional<std::vector<Bytes>> rest_of(sql::stored::RecordBatch records) {
  std::vector<Bytes> out;
  std::span<const std::uint8_t> record;
  for (std::uint64_t i = 0; i < records.count(); ++i) {
    if (!records.next(record)) return std::nullopt;
    out.emplace_back(record.begin(), record.end());
  }
  if (!records.at_end()) return std::nullopt;
  return out;
}

TEST(StoredRecordBatch, ACutHoldsEveryRecordInOrderOnBothSidesOfTheFirstBoundaryPastIt) {
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;
    std::size_t front;  // records in the first half
  };
  const Case cases[] = {
      {"two records", {5, 5}, 1},
      {"even lengths", {10, 10, 10, 10}, 2},
      {"odd count", {10, 10, 10, 10, 10}, 3},
      {"a large first record", {1000, 1, 1, 1}, 1},
      {"a large last record", {1, 1, 1, 1000}, 3},
      {"a large record in the middle", {1, 1, 1000, 1, 1}, 3},
      {"empty records", {0, 0, 0, 0}, 2},
      {"long length forms", {300, 70000, 300}, 2},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> records;
    sql::stored::RecordBatchWriter writer;
    for (std::size_t n : c.lengths) {
      records.push_back(record_of(n));
      writer.add(records.back());
    }
    const Bytes batch = std::move(writer).finish();
    auto view = sql::stored::RecordBatch::of(batch);
    ASSERT_TRUE(view.has_value()) << c.name;
    const auto halves = view->cut(view->size() / 2);
    ASSERT_TRUE(halves.has_value()) << c.name;
    EXPECT_EQ(halves->first.count(), c.front) << c.name;
    EXPECT_EQ(halves->second.count(), records.size() - c.front) << c.name;
    EXPECT_EQ(halves->first.size() + halves->second.size(), view->size()) << c.name;
    auto front = rest_of(halves->first);
    auto back = rest_of(halves->second);
    ASSERT_TRUE(front && back) << c.name;
    front->insert(front->end(), back->begin(), back->end());
    EXPECT_EQ(*front, records) << c.name;
  }
  // A cut at the start or past the end still leaves a record on each side.
  for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 40}) {
    sql::stored::RecordBatchWriter writer;
    for (std::size_t n : {4, 4, 4}) writer.add(record_of(n));
    const Bytes batch = std::move(writer).finish();
    const auto halves = sql::stored::RecordBatch::of(batch)->cut(at);
    ASSERT_TRUE(halves.has_value()) << at;
    EXPECT_EQ(halves->first.count(), at == 0 || at == 1 ? 1u : 2u) << at;
    EXPECT_EQ(halves->second.count(), at == 0 || at == 1 ? 2u : 1u) << at;
  }
  // The records not yet read are what is cut.
  sql::stored::RecordBatchWriter writer;
  for (std::size_t n : {7, 3, 3}) writer.add(record_of(n));
  const Bytes batch = std::move(writer).finish();
  auto view = sql::stored::RecordBatch::of(batch);
  std::span<const std::uint8_t> record;
  ASSERT_TRUE(view->next(record));
  EXPECT_EQ(view->size_left(), 8u);
  const auto halves = view->cut(view->size_left() / 2);
  ASSERT_TRUE(halves.has_value());
  EXPECT_EQ(rest_of(halves->first), std::vector<Bytes>{record_of(3)});
  EXPECT_EQ(rest_of(halves->second), std::vector<Bytes>{record_of(3)});
}

TEST(StoredRecordBatch, NoCutOfFewerThanTwoRecordsOrOfADamagedFront) {
  const auto halves_of = [](const Bytes& bytes) {
    auto view = sql::stored::RecordBatch::of(bytes);
    return view && view->cut(view->size() / 2).has_value();
  };
  EXPECT_FALSE(halves_of(sql::stored::RecordBatchWriter{}.finish()));
  sql::stored::RecordBatchWriter one;
  one.add(record_of(40));
  EXPECT_FALSE(halves_of(std::move(one).finish()));
  // A first length past the end, and one cut short: the batch read whole meets them instead.
  EXPECT_FALSE(halves_of(Bytes{2, 0, 0, 0, 0, 0, 0, 0, 9, 1, 2}));
  EXPECT_FALSE(halves_of(Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0xFB, 1}));
  // A damaged record past the cut is the second half's to meet.
  EXPECT_TRUE(halves_of(Bytes{2, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 9, 1}));
}

TEST(StoredRecordBatch, ARecordWhoseRoomIsRefusedLeavesTheBatchAsItWas) {
  const Bytes big = record_of(std::size_t{2} << 20);
  sql::stored::RecordBatchWriter writer;
  writer.add(record_of(5));
  {
    rt::MemoryAccount account(std::uint64_t{1} << 20);
    ASSERT_TRUE(account.owns());
    EXPECT_THROW(writer.add(big), rt::MemoryLimitPassed);
  }
  EXPECT_EQ(writer.count(), 1u);
  writer.add(record_of(6));
  EXPECT_EQ(read_all(std::move(writer).finish()), (std::vector<Bytes>{record_of(5), record_of(6)}));
}

}  // namespace engine_eval_statements_select_stored_test
}  // namespace tolvane::test
