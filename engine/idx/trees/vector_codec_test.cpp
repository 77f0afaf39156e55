// The byte layouts of the vectors and M-tree node bodies, as one table of cases, and the vector
// reader's failures and round trip.
#include "engine/idx/trees/vector_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/stored/test_support.h"
#include "engine/util/encoding.h"

namespace tolvane::idx {
namespace engine_idx_trees_vector_codec_test {

using sql::stored::CodecResult;
using sql::stored::StoredBytes;
using sql::stored::StoredReader;
using sql::stored::testing::Bytes8;
using sql::stored::testing::hex;

// The list's element type picks the variant alternative, so this gives an F32 vector.
Vector f32s(std::vector<float> v) { return Vector{std::move(v)}; }

// Pins exact bytes, low byte first: 1.0f is 0x3F800000 and appears as 00 00 80 3F.
TEST(VectorCodec, Layouts) {
  struct Case {
    std::string name;
    std::function<void(StoredBytes&)> write;
    Bytes8 expected;
  };
  const std::vector<Case> cases = {
      {"vector F32", [](auto& o) { vector_fixed_write(f32s({1.0f, 2.0f}), o); },
       hex("01 00 00 00  02 00 00 00 00 00 00 00  00 00 80 3F  00 00 00 40")},
      {"vector I16", [](auto& o) { vector_fixed_write(Vector{std::vector<std::int16_t>{-1}}, o); },
       hex("04 00 00 00  01 00 00 00 00 00 00 00  FF FF")},
      {"vector F64 empty", [](auto& o) { vector_fixed_write(Vector{std::vector<double>{}}, o); },
       hex("00 00 00 00  00 00 00 00 00 00 00 00")},
      {"node body empty",
       [](auto& o) {
         // No entries means the value writer is never called and only the eight-byte count of zero
         // appears.
         std::vector<std::pair<Vector, int>> none;
         (void)mtree_node_body_write(none, o, [](int, StoredBytes&) -> CodecResult<void> { return {}; });
       },
       hex("00 00 00 00 00 00 00 00")},
      {"node body leaf",
       [](auto& o) {
         // Handles rather than plain vectors, so this case goes through the dereferencing branch
         // of mtree_node_body_write.
         std::vector<std::pair<VectorHandle, double>> leaf{{std::make_shared<Vector>(f32s({1.0f})), 0.5}};
         (void)mtree_node_body_write(leaf, o, [](double d, StoredBytes& out) -> CodecResult<void> {
           // After the vector come the parent distance, 0.5 as E0 3F in its top bytes, and the
           // one-byte string AA behind its own count.
           sql::stored::mtree_leaf_value_write(d, std::vector<std::uint8_t>{0xAA}, out);
           return {};
         });
       },
       hex("01 00 00 00 00 00 00 00  01 00 00 00  01 00 00 00 00 00 00 00  00 00 80 3F"
           "00 00 00 00 00 00 E0 3F  01 00 00 00 00 00 00 00 AA")},
  };
  for (const auto& c : cases) {
    Bytes8 out;
    c.write(out);
    // Compared as hex text so that a mismatch prints readable bytes, with the case name beside
    // them.
    EXPECT_EQ(util::hex_encode(out), util::hex_encode(c.expected)) << c.name;
  }
}

TEST(VectorCodec, UnknownKindFailsAndAVectorReadsBackToItsEnd) {
  // Tag 5 is one past the last kind. The eight zero bytes after it form a valid count, without
  // which the reader would fail before looking at the tag.
  Bytes8 bad_kind = hex("05 00 00 00 00 00 00 00 00 00 00 00");
  StoredReader in(bad_kind);
  EXPECT_EQ(vector_fixed_read(in).error().to_string(), "Unknown 'Vector' variant 5.");
  StoredBytes out;
  vector_fixed_write(Vector{std::vector<std::int32_t>{-5, 7}}, out);
  // A second list follows the vector in the same buffer. It reads back correctly only if the
  // vector reader stops exactly at the vector's last byte, and the final check shows that nothing
  // is left over.
  sql::stored::node_ids_fixed_write(std::vector<std::uint64_t>{1, 2}, out);
  StoredReader back(out);
  EXPECT_EQ(vector_fixed_read(back).value(), (Vector{std::vector<std::int32_t>{-5, 7}}));
  EXPECT_EQ(sql::stored::node_ids_fixed_read(back).value(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_TRUE(back.empty());
}

}  // namespace engine_idx_trees_vector_codec_test
}  // namespace tolvane::idx
