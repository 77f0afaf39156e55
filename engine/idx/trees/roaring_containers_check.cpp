#include "engine/idx/trees/roaring_containers_check.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace tolvane::idx {

namespace {

constexpr std::uint32_t kNoRunCookie = 12346;
constexpr std::uint32_t kRunCookie = 12347;
constexpr std::size_t kArrayMost = 4096;  // a fuller container without runs is a bitmap
constexpr std::size_t kBitmapBytes = 8192;
constexpr std::size_t kOffsetsFromRuns = 4;  // with runs, the offset header is there from this count on

std::uint16_t le16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t le32(const std::uint8_t* at) { return std::uint32_t{le16(at)} | std::uint32_t{le16(at + 2)} << 16; }

// The bytes from `at` on, `count` of them, or nothing when the input is shorter; `at` moves past them.
const std::uint8_t* take(std::span<const std::uint8_t> bytes, std::size_t& at, std::size_t count) {
  if (at > bytes.size() || bytes.size() - at < count) return nullptr;
  const std::uint8_t* start = bytes.data() + at;
  at += count;
  return start;
}

bool array_ascending(const std::uint8_t* values, std::size_t cardinality) {
  for (std::size_t i = 1; i < cardinality; ++i) {
    if (le16(values + 2 * i) <= le16(values + 2 * (i - 1))) return false;
  }
  return true;
}

// The set bits of 1 024 words, whatever their byte order: a word's count does not depend on it.
std::size_t bitmap_bits(const std::uint8_t* words) {
  std::size_t set = 0;
  for (std::size_t i = 0; i < kBitmapBytes; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, words + i, 8);
    set += static_cast<std::size_t>(std::popcount(word));
  }
  return set;
}

#if defined(__x86_64__)
// The same through the processor's POPCNT, one instruction a word where the portable count takes
// a dozen: every write that changes a term's set checks the set first.
__attribute__((target("popcnt"))) std::size_t bitmap_bits_popcnt(const std::uint8_t* words) {
  std::size_t set = 0;
  for (std::size_t i = 0; i < kBitmapBytes; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, words + i, 8);
    set += static_cast<std::size_t>(__builtin_popcountll(word));
  }
  return set;
}

const bool kPopcntHardware = [] {
  __builtin_cpu_init();  // a static initializer may run before the runtime's own
  return __builtin_cpu_supports("popcnt") != 0;
}();
#endif

bool bitmap_counts(const std::uint8_t* words, std::size_t cardinality) {
#if defined(__x86_64__)
  if (kPopcntHardware) return bitmap_bits_popcnt(words) == cardinality;
#endif
  return bitmap_bits(words) == cardinality;
}

// Runs of (start, length − 1), each beginning after the one before ends, none past 65 535.
bool runs_apart(const std::uint8_t* runs, std::size_t count) {
  std::uint32_t end = 0;  // one past the last value of the run before
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t start = le16(runs + 4 * i);
    if (i > 0 && start < end) return false;
    end = start + le16(runs + 4 * i + 2) + 1;
    if (end > 65536) return false;
  }
  return true;
}

}  // namespace

bool roaring_containers_consistent(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  const std::uint8_t* cookie_bytes = take(bytes, at, 4);
  if (cookie_bytes == nullptr) return false;
  const std::uint32_t cookie = le32(cookie_bytes);
  std::size_t count = 0;
  const std::uint8_t* run_flags = nullptr;
  const bool with_runs = (cookie & 0xFFFF) == kRunCookie;
  if (with_runs) {
    count = (cookie >> 16) + 1;
    run_flags = take(bytes, at, (count + 7) / 8);
    if (run_flags == nullptr) return false;
  } else {
    if (cookie != kNoRunCookie) return false;
    const std::uint8_t* stated = take(bytes, at, 4);
    if (stated == nullptr) return false;
    count = le32(stated);
  }
  const std::uint8_t* header = take(bytes, at, 4 * count);
  if (header == nullptr) return false;
  if ((!with_runs || count >= kOffsetsFromRuns) && take(bytes, at, 4 * count) == nullptr) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t key = le16(header + 4 * i);
    if (i > 0 && key <= le16(header + 4 * (i - 1))) return false;
    const std::size_t cardinality = std::size_t{le16(header + 4 * i + 2)} + 1;
    if (with_runs && (run_flags[i / 8] >> (i % 8) & 1) != 0) {
      const std::uint8_t* run_count = take(bytes, at, 2);
      if (run_count == nullptr) return false;
      const std::uint8_t* runs = take(bytes, at, 4 * std::size_t{le16(run_count)});
      if (runs == nullptr || !runs_apart(runs, le16(run_count))) return false;
    } else if (cardinality <= kArrayMost) {
      const std::uint8_t* values = take(bytes, at, 2 * cardinality);
      if (values == nullptr || !array_ascending(values, cardinality)) return false;
    } else {
      const std::uint8_t* words = take(bytes, at, kBitmapBytes);
      if (words == nullptr || !bitmap_counts(words, cardinality)) return false;
    }
  }
  return true;
}

}  // namespace tolvane::idx
