// The Snappy framing format around raw Snappy blocks: a stream identifier chunk, then data chunks
// of at most 64 KiB of input each, compressed (type 0x00) or stored as is (0x01), each carrying
// the masked CRC-32C of its uncompressed bytes. The key sets of index-tree nodes are stored this
// way. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "engine/err/inner.h"

namespace tolvane::idx {

// The whole input as one complete stream; an empty input is the stream identifier alone.
std::vector<std::uint8_t> snappy_frame_encode(std::span<const std::uint8_t> input);

// Every chunk of the stream decoded and checked, padding and skippable chunks passed over. The
// stream must start with the identifier; a reserved unskippable chunk, a bad checksum, a block
// that does not decompress or a chunk cut short fails with InvalidData.
std::expected<std::vector<std::uint8_t>, err::IoError> snappy_frame_decode(std::span<const std::uint8_t> stream);

}  // namespace tolvane::idx
