#include "engine/idx/trees/roaring_containers_check.h"

#include <bit>
#include <cstddef>
#include <optional>

namespace tolvane::idx {

namespace {

constexpr std::uint32_t kNoRunCookie = 12346;
constexpr std::uint32_t kRunCookie = 12347;
constexpr std::size_t kArrayMost = 4096;  // a fuller container without runs is a bitmap
constexpr std::size_t kBitmapWords = 1024;
constexpr std::size_t kOffsetsFromRuns = 4;  // with runs, the offset header is there from this count on

// A little-endian cursor that answers nothing once it would read past its bytes.
class LeBytes {
 public:
  explicit LeBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::uint16_t> u16() {
    if (bytes_.size() - at_ < 2) return std::nullopt;
    const auto value = static_cast<std::uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
    at_ += 2;
    return value;
  }
  std::optional<std::uint32_t> u32() {
    auto low = u16();
    if (!low) return std::nullopt;
    auto high = u16();
    if (!high) return std::nullopt;
    return std::uint32_t{*high} << 16 | *low;
  }
  std::optional<std::uint64_t> u64() {
    auto low = u32();
    if (!low) return std::nullopt;
    auto high = u32();
    if (!high) return std::nullopt;
    return std::uint64_t{*high} << 32 | *low;
  }
  std::span<const std::uint8_t> at(std::size_t from, std::size_t count) const {
    return from <= bytes_.size() && bytes_.size() - from >= count ? bytes_.subspan(from, count)
                                                                  : std::span<const std::uint8_t>{};
  }
  std::size_t position() const { return at_; }
  bool skip(std::size_t count) {
    if (bytes_.size() - at_ < count) return false;
    at_ += count;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

bool array_ascending(LeBytes& in, std::size_t cardinality) {
  std::optional<std::uint16_t> last;
  for (std::size_t i = 0; i < cardinality; ++i) {
    auto value = in.u16();
    if (!value || (last && *value <= *last)) return false;
    last = value;
  }
  return true;
}

bool bitmap_counts(LeBytes& in, std::size_t cardinality) {
  std::size_t set = 0;
  for (std::size_t i = 0; i < kBitmapWords; ++i) {
    auto word = in.u64();
    if (!word) return false;
    set += static_cast<std::size_t>(std::popcount(*word));
  }
  return set == cardinality;
}

// Runs of (start, length − 1), each beginning after the one before ends, none past 65 535.
bool runs_apart(LeBytes& in) {
  auto count = in.u16();
  if (!count) return false;
  std::optional<std::uint32_t> end;  // one past the last value of the run before
  for (std::size_t i = 0; i < *count; ++i) {
    auto start = in.u16();
    auto length = in.u16();
    if (!start || !length) return false;
    if (end && *start < *end) return false;
    const std::uint32_t next = std::uint32_t{*start} + *length + 1;
    if (next > 65536) return false;
    end = next;
  }
  return true;
}

}  // namespace

bool roaring_containers_consistent(std::span<const std::uint8_t> bytes) {
  LeBytes in{bytes};
  auto cookie = in.u32();
  if (!cookie) return false;
  std::size_t count = 0;
  std::span<const std::uint8_t> run_flags;
  const bool with_runs = (*cookie & 0xFFFF) == kRunCookie;
  if (with_runs) {
    count = (*cookie >> 16) + 1;
    run_flags = in.at(in.position(), (count + 7) / 8);
    if (!in.skip((count + 7) / 8)) return false;
  } else {
    if (*cookie != kNoRunCookie) return false;
    auto stated = in.u32();
    if (!stated) return false;
    count = *stated;
  }
  const std::size_t headers = in.position();
  const bool with_offsets = !with_runs || count >= kOffsetsFromRuns;
  LeBytes data{bytes};
  if (!data.skip(headers + 4 * count + (with_offsets ? 4 * count : 0))) return false;
  LeBytes header{bytes};
  (void)header.skip(headers);
  std::optional<std::uint16_t> last_key;
  for (std::size_t i = 0; i < count; ++i) {
    auto key = header.u16();
    auto cardinality_less_one = header.u16();
    if (!key || !cardinality_less_one || (last_key && *key <= *last_key)) return false;
    last_key = key;
    const std::size_t cardinality = std::size_t{*cardinality_less_one} + 1;
    const bool run = with_runs && (run_flags[i / 8] >> (i % 8) & 1) != 0;
    const bool ok = run                          ? runs_apart(data)
                    : cardinality <= kArrayMost ? array_ascending(data, cardinality)
                                                 : bitmap_counts(data, cardinality);
    if (!ok) return false;
  }
  return true;
}

}  // namespace tolvane::idx
