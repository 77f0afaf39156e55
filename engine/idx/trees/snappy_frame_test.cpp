// The framing around Snappy blocks: the stream identifier, both data chunk kinds, chunks of at most
// 64 KiB, skippable chunks, and what the decoder refuses.
#include "engine/idx/trees/snappy_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/util/crc32c.h"
#include "engine/util/encoding.h"

namespace tolvane::idx {
namespace engine_idx_trees_snappy_frame_test {

using Bytes = std::vector<std::uint8_t>;

// The length field counts the body alone, not the four header bytes, and is written low byte first
// in 24 bits: a body of 65541 bytes (0x010005) gives 05 00 01. The body must stay below 16 MiB, as
// higher bits are dropped.
Bytes chunk(std::uint8_t type, const Bytes& body) {
  Bytes out{type, static_cast<std::uint8_t>(body.size()), static_cast<std::uint8_t>(body.size() >> 8),
            static_cast<std::uint8_t>(body.size() >> 16)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The checksum is the masked CRC-32C of the uncompressed data and sits inside the body, so the
// chunk length is the data size plus 4.
Bytes raw_chunk(const Bytes& data) {
  std::uint32_t crc = util::crc32c_mask(util::crc32c(data));
  Bytes body{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc >> 16),
             static_cast<std::uint8_t>(crc >> 24)};
  body.insert(body.end(), data.begin(), data.end());
  return chunk(0x01, body);
}

// Itself a chunk: type 0xff, length 6, then the bytes "sNaPpY".
const Bytes kStreamId = {0xff, 0x06, 0x00, 0x00, 0x73, 0x4e, 0x61, 0x50, 0x70, 0x59};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SnappyFrame, EncodesInChunksOfAtMost64KiB) {
  // Eight zero bytes: too short to gain from compression, so stored as they are.
  Bytes zeros(8, 0);
  EXPECT_EQ(snappy_frame_encode(zeros), cat({kStreamId, raw_chunk(zeros)}));
  // Empty input still yields the identifier, since the decoder refuses a stream of no bytes.
  EXPECT_EQ(snappy_frame_encode({}), kStreamId);

  // 200 KiB of repeated text: four compressed chunks (64 + 64 + 64 + 8 KiB of input).
  std::string text;
  while (text.size() < 200 * 1024) text += "room_north cam_a cam_b ";
  // The loop overshoots by part of a phrase; trimming to 204800 bytes leaves 3 * 65536 + 8192,
  // hence four chunks.
  text.resize(200 * 1024);
  Bytes input(text.begin(), text.end());
  Bytes framed = snappy_frame_encode(input);
  ASSERT_TRUE(std::equal(kStreamId.begin(), kStreamId.end(), framed.begin()));
  int chunks = 0;
  for (std::size_t at = kStreamId.size(); at < framed.size(); ++chunks) {
    EXPECT_EQ(framed[at], 0x00);
    // Steps over the 4-byte header and the body it announces, landing on the next chunk's type.
    at += 4 + (framed[at + 1] | framed[at + 2] << 8 | framed[at + 3] << 16);
  }
  EXPECT_EQ(chunks, 4);
  EXPECT_LT(framed.size(), input.size() / 4);
  EXPECT_EQ(snappy_frame_decode(framed), input);

  // Random bytes do not compress: stored chunks.
  std::mt19937 rng(3);
  // More than 65536 bytes, so the round trip also crosses a chunk boundary.
  Bytes noise(70000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  Bytes framed_noise = snappy_frame_encode(noise);
  EXPECT_EQ(framed_noise[kStreamId.size()], 0x01);
  EXPECT_EQ(snappy_frame_decode(framed_noise), noise);
}

TEST(SnappyFrame, DecoderPassesOverPaddingAndSkippableChunks) {
  Bytes data{1, 2, 3};
  // The second identifier, in mid-stream, must add no output and not end decoding.
  Bytes stream = cat({kStreamId, chunk(0xfe, {0, 0}), raw_chunk(data), chunk(0x80, {9}), kStreamId, raw_chunk(data)});
  EXPECT_EQ(snappy_frame_decode(stream), (Bytes{1, 2, 3, 1, 2, 3}));
}

TEST(SnappyFrame, DecoderRefuses) {
  Bytes data{1, 2, 3};
  Bytes bad_crc = raw_chunk(data);
  // Index 4 is the checksum's first byte, just past the header; the data stays intact.
  bad_crc[4] ^= 1;
  // After four checksum bytes, the block's length varint never ends: each 0xff has its
  // continuation bit set.
  Bytes bad_block = chunk(0x00, {0, 0, 0, 0, 0xff, 0xff, 0xff});
  // Each stream breaks one rule. "cut chunk" announces 7 bytes but carries 2; the oversized chunk
  // has a valid checksum, so only its 65537 bytes, one past the limit, can refuse it.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"no identifier", raw_chunk(data)},
      {"wrong identifier", cat({chunk(0xff, {'s', 'N', 'a', 'P', 'p', 'X'}), raw_chunk(data)})},
      {"reserved chunk", cat({kStreamId, chunk(0x02, {})})},
      {"checksum", cat({kStreamId, bad_crc})},
      {"corrupt block", cat({kStreamId, bad_block})},
      {"cut header", cat({kStreamId, Bytes{0x01, 0x07}})},
      {"cut chunk", cat({kStreamId, Bytes{0x01, 0x07, 0x00, 0x00, 1, 2}})},
      {"no checksum", cat({kStreamId, chunk(0x01, {1, 2})})},
      {"oversized stored chunk", cat({kStreamId, raw_chunk(Bytes(65537, 7))})},
  };
  for (const auto& [name, stream] : cases) {
    auto decoded = snappy_frame_decode(stream);
    // Must stop the test on failure, because error() below needs a result that holds an error.
    ASSERT_FALSE(decoded.has_value()) << name;
    EXPECT_EQ(decoded.error().kind, err::IoErrorKind::InvalidData) << name;
  }
}

}  // namespace engine_idx_trees_snappy_frame_test
}  // namespace tolvane::idx
