/*
 * Turns bytes into a chunked, checksummed stream and back. The encoder cuts its input into blocks
 * that are compressed independently and writes each in whichever of two forms pays off. The
 * decoder walks the chunks in order, appends each block to one output buffer and checks the
 * checksum over the bytes just appended, so a wrong decompression is caught too. Any failure
 * returns only the error, and the output gathered so far is dropped. Both directions share the
 * block limit and the identifier bytes, so a change to either constant affects streams already
 * stored.
 */
#include "engine/idx/trees/snappy_frame.h"

#include <snappy.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "engine/util/crc32c.h"

namespace tolvane::idx {

namespace {

// The encoder cuts at this size and the decoder refuses larger blocks, so the two must agree.
constexpr std::size_t kFrameMaxBlock = 65536;
// The first four bytes are an ordinary chunk header, type and length; the decoder compares only
// the six body bytes after them.
constexpr std::array<std::uint8_t, 10> kFrameStreamId = {0xff, 0x06, 0x00, 0x00, 0x73, 0x4e, 0x61, 0x50, 0x70, 0x59};

// Low byte first, bits above 24 lost; the largest length passed here is 65536 + 4.
void frame_put_u24(std::vector<std::uint8_t>& out, std::size_t n) {
  out.push_back(static_cast<std::uint8_t>(n));
  out.push_back(static_cast<std::uint8_t>(n >> 8));
  out.push_back(static_cast<std::uint8_t>(n >> 16));
}

void frame_put_u32(std::vector<std::uint8_t>& out, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

std::unexpected<err::IoError> frame_invalid(std::string text) {
  return std::unexpected(err::IoError::custom(err::IoErrorKind::InvalidData, std::move(text)));
}

}  // namespace

std::vector<std::uint8_t> snappy_frame_encode(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> out(kFrameStreamId.begin(), kFrameStreamId.end());
  // One room for every block's compressed bytes, left unfilled: the compressor writes it.
  const std::size_t room = snappy::MaxCompressedLength(std::min(kFrameMaxBlock, input.size()));
  const auto packed = std::make_unique_for_overwrite<char[]>(room);
  // 150 000 bytes make blocks of 65536, 65536 and 18928; empty input never enters the loop.
  for (std::size_t at = 0; at < input.size(); at += kFrameMaxBlock) {
    auto block = input.subspan(at, std::min(kFrameMaxBlock, input.size() - at));
    std::uint32_t crc = util::crc32c_mask(util::crc32c(block));
    std::size_t packed_size = 0;
    snappy::RawCompress(reinterpret_cast<const char*>(block.data()), block.size(), packed.get(), &packed_size);
    // Compression that saves less than an eighth is not worth the reader's time.
    if (packed_size < block.size() - block.size() / 8) {
      out.push_back(0x00);
      // The length counts the four checksum bytes as well as the data.
      frame_put_u24(out, packed_size + 4);
      frame_put_u32(out, crc);
      out.insert(out.end(), packed.get(), packed.get() + packed_size);
    } else {
      // A full block lands here once it packs to 57344 bytes or more. Below eight bytes the eighth
      // rounds to zero, so any saving at all is enough to compress.
      out.push_back(0x01);
      frame_put_u24(out, block.size() + 4);
      frame_put_u32(out, crc);
      out.insert(out.end(), block.begin(), block.end());
    }
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, err::IoError> snappy_frame_decode(std::span<const std::uint8_t> stream) {
  std::vector<std::uint8_t> out;
  bool identified = false;
  std::size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < 4) return frame_invalid("snappy frame: chunk header cut short");
    std::uint8_t type = stream[at];
    std::size_t len = std::size_t(stream[at + 1]) | std::size_t(stream[at + 2]) << 8 | std::size_t(stream[at + 3]) << 16;
    at += 4;
    // Compared with what remains, so no sum can overflow and the subspan below stays in range.
    if (len > stream.size() - at) return frame_invalid("snappy frame: chunk cut short");
    auto body = stream.subspan(at, len);
    // Moved before the type is looked at, so the branches that continue still advance.
    at += len;
    if (type == 0xff) {
      // An identifier may come again later, so streams laid end to end decode as one.
      if (!std::equal(body.begin(), body.end(), kFrameStreamId.begin() + 4, kFrameStreamId.end()) ||
          body.size() != 6)
        return frame_invalid("snappy frame: invalid stream identifier");
      identified = true;
      continue;
    }
    if (!identified) return frame_invalid("snappy frame: stream identifier missing");
    if (type >= 0x80) continue;  // padding (0xfe) and the reserved skippable chunks
    if (type > 0x01) return frame_invalid("snappy frame: unsupported chunk type " + std::to_string(type));
    if (body.size() < 4) return frame_invalid("snappy frame: data chunk without checksum");
    std::uint32_t want = std::uint32_t(body[0]) | std::uint32_t(body[1]) << 8 | std::uint32_t(body[2]) << 16 |
                         std::uint32_t(body[3]) << 24;
    auto data = body.subspan(4);
    // Marks where this chunk's output begins, since its checksum covers no earlier block.
    std::size_t from = out.size();
    if (type == 0x01) {
      if (data.size() > kFrameMaxBlock) return frame_invalid("snappy frame: uncompressed chunk too large");
      out.insert(out.end(), data.begin(), data.end());
    } else {
      const char* raw = reinterpret_cast<const char*>(data.data());
      std::size_t n = 0;
      if (!snappy::GetUncompressedLength(raw, data.size(), &n)) return frame_invalid("snappy frame: corrupt block");
      // The size the block claims is bounded before the buffer grows, so one chunk adds at most 64
      // KiB.
      if (n > kFrameMaxBlock) return frame_invalid("snappy frame: compressed chunk too large");
      out.resize(from + n);
      if (!snappy::RawUncompress(raw, data.size(), reinterpret_cast<char*>(out.data() + from)))
        return frame_invalid("snappy frame: corrupt block");
    }
    // Viewed only after `out` has grown, because growing may move its storage.
    auto got = std::span<const std::uint8_t>(out).subspan(from);
    if (util::crc32c_mask(util::crc32c(got)) != want) return frame_invalid("snappy frame: checksum mismatch");
  }
  // Reached without an identifier only when the stream is empty.
  if (!identified) return frame_invalid("snappy frame: stream identifier missing");
  return out;
}

}  // namespace tolvane::idx
