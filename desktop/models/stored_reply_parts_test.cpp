// The reply of a batch written in pieces on two threads against the same writer over the whole
// batch on one: the same text for batches of every size and shape, false where any piece is
// declined, the writer's exception thrown on the calling thread, and only the calling thread at
// work for a small batch or under a statement's memory account.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "desktop/models/stored_reply_parts.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/stored/record_batch.h"

namespace tolvane::desktop::models {
namespace desktop_models_stored_reply_parts_test {

using Bytes = std::vector<std::uint8_t>;

// The threads the writer below ran on.
std::mutex g_mu;
std::set<std::thread::id> g_threads;

// Writes each record's bytes as they are; declines a record that reads "no" and throws at one that
// reads "throw".
bool write_bytes(sql::stored::RecordBatch records, std::string& out, bool after_others) {
  {
    const std::lock_guard lock(g_mu);
    g_threads.insert(std::this_thread::get_id());
  }
  std::span<const std::uint8_t> record;
  for (std::uint64_t i = 0; i < records.count(); ++i) {
    if (!records.next(record)) return false;
    const std::string text(record.begin(), record.end());
    if (text == "no") return false;
    if (text == "throw") throw std::runtime_error("the writer failed");
    if (i > 0 || after_others) out.push_back(',');
    out += text;
  }
  return records.at_end();
}

Bytes batch_of(const std::vector<std::string>& records) {
  sql::stored::RecordBatchWriter w;
  for (const std::string& r : records) w.add(std::span(reinterpret_cast<const std::uint8_t*>(r.data()), r.size()));
  return std::move(w).finish();
}

// The records joined as the one-thread writer joins them.
std::string joined(const std::vector<std::string>& records) {
  std::string out;
  for (std::size_t i = 0; i < records.size(); ++i) out += (i > 0 ? "," : "") + records[i];
  return out;
}

// Capital letters only: a drawn record never reads as the writer's "no" or "throw".
std::vector<std::string> random_records(std::mt19937_64& rng, std::size_t count, std::size_t longest) {
  std::vector<std::string> records;
  for (std::size_t i = 0; i < count; ++i) {
    std::string r(1 + rng() % longest, 'A');
    for (char& c : r) c = static_cast<char>('A' + rng() % 26);
    records.push_back(std::move(r));
  }
  return records;
}

std::set<std::thread::id> threads_of(const Bytes& batch, std::string& out, bool& written) {
  {
    const std::lock_guard lock(g_mu);
    g_threads.clear();
  }
  written = write_in_parts(*sql::stored::RecordBatch::of(batch), out, &write_bytes);
  const std::lock_guard lock(g_mu);
  return g_threads;
}

TEST(StoredReplyParts, PiecesOnTwoThreadsJoinToTheTextOfOne) {
  const std::uint64_t seed = std::random_device{}();
  std::mt19937_64 rng(seed);
  for (int round = 0; round < 40; ++round) {
    // From a couple of records to many, small ones and ones of a piece's size and more, so that
    // the batch is below and above the size from which two threads write it.
    const std::size_t longest = std::size_t{1} << (4 + rng() % 13);
    const std::vector<std::string> records = random_records(rng, 1 + rng() % 60, longest);
    const Bytes batch = batch_of(records);
    std::string out = "[";
    EXPECT_TRUE(write_in_parts(*sql::stored::RecordBatch::of(batch), out, &write_bytes)) << "seed " << seed;
    EXPECT_EQ(out, "[" + joined(records)) << "seed " << seed << " round " << round;
  }
  std::string out;
  EXPECT_TRUE(write_in_parts(*sql::stored::RecordBatch::of(batch_of({})), out, &write_bytes));
  EXPECT_EQ(out, "");
}

// Several batches written as one (the pages of a read, then its answer): their pieces are cut
// across them, and the text is the one-thread writer's over all the records, a comma first where
// records were written before; a record declined in any batch declines the whole.
TEST(StoredReplyParts, BatchesWrittenAsOneJoinToTheTextOfOne) {
  const std::uint64_t seed = std::random_device{}();
  std::mt19937_64 rng(seed);
  for (int round = 0; round < 40; ++round) {
    const std::size_t longest = std::size_t{1} << (4 + rng() % 13);
    std::vector<std::string> records = random_records(rng, 1 + rng() % 80, longest);
    const bool declined = round % 4 == 3;
    // Most often late, in the batches the helper writes.
    if (declined) records[records.size() - 1 - rng() % (1 + records.size() / 3)] = "no";
    // Cut at random places into batches, now and then an empty one among them.
    std::vector<Bytes> bytes;
    std::size_t from = 0;
    while (from < records.size()) {
      const std::size_t n = rng() % 7 == 0 ? 0 : 1 + rng() % (records.size() - from);
      bytes.push_back(batch_of({records.begin() + from, records.begin() + from + n}));
      from += n;
    }
    std::vector<sql::stored::RecordBatch> batches;
    for (const Bytes& b : bytes) batches.push_back(*sql::stored::RecordBatch::of(b));
    const bool after = rng() % 2 == 0;
    std::string out = after ? "[x" : "[";
    const bool written = write_in_parts(batches, out, &write_bytes, after);
    EXPECT_EQ(written, !declined) << "seed " << seed << " round " << round;
    if (written) EXPECT_EQ(out, (after ? "[x," : "[") + joined(records)) << "seed " << seed << " round " << round;
  }
  std::string out = "[";
  EXPECT_TRUE(write_in_parts(std::span<const sql::stored::RecordBatch>(), out, &write_bytes, true));
  EXPECT_EQ(out, "[");
}

TEST(StoredReplyParts, ARecordDeclinedOrThrowingAnywhereDecidesForTheWholeBatch) {
  std::mt19937_64 rng(5);
  const std::vector<std::string> records = random_records(rng, 48, 4 * kTwoThreadsFromBytes / 48);
  for (const char* odd : {"no", "throw"}) {
    for (std::size_t at = 0; at < records.size(); at += 5) {
      std::vector<std::string> changed = records;
      changed[at] = odd;
      const Bytes batch = batch_of(changed);
      ASSERT_GE(batch.size(), kTwoThreadsFromBytes);
      std::string out;
      if (std::string(odd) == "no") {
        EXPECT_FALSE(write_in_parts(*sql::stored::RecordBatch::of(batch), out, &write_bytes)) << at;
      } else {
        EXPECT_THROW(write_in_parts(*sql::stored::RecordBatch::of(batch), out, &write_bytes), std::runtime_error)
            << at;
      }
    }
  }
  // A length that passes the batch's end is met as the one-thread writer meets it.
  Bytes cut = batch_of(records);
  cut.pop_back();
  std::string out;
  EXPECT_FALSE(write_in_parts(*sql::stored::RecordBatch::of(cut), out, &write_bytes));
}

TEST(StoredReplyParts, ASmallBatchOrOneUnderAStatementsAccountIsWrittenHereAlone) {
  std::mt19937_64 rng(9);
  const std::vector<std::string> small = random_records(rng, 20, kTwoThreadsFromBytes / 40);
  const std::vector<std::string> large = random_records(rng, 40, 4 * kTwoThreadsFromBytes / 40);
  ASSERT_LT(batch_of(small).size(), kTwoThreadsFromBytes);
  ASSERT_GE(batch_of(large).size(), kTwoThreadsFromBytes);
  const std::set<std::thread::id> here{std::this_thread::get_id()};
  bool written = false;
  std::string out;
  EXPECT_EQ(threads_of(batch_of(small), out, written), here);
  EXPECT_TRUE(written && out == joined(small));
  {
    rt::MemoryAccount account(std::uint64_t{1} << 30);
    ASSERT_TRUE(account.owns());
    out.clear();
    EXPECT_EQ(threads_of(batch_of(large), out, written), here);
    EXPECT_TRUE(written && out == joined(large));
  }
  EXPECT_EQ(reply_threads(kTwoThreadsFromBytes - 1), 1u);
}

// Writes nothing: a helper with nothing to do ends at once, often before the calling thread has
// placed it on the other cores.
bool write_nothing(sql::stored::RecordBatch, std::string&, bool) { return true; }

// Placing the helper on the other cores places the helper only, even where it has already ended:
// the calling thread keeps every core it had, and its later large batches still take two threads.
TEST(StoredReplyParts, TheCallingThreadKeepsItsCoresHoweverSoonTheHelperEnds) {
  if (reply_threads(~std::size_t{0}) < 2) GTEST_SKIP() << "this process may run on one core only";
  std::mt19937_64 rng(11);
  const Bytes large = batch_of(random_records(rng, 40, 4 * kTwoThreadsFromBytes / 40));
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // Threads that keep every core busy, so the calling thread is often held up between starting the
  // helper and placing it, as on a loaded machine.
  std::atomic<bool> stop{false};
  std::vector<std::jthread> busy;
  struct StopOnExit {
    std::atomic<bool>& stop;
    ~StopOnExit() { stop = true; }  // before the threads are joined, on every way out
  } stop_on_exit{stop};
  for (int i = 0; i < 2 * CPU_COUNT(&before); ++i)
    busy.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  for (int round = 0; round < 300; ++round) {
    std::string out;
    ASSERT_TRUE(write_in_parts(*sql::stored::RecordBatch::of(large), out, &write_nothing));
    cpu_set_t now;
    CPU_ZERO(&now);
    ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
    ASSERT_TRUE(CPU_EQUAL(&before, &now)) << "round " << round << ": the calling thread now has "
                                          << CPU_COUNT(&now) << " of its " << CPU_COUNT(&before) << " cores";
  }
}

}  // namespace desktop_models_stored_reply_parts_test
}  // namespace tolvane::desktop::models
