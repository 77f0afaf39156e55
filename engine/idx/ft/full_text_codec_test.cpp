// The stored forms of the full-text structures, byte for byte: the index state, the id state of
// the document ids and the term dictionary (with its older layouts and its allocation rule), the
// serialised id sets and the term offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/idx/docids/state.h"
#include "engine/idx/ft/full_text_state.h"
#include "engine/idx/ft/offsets.h"
#include "engine/idx/trees/doc_id_bitmap.h"

namespace tolvane::idx {
namespace engine_idx_ft_full_text_codec_test {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first: 12346 in 4 bytes becomes 3A 30 00 00. Bytes of v beyond width are dropped.
void put_le(Bytes& out, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The count is written as given, not taken from values, so that a test can make the two disagree.
Bytes u32s(std::uint64_t count, std::vector<std::uint32_t> values) {
  Bytes out;
  put_le(out, count, 8);
  for (const std::uint32_t v : values) put_le(out, v, 4);
  return out;
}

DocIdBitmap set_of(std::vector<std::uint64_t> ids) {
  DocIdBitmap set;
  for (const auto id : ids) set.insert(id);
  return set;
}

TEST(FullTextStateCodec, ReadsTheStoredForms) {
  using u128 = sql::stored::u128;
  struct Case {
    Bytes bytes;
    u128 total;
    std::uint64_t count;
  };
  Bytes wide = {0x01, 0xFE};
  // Too large for 64 bits: a total cut to its low half would read back as 5.
  const u128 big = (u128{1} << 64) + 5;
  for (int i = 0; i < 16; ++i) wide.push_back(static_cast<std::uint8_t>(big >> (8 * i)));
  wide.push_back(0x03);
  // The first three forms are also what encode writes, as checked below; the last two are accepted
  // on reading only.
  const std::vector<Case> cases = {
      {{0x01, 0x00, 0x00}, 0, 0},
      {{0x01, 0xFB, 0xE8, 0x03, 0x03}, 1000, 3},
      {wide, big, 3},
      {{0x01, 0x00, 0x00, 0x07}, 0, 0},        // a byte after the count is ignored
      {{0xFB, 0x01, 0x00, 0x00, 0x00}, 0, 0},  // the revision in a longer form
  };
  for (const Case& c : cases) {
    auto state = FullTextState::decode(c.bytes);
    ASSERT_TRUE(state.has_value()) << state.error().to_string();
    EXPECT_TRUE(state->total_doc_length == c.total);
    EXPECT_EQ(state->doc_count, c.count);
  }
  EXPECT_EQ(FullTextState{}.encode(), (Bytes{0x01, 0x00, 0x00}));
  EXPECT_EQ((FullTextState{1000, 3}.encode()), (Bytes{0x01, 0xFB, 0xE8, 0x03, 0x03}));
  EXPECT_EQ((FullTextState{big, 3}.encode()), wide);
}

TEST(FullTextStateCodec, RefusesDamagedStates) {
  const std::string prefix = "Versioned error: A deserialization error occured: ";
  struct Case {
    Bytes bytes;
    std::string text;
  };
  // In turn: a revision that does not exist, a 16-byte integer marker where the 64-bit count
  // belongs, and a revision of 65536 in the four-byte form, one more than a u16 holds.
  const std::vector<Case> cases = {
      {{0x02, 0x00, 0x00}, prefix + "Unknown 'State' variant 2."},
      {{0x01, 0x00, 0xFE}, prefix + "Custom(\"" + std::string(sql::stored::kU128RangeText) + "\")"},
      {{0xFC, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, prefix + "Custom(\"Invalid u16 65536: you may have a version disagreement?\")"},
  };
  for (const Case& c : cases) {
    auto state = FullTextState::decode(c.bytes);
    ASSERT_FALSE(state.has_value());
    EXPECT_TRUE(state.error().is<err::Revision>());
    EXPECT_EQ(state.error().to_string(), c.text);
  }
  // Revision and total are there, the count is missing.
  auto cut = FullTextState::decode(Bytes{0x01, 0x00});
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().is<err::Revision>());
  EXPECT_NE(cut.error().to_string().find("failed to fill whole buffer"), std::string::npos) << cut.error().to_string();
}

TEST(IdStateCodec, FreshAndWrittenForms) {
  EXPECT_EQ(docids::State::fresh(100)->to_val(), (Bytes{1, 2, 100, 0, 0, 0, 0, 0}));
  // The dictionary after its first term: root 0, next node 1, generation 1, next term id 1.
  docids::State one = docids::State::fresh(100).value();
  one.btree.root = 0;
  one.btree.next_node_id = 1;
  one.btree.generation = 1;
  one.next_id = 1;
  // In order: State revision 1, BState revision 2, order 100, root present (1) and equal to 0,
  // next node 1, generation 1, no free ids (0), next term id 1. The root's tag keeps root 0 apart
  // from no root, which is why this is one byte longer than the fresh form.
  EXPECT_EQ(one.to_val(), (Bytes{0x01, 0x02, 0x64, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01}));
  docids::State freed = one;
  freed.available_ids = set_of({3});
  auto back = docids::State::try_from_val(freed.to_val());
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, freed);
  EXPECT_EQ(docids::State::fresh(1).error().to_string(), "Internal database error: Minimum degree should be >= 2");
}

TEST(IdStateCodec, ReadsOlderLayoutsAsGenerationZero) {
  // State revision 1 with BState revision 1 (no generation), then no free ids and next id 4.
  auto v1 = docids::State::try_from_val(Bytes{1, 1, 50, 1, 7, 9, 0, 4, 0xAA});
  // The bytes give order 50, root 7 and next node 9; the trailing 0xAA is left unread.
  ASSERT_TRUE(v1.has_value()) << v1.error().to_string();
  EXPECT_EQ(v1->btree, (BState{50, 7, 9, 0}));
  EXPECT_EQ(v1->next_id, 4u);
  // State1skip: the old BState with one flag byte, dropped.
  auto skip = docids::State::try_from_val(Bytes{1, 1, 50, 0, 9, 1, 0, 4});
  // The flag 1 stands where the layout above has its free-id tag, so it must be skipped before the
  // 0 (no free ids) and the 4 (next id) are read.
  ASSERT_TRUE(skip.has_value()) << skip.error().to_string();
  EXPECT_EQ(skip->btree, (BState{50, std::nullopt, 9, 0}));
  EXPECT_EQ(skip->next_id, 4u);
}

TEST(IdStateCodec, RefusalsCarryTheFirstAttempt) {
  const std::string prefix = "Versioned error: A deserialization error occured: ";
  struct Case {
    Bytes bytes;
    std::string text;
  };
  // The fault moves along the bytes: the State revision, the BState revision, a root tag that is
  // neither 0 nor 1, and a free-id tag of 1 followed by a single byte, too short to hold a set.
  const std::vector<Case> cases = {
      {{2, 2, 100, 0, 0, 0, 0, 0}, prefix + "Unknown 'State' variant 2."},
      {{1, 3, 100, 0, 0, 0, 0, 0}, prefix + "Unknown 'BState' variant 3."},
      {{1, 2, 100, 2, 0, 0, 0, 0}, prefix + "Invalid option value 2"},
      {{1, 2, 100, 0, 0, 0, 1, 0}, prefix + "failed to fill whole buffer"},
  };
  for (const Case& c : cases) {
    auto state = docids::State::try_from_val(c.bytes);
    ASSERT_FALSE(state.has_value());
    EXPECT_TRUE(state.error().is<err::Revision>());
    EXPECT_EQ(state.error().to_string(), c.text);
  }
}

TEST(IdStateCodec, AllocationReusesTheSmallestFreedIdFirst) {
  docids::State state = docids::State::fresh(2).value();
  state.next_id = 9;
  // Freed in descending order, so that handing out 3 first shows the choice goes by value and not
  // by order of release.
  state.free_id(5);
  state.free_id(3);
  EXPECT_EQ(state.allocate_id(), 3u);
  EXPECT_EQ(state.allocate_id(), 5u);
  EXPECT_FALSE(state.available_ids.has_value());  // emptied: absent, written as tag 0
  EXPECT_EQ(state.allocate_id(), 9u);
  EXPECT_EQ(state.allocate_id(), 10u);
  // Byte 6 is the free-id tag only because this tree has no root and its numbers take one byte
  // each: two revisions, order, root tag, next node and generation come before it.
  EXPECT_EQ(state.to_val().at(6), 0u);
}

TEST(IdSetCodec, PortableBytes) {
  // {1, 2, 3}: one bucket, one array container.
  Bytes small;
  // Bucket count, then the bucket's upper 32 bits, the Roaring cookie for containers without runs,
  // and the container count.
  put_le(small, 1, 8);
  put_le(small, 0, 4);
  put_le(small, 12346, 4);
  put_le(small, 1, 4);
  put_le(small, 0, 2);
  // Cardinality is stored less one, so 2 means three values.
  put_le(small, 2, 2);
  // Where the values start, counted from the cookie: cookie 4, count 4, key and cardinality 4,
  // this offset 4.
  put_le(small, 16, 4);
  for (const int v : {1, 2, 3}) put_le(small, v, 2);
  EXPECT_EQ(set_of({1, 2, 3}).to_stored(), small);
  EXPECT_EQ(small.size(), 34u);
  EXPECT_EQ(DocIdBitmap().to_stored(), Bytes(8, 0));

  const auto two = set_of({1, (std::uint64_t{1} << 32) + 1}).to_stored();
  // Each bucket takes 22 bytes: upper part 4, cookie and count 8, key and cardinality 4, offset 4,
  // one value 2. The second bucket therefore starts at byte 8 + 22.
  EXPECT_EQ(two.size(), 8u + 2 * (4 + 8 + 4 + 4 + 2));
  EXPECT_EQ(two[8 + 22], 1u);  // the second bucket's upper part

  std::vector<std::uint64_t> many;
  // An array container holds at most 4096 values; one more turns it into a bitmap of a fixed 8192
  // bytes. The largest value is 8192, so all of them share one container.
  for (std::uint64_t i = 0; i < 4097; ++i) many.push_back(i * 2);
  const auto full = set_of(many).to_stored();
  EXPECT_EQ(full.size(), 8u + 4 + 8 + 4 + 4 + 8192);
  auto read = DocIdBitmap::from_stored(full);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->len(), 4097u);
  EXPECT_EQ(read->min(), 0u);
}

TEST(IdSetCodec, LenientReading) {
  // A repeated upper part replaces the earlier bucket; bytes after the last bucket are not read.
  Bytes twice;
  put_le(twice, 2, 8);
  for (const int value : {7, 9}) {
    put_le(twice, 0, 4);
    put_le(twice, 12346, 4);
    put_le(twice, 1, 4);
    put_le(twice, 0, 2);
    // 0 stands for one value, cardinality being stored less one.
    put_le(twice, 0, 2);
    put_le(twice, 16, 4);
    put_le(twice, value, 2);
  }
  twice.push_back(0xEE);
  auto read = DocIdBitmap::from_stored(twice);
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->ids(), (std::vector<std::uint64_t>{9}));
}

TEST(IdSetCodec, RefusalsAreIoErrors) {
  Bytes header;
  put_le(header, 1, 8);
  put_le(header, 0, 4);
  Bytes bad_cookie = header;
  // A bucket header is sound in each of these, so that the fault lies in the bitmap after it.
  put_le(bad_cookie, 999, 4);
  put_le(bad_cookie, 1, 4);
  Bytes too_many = header;
  put_le(too_many, 12346, 4);
  // Container keys have 16 bits, so 65536 is the most a bitmap can have.
  put_le(too_many, 65537, 4);
  Bytes cut = header;
  put_le(cut, 12346, 4);
  // Announces one container, then ends before its key and cardinality.
  put_le(cut, 1, 4);
  Bytes descending = header;
  put_le(descending, 12346, 4);
  put_le(descending, 1, 4);
  put_le(descending, 0, 2);
  // Two values announced; 5 followed by 4 breaks the ascending order an array container requires.
  put_le(descending, 1, 2);
  put_le(descending, 16, 4);
  put_le(descending, 5, 2);
  put_le(descending, 4, 2);
  struct Case {
    Bytes bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, "I/O error: failed to fill whole buffer"},
      {bad_cookie, "I/O error: unknown cookie value"},
      {too_many, "I/O error: size is greater than supported"},
      {cut, "I/O error: failed to fill whole buffer"},
      {descending, "I/O error: invalid Roaring bitmap"},
  };
  for (const Case& c : cases) {
    auto read = DocIdBitmap::from_stored(c.bytes);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_TRUE(read.error().is<err::Io>());
    EXPECT_EQ(read.error().to_string(), c.text);
  }
}

TEST(OffsetRecordsCodec, StoredForm) {
  EXPECT_EQ(OffsetRecords{}.encode(), u32s(1, {0}));
  EXPECT_EQ(OffsetRecords{}.encode().size(), 12u);
  const OffsetRecords two{{{0, 5, 9}, {1, 0, 4}}};
  // Seven numbers: the record count 2, both text indexes (0, 1), then a start and end for each
  // record (5, 9 and 0, 4). The indexes stand together, not beside their offsets.
  EXPECT_EQ(two.encode(), u32s(7, {2, 0, 1, 5, 9, 0, 4}));
  EXPECT_EQ(OffsetRecords::try_from(two.encode()).value(), two);
  EXPECT_EQ(OffsetRecords::try_from(Bytes{}).value(), OffsetRecords{});
  // One record takes 1, 3, 5, 6; the four numbers after it are ignored.
  EXPECT_EQ(OffsetRecords::try_from(u32s(8, {1, 3, 5, 6, 77, 88, 99, 11})).value(), (OffsetRecords{{{3, 5, 6}}}));
  EXPECT_EQ(OffsetRecords::try_from(u32s(1, {0})).value(), OffsetRecords{});
}

TEST(OffsetRecordsCodec, DamagedValues) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  // The number in each message tells where the values ran out: 1 for no record count, 2 for too
  // few indexes (three announced, two present), 4 for a start without its end, 3 for a missing
  // start.
  const std::vector<Case> cases = {
      {u32s(0, {}), "Index is corrupted: OffsetRecords::try_from(1)"},
      {u32s(3, {3, 0, 1}), "Index is corrupted: OffsetRecords::try_from(2)"},
      {u32s(3, {1, 0, 5}), "Index is corrupted: OffsetRecords::try_from(4)"},
      {u32s(2, {1, 0}), "Index is corrupted: OffsetRecords::try_from(3)"},
  };
  for (const Case& c : cases) {
    auto read = OffsetRecords::try_from(c.bytes);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().to_string(), c.text);
  }
  // These fail earlier, while the number list itself is decoded: three bytes cannot hold the
  // 8-byte count, and a count of 5 has only two numbers behind it. Hence a codec error and not a
  // corrupted index.
  for (const Bytes& short_value : {Bytes{1, 0, 0}, u32s(5, {1, 0})}) {
    auto read = OffsetRecords::try_from(short_value);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().is<err::BinaryCodec>()) << read.error().to_string();
  }
}

}  // namespace engine_idx_ft_full_text_codec_test
}  // namespace tolvane::idx
