/*
 * Exercises the making of record ids, codes, uuids and ULIDs, and the mock iteration built on
 * them. Generated text is checked for length, alphabet, distinctness or order, because its exact
 * value cannot be known, while the layout functions that take time and random bits as arguments
 * are compared with exact text. Tests on one thread draw random ids from the same byte pool, which
 * matters for the fork test: it needs that pool filled before the process splits.
 */
#include "engine/sql/value/id_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/sql/value/mock_iter.h"
#include "engine/sql/value/ulid.h"
#include "engine/sql/value/uuid_gen.h"
#include "testing/eventually.h"

namespace tolvane::sql {
namespace engine_sql_value_id_gen_test {

// True for an empty text as well, so callers assert the length first.
bool all_in(std::string_view text, std::string_view alphabet) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return alphabet.find(c) != std::string_view::npos; });
}

TEST(IdGen, RandomIdsAreTwentyCharactersOfDigitsAndLowerCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    Thing t = thing_rand("person");
    EXPECT_EQ(t.tb, "person");
    const auto& id = std::get<std::string>(t.id);
    ASSERT_EQ(id.size(), 20u);
    EXPECT_TRUE(all_in(id, "0123456789abcdefghijklmnopqrstuvwxyz")) << id;
    seen.insert(id);
  }
  // A repeated id would leave the set smaller; with 36^20 possible ids, chance does not explain a
  // repeat among 200.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(IdGen, RandomIdCharactersCoverTheAlphabetEvenly) {
  // 2000 ids of 20 characters: about 1111 of each of the 36; the bounds are far outside chance.
  std::map<char, int> counts;
  for (int i = 0; i < 2000; ++i) {
    const Id id = id_rand();
    for (char c : std::get<std::string>(id)) ++counts[c];
  }
  // The map gains a key only for a character that occurred, so one that never did would escape the
  // loop below; this size check catches it.
  ASSERT_EQ(counts.size(), kRandomIdAlphabet.size());
  for (const auto& [c, n] : counts) {
    // 40000 draws at 1 in 36 have a standard deviation near 33, so both bounds lie more than nine
    // deviations from 1111.
    EXPECT_GT(n, 800) << c;
    EXPECT_LT(n, 1450) << c;
  }
}

TEST(IdGen, RandomIdsStayDistinctAcrossThreadsAndPools) {
  // Enough ids per thread to draw several pools of the system's bytes each.
  constexpr int kThreads = 4;
  // 3000 ids use at least 60000 bytes, so each thread fills its 4096-byte pool at least 15 times.
  constexpr int kPerThread = 3000;
  // Sized before the threads start: each thread then appends to its own inner vector, so no lock
  // is needed.
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kPerThread; ++i) made[std::size_t(t)].push_back(std::get<std::string>(id_rand()));
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> seen;
  for (const auto& ids : made) seen.insert(ids.begin(), ids.end());
  EXPECT_EQ(seen.size(), std::size_t(kThreads * kPerThread));
}

TEST(IdGen, AForkedChildMakesOtherIdsThanItsParent) {
  (void)id_rand();  // the parent's pool holds bytes it has not handed out yet
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child answers through the pipe and leaves by _exit, so it runs neither the remaining tests
  // nor the exit handlers inherited from the parent.
  if (child == 0) {
    const std::string id = std::get<std::string>(id_rand());
    const bool written = ::write(fds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  const std::string mine = std::get<std::string>(id_rand());
  std::string theirs(kRandomIdLength, '\0');
  std::size_t got = 0;
  // A pipe may deliver fewer bytes than asked for, hence the loop. The parent has closed its own
  // write end, so a child that exits early makes read return 0 instead of blocking forever.
  while (got < theirs.size()) {
    const ssize_t n = ::read(fds[0], theirs.data() + got, theirs.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, kRandomIdLength);
  // Both ids are drawn after the fork. Had the child kept the inherited pool, both processes would
  // read on from the same position and make the same id.
  EXPECT_NE(mine, theirs);
}

TEST(IdGen, RandomCodesAreLettersAndDigits) {
  std::string code = random_code();
  ASSERT_EQ(code.size(), 128u);
  EXPECT_TRUE(all_in(code, kRandomCodeAlphabet));
  EXPECT_NE(code, random_code());
}

TEST(IdGen, UuidLayouts) {
  Uuid v4 = uuid_v4();
  // The version is the high half of byte 6, and the variant is the top two bits of byte 8, binary
  // 10.
  EXPECT_EQ(v4.bytes[6] >> 4, 4);
  EXPECT_EQ(v4.bytes[8] >> 6, 2);
  // The counter's upper 12 bits, fed, follow the version digit 7. Its lower 30 bits are all ones
  // and follow the variant, so binary 10 and six ones make the byte bf.
  Uuid v7 = uuid_v7_from(0x0123456789ABull, (0xFEDull << 30) | 0x3FFF'FFFF, 0xFFFF'FFFF);
  EXPECT_EQ(uuid_text(v7), "01234567-89ab-7fed-bfff-ffffffffffff");
  // 42 counter bits around the variant, then 32 random bits.
  EXPECT_EQ(uuid_text(uuid_v7_from(0, 0x3FF'FFFF'FFFF, 0)), "00000000-0000-7fff-bfff-ffff00000000");
  // Counter 1 sets the lowest of the 42 bits, which shows as the 0001 just before the random
  // 12345678.
  EXPECT_EQ(uuid_text(uuid_v7_from(0, 1, 0x1234'5678)), "00000000-0000-7000-8000-000112345678");
  const std::string text = std::get<std::string>(id_uuid());
  ASSERT_EQ(text.size(), 36u);
  EXPECT_EQ(text[14], '7');
  // The variant fixes the top two bits of this digit and leaves two free, which gives 8 to b.
  EXPECT_TRUE(text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b') << text;
  EXPECT_TRUE(all_in(text, "0123456789abcdef-"));
}

TEST(IdGen, UuidV7SortsInCreationOrder) {
  // within one millisecond as well as across milliseconds
  std::string last = std::get<std::string>(id_uuid());
  for (int i = 0; i < 5000; ++i) {
    std::string next = std::get<std::string>(id_uuid());
    // Text order stands for creation order because the hex digits have fixed width and the time
    // comes first.
    ASSERT_LT(last, next);
    last = next;
  }
  // the next millisecond by the clock the generator reads
  const auto millis = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Read after the last id was made, so once the clock has passed it the next id is requested in a
  // later millisecond.
  const auto then = millis();
  test::eventually([&] { return millis() > then; });
  EXPECT_LT(last, std::get<std::string>(id_uuid()));
  // the first 48 bits are the time in milliseconds
  const auto now = millis();
  Uuid u = uuid_v7();
  std::uint64_t ms = 0;
  for (int i = 0; i < 6; ++i) ms = ms << 8 | u.bytes[std::size_t(i)];
  // A second of slack either way absorbs a pause between the two clock readings.
  EXPECT_GE(ms + 1000, std::uint64_t(now));
  EXPECT_LE(ms, std::uint64_t(now) + 1000);
}

TEST(IdGen, UlidText) {
  EXPECT_EQ(ulid_text(0, {}), "00000000000000000000000000");
  std::array<std::uint8_t, 10> ones;
  ones.fill(0xFF);
  // 26 characters of 5 bits could hold 130 bits but a ULID has 128, so the first character carries
  // only 3 bits and peaks at 7.
  EXPECT_EQ(ulid_text(0xFFFF'FFFF'FFFFull, ones), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
  // The time fills the first ten characters, so time 1 changes the tenth.
  EXPECT_EQ(ulid_text(1, {}), "00000000010000000000000000");
  std::array<std::uint8_t, 10> last{};
  last[9] = 1;
  EXPECT_EQ(ulid_text(0, last), "00000000000000000000000001");
  const std::string id = std::get<std::string>(id_ulid());
  ASSERT_EQ(id.size(), 26u);
  EXPECT_TRUE(all_in(id, "0123456789ABCDEFGHJKMNPQRSTVWXYZ"));
  // The time decides the order even when the earlier ULID has the highest random part and the
  // later one the lowest.
  EXPECT_LT(ulid_text(1000, ones), ulid_text(1001, {}));
}

TEST(IdGen, IdsFromNumbersAndTexts) {
  EXPECT_EQ(id_from_number(Number(std::int64_t{2})), Id(std::int64_t{2}));
  EXPECT_EQ(id_from_number(Number(2.0)), Id(std::string("2")));
  EXPECT_EQ(id_from_number(Number(1.5)), Id(std::string("1.5")));
  // The digits are the same, but one id is a String and the other an Int, so they name different
  // records.
  EXPECT_NE(id_from_number(Number(2.0)), id_from_number(Number(std::int64_t{2})));
  EXPECT_EQ(thing_from_texts("a", "b"), (Thing{"a", Id(std::string("b"))}));
  EXPECT_EQ(thing_from_table_id("a", Id(std::int64_t{7})), (Thing{"a", Id(std::int64_t{7})}));
}

std::vector<Thing> drain(Mock mock) {
  MockIter it(std::move(mock));
  std::vector<Thing> out;
  while (auto t = it.next()) out.push_back(std::move(*t));
  return out;
}

// Fits range mocks only: std::get throws on the String ids that a count mock makes.
std::vector<std::int64_t> numbers(const std::vector<Thing>& things) {
  std::vector<std::int64_t> out;
  for (const auto& t : things) out.push_back(std::get<std::int64_t>(t.id));
  return out;
}

TEST(MockIter, CountsAndRanges) {
  auto three = drain(Mock::Count{"person", 3});
  ASSERT_EQ(three.size(), 3u);
  for (const auto& t : three) {
    EXPECT_EQ(t.tb, "person");
    EXPECT_EQ(std::get<std::string>(t.id).size(), 20u);
  }
  EXPECT_TRUE(drain(Mock::Count{"person", 0}).empty());
  // Both ends are included, so equal ends give one id, and a start above the end gives none.
  EXPECT_EQ(numbers(drain(Mock::Range{"person", 1, 3})), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(numbers(drain(Mock::Range{"person", 0, 2})), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(numbers(drain(Mock::Range{"person", 5, 5})), (std::vector<std::int64_t>{5}));
  EXPECT_TRUE(drain(Mock::Range{"person", 5, 4}).empty());
  // the top of the range ends the iteration instead of wrapping or turning negative
  const std::uint64_t max = std::uint64_t(std::numeric_limits<std::int64_t>::max());
  // After max the next number would exceed the signed limit, so two ids come out although the
  // range runs on to 2^64 - 1.
  EXPECT_EQ(numbers(drain(Mock::Range{"t", max - 1, ~std::uint64_t{0}})),
            (std::vector<std::int64_t>{std::int64_t(max - 1), std::int64_t(max)}));
}

}  // namespace engine_sql_value_id_gen_test
}  // namespace tolvane::sql
