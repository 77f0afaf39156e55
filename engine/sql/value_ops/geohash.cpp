/*
 * Encoding and decoding both narrow a longitude range and a latitude range by halving, one bit a
 * step, with a flag choosing the axis. Encoding derives each bit from the coordinate and packs
 * five into an index into the alphabet; decoding turns each UTF-8 character into a number and
 * replays its bits as halvings.
 */
#include "engine/sql/value_ops/geohash.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace tolvane::sql {
namespace {

constexpr std::string_view kGeohashAlphabet = "0123456789bcdefghjkmnpqrstuvwxyz";

struct GeohashRange {
  double min;
  double max;
  double mid() const { return (min + max) * 0.5; }
};

std::uint32_t geohash_value(UChar32 c) {
  if (c < 0) return 0xFFFD;  // a malformed sequence reads as the replacement character
  if (c < 128) {
    if (auto at = kGeohashAlphabet.find(static_cast<char>(c)); at != std::string_view::npos) {
      return static_cast<std::uint32_t>(at);
    }
  }
  // The decoder looks at the lowest five bits alone, so 0xFFFD (low bits 11101, 29) decodes like
  // "x".
  return static_cast<std::uint32_t>(c);
}

}  // namespace

std::string geohash_encode(double x, double y, std::size_t length) {
  GeohashRange lon{-180.0, 180.0};
  GeohashRange lat{-90.0, 90.0};
  std::string out;
  out.reserve(length);
  // Kept across characters because five is odd: the first character starts with longitude, the
  // second with latitude.
  bool longitude = true;
  while (out.size() < length) {
    unsigned bits = 0;
    for (int i = 0; i < 5; ++i) {
      GeohashRange& r = longitude ? lon : lat;
      const double v = longitude ? x : y;
      const double mid = r.mid();
      bits <<= 1;
      // NaN fails this comparison at each step, so it encodes as 0 bits, like a value below the
      // range.
      if (v > mid) {
        bits |= 1;
        r.min = mid;
      } else {
        r.max = mid;
      }
      longitude = !longitude;
    }
    out.push_back(kGeohashAlphabet[bits]);
  }
  return out;
}

geo::Point geohash_decode(std::string_view text) {
  GeohashRange lon{-180.0, 180.0};
  GeohashRange lat{-90.0, 90.0};
  bool longitude = true;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  for (std::int64_t at = 0; at < length;) {
    UChar32 c = 0;
    // U8_NEXT moves `at` past the sequence it reads, so the loop header has no increment.
    U8_NEXT(bytes, at, length, c);
    const std::uint32_t value = geohash_value(c);
    for (std::uint32_t mask = 16; mask != 0; mask >>= 1) {
      GeohashRange& r = longitude ? lon : lat;
      const double mid = r.mid();
      if ((value & mask) != 0) {
        r.min = mid;
      } else {
        r.max = mid;
      }
      longitude = !longitude;
    }
  }
  return geo::Point{lon.mid(), lat.mid()};
}

}  // namespace tolvane::sql
