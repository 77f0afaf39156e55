// Edits of stored id sets against the decoded road: every edit the bytes take leaves them what the
// decoded set, changed the same way, writes; an edit they cannot take changes nothing; what earlier
// writers may have left, or damage, is no editable set.
#include "engine/idx/trees/stored_id_set_edit.h"

#include <gtest/gtest.h>
#include <roaring/roaring.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/idx/trees/doc_id_bitmap.h"

namespace tolvane::idx {
namespace engine_idx_trees_stored_id_set_edit_test {

using Bytes = std::vector<std::uint8_t>;

DocIdBitmap set_of(const std::vector<std::uint64_t>& ids) {
  DocIdBitmap set;
  for (const std::uint64_t id : ids) set.insert(id);
  return set;
}

// Seeded sets of every kind of container (arrays, bitmaps near and far from 4 096 ids, several
// containers, several upper halves), edited id by id on both roads: the bytes after each edit are
// the decoded set's, an Unfit edit leaves them as they were, and the count is the set's.
TEST(StoredIdSetEdit, EditsWriteWhatTheDecodedSetWrites) {
  std::mt19937_64 draw(11);
  std::size_t edited = 0;
  std::size_t unfit = 0;
  for (int round = 0; round < 60; ++round) {
    // Three kinds of round: a container a few ids from the array's bound of 4 096, edited within
    // it; a few ids spread wide, so that edits need new containers and upper halves; and sets of
    // any size over spans of any width.
    const int kind = round % 3;
    const std::uint64_t high = round % 5 == 4 ? std::uint64_t{1} << 32 : 0;
    const std::uint64_t span = kind == 0 ? 65'535 : std::uniform_int_distribution<std::uint64_t>(50, 400'000)(draw);
    const std::size_t most = kind == 0 ? 4099 : kind == 1 ? 30 : std::min<std::size_t>(12'000, span / 2);
    const std::size_t count = std::uniform_int_distribution<std::size_t>(kind == 0 ? 4093 : 1, most)(draw);
    std::uniform_int_distribution<std::uint64_t> pick(0, span);
    DocIdBitmap decoded;
    while (decoded.len() < count) decoded.insert(pick(draw) + (kind == 1 && decoded.len() % 3 == 0 ? high : 0));
    Bytes stored = decoded.to_stored();
    ASSERT_TRUE(stored_set_editable(stored)) << round;
    for (int step = 0; step < 400; ++step) {
      const bool add = std::bernoulli_distribution(0.5)(draw);
      // Half the time an id of the set, so removals find what they remove.
      std::uint64_t id = pick(draw) + (step % 4 == 0 ? high : 0);
      if (step % 2 == 0) {
        const std::vector<std::uint64_t> ids = decoded.ids();
        id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(draw)];
      }
      const Bytes before = stored;
      const StoredSetEdit edit = add ? stored_set_insert(stored, id) : stored_set_remove(stored, id);
      const bool changed = add ? decoded.insert(id) : decoded.remove(id);
      if (edit == StoredSetEdit::Unfit) {
        ++unfit;
        ASSERT_EQ(stored, before) << round << " " << step;
        stored = decoded.to_stored();
        if (decoded.is_empty()) break;
        ASSERT_TRUE(stored_set_editable(stored)) << round << " " << step;
        continue;
      }
      ++edited;
      ASSERT_EQ(edit == StoredSetEdit::Changed, changed) << round << " " << step << " " << id;
      ASSERT_EQ(stored, decoded.to_stored()) << round << " " << step << " " << id << (add ? " in" : " out");
      ASSERT_EQ(stored_set_len(stored), decoded.len()) << round << " " << step;
    }
  }
  // Both roads were taken.
  EXPECT_GT(edited, 10'000u);
  EXPECT_GT(unfit, 20u);
}

// The edges of each container kind: the edits a container's kind or the set's parts would have to
// change for are Unfit; the others go through and read back.
TEST(StoredIdSetEdit, EditsThatWouldChangeAContainersKindAreUnfit) {
  std::vector<std::uint64_t> full_array;
  for (std::uint64_t id = 0; id < 4096; ++id) full_array.push_back(2 * id);
  std::vector<std::uint64_t> least_bitmap = full_array;
  least_bitmap.push_back(1);
  struct Case {
    std::string what;
    std::vector<std::uint64_t> ids;
    bool add;
    std::uint64_t id;
    StoredSetEdit want;
  };
  const std::vector<Case> cases = {
      {"an array's 4 097th id", full_array, true, 1, StoredSetEdit::Unfit},
      {"an id a full array holds", full_array, true, 2, StoredSetEdit::Unchanged},
      {"out of a full array", full_array, false, 2, StoredSetEdit::Changed},
      {"a bitmap down to 4 096", least_bitmap, false, 1, StoredSetEdit::Unfit},
      {"into the least bitmap", least_bitmap, true, 3, StoredSetEdit::Changed},
      {"an id the bitmap lacks, out", least_bitmap, false, 5, StoredSetEdit::Unchanged},
      {"an array's last id", {7, 70'000}, false, 7, StoredSetEdit::Unfit},
      {"a new container", {7}, true, 70'000, StoredSetEdit::Unfit},
      {"a new upper half", {7}, true, std::uint64_t{1} << 32, StoredSetEdit::Unfit},
      {"out of a container not there", {7}, false, 70'000, StoredSetEdit::Unchanged},
      {"out of an upper half not there", {7}, false, std::uint64_t{3} << 32, StoredSetEdit::Unchanged},
      {"into the second of two", {7, 70'000, 70'002}, true, 70'001, StoredSetEdit::Changed},
      {"into the first of two", {7, 70'000}, true, 8, StoredSetEdit::Changed},
  };
  for (const Case& c : cases) {
    DocIdBitmap decoded = set_of(c.ids);
    Bytes stored = decoded.to_stored();
    ASSERT_TRUE(stored_set_editable(stored)) << c.what;
    const Bytes before = stored;
    EXPECT_EQ(c.add ? stored_set_insert(stored, c.id) : stored_set_remove(stored, c.id), c.want) << c.what;
    if (c.want == StoredSetEdit::Unfit || c.want == StoredSetEdit::Unchanged) {
      EXPECT_EQ(stored, before) << c.what;
      continue;
    }
    if (c.add) {
      decoded.insert(c.id);
    } else {
      decoded.remove(c.id);
    }
    EXPECT_EQ(stored, decoded.to_stored()) << c.what;
    EXPECT_EQ(DocIdBitmap::from_stored(stored).value(), decoded) << c.what;
  }
}

// What the lenient reader takes but this code never writes (run containers, a repeated or
// descending upper half, trailing bytes, an empty set), and damage, is no editable set: the
// decoded road reads it, or reports it.
TEST(StoredIdSetEdit, OtherLayoutsAndDamageAreNotEditable) {
  const Bytes plain = set_of({1, 2, 3, 70'000}).to_stored();
  ASSERT_TRUE(stored_set_editable(plain));
  const auto portable = [](roaring_bitmap_t* bitmap) {
    Bytes out(roaring_bitmap_portable_size_in_bytes(bitmap));
    out.resize(roaring_bitmap_portable_serialize(bitmap, reinterpret_cast<char*>(out.data())));
    roaring_bitmap_free(bitmap);
    return out;
  };
  const auto framed = [](std::vector<std::pair<std::uint32_t, Bytes>> parts) {
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(parts.size() >> (8 * i)));
    for (const auto& [high, bytes] : parts) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(high >> (8 * i)));
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
  };
  roaring_bitmap_t* runs = roaring_bitmap_create();
  roaring_bitmap_add_range(runs, 10, 5000);
  roaring_bitmap_run_optimize(runs);
  const Bytes part = Bytes(plain.begin() + 12, plain.end());
  Bytes trailing = plain;
  trailing.push_back(0);
  Bytes unsorted = set_of({1, 2, 3}).to_stored();
  unsorted[unsorted.size() - 2] = 1;  // the array's last value below the one before
  Bytes moved = plain;
  moved[12 + 16] += 2;  // the first container's offset
  struct Case {
    std::string what;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"run containers", framed({{0, portable(runs)}})},
      {"a repeated upper half", framed({{0, part}, {0, part}})},
      {"descending upper halves", framed({{1, part}, {0, part}})},
      {"bytes after the last part", trailing},
      {"no part", framed({})},
      {"values out of order", unsorted},
      {"an offset elsewhere", moved},
      {"cut short", Bytes(plain.begin(), plain.end() - 1)},
      {"nothing", Bytes{}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(stored_set_editable(c.bytes)) << c.what;
    Bytes edited = c.bytes;
    if (!edited.empty() && c.what != "values out of order") {
      EXPECT_EQ(stored_set_insert(edited, 4), StoredSetEdit::Unfit) << c.what;
      EXPECT_EQ(edited, c.bytes) << c.what;
    }
  }
}

}  // namespace engine_idx_trees_stored_id_set_edit_test
}  // namespace tolvane::idx
