// CRC-32C (Castagnoli polynomial, reflected, initial and final value all ones) and the masked form
// that checksummed streams store, so that a checksum of data holding checksums stays well mixed.
// The processor's CRC32 instruction where it has one, else table-driven; pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <span>

namespace tolvane::util {

std::uint32_t crc32c(std::span<const std::uint8_t> bytes);

// Continues a checksum over more bytes: crc32c_extend(crc32c(a), b) == crc32c(a followed by b).
std::uint32_t crc32c_extend(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The checksum rotated right by 15 bits plus 0xa282ead8, modulo 2^32.
constexpr std::uint32_t crc32c_mask(std::uint32_t crc) { return ((crc >> 15) | (crc << 17)) + 0xa282ead8u; }

}  // namespace tolvane::util
