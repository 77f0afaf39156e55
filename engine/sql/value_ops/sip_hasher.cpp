// SipHash-1-3: one compression round per 8-byte block, three finishing rounds.
#include <bit>
#include <cstdint>
#include <span>

#include "engine/sql/value_ops/compare.h"
#include "engine/util/random.h"

namespace tolvane::sql {
namespace {

// Holds references, so the same rounds can update the hasher's own members in write and local
// copies in finish.
struct State {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void block(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

// Bytes fill the tail from its lowest end, so 1 then 2 gives 0x0201. An incomplete block waits in
// tail_ for the next call, which makes the hash independent of how the input is split.
void SipHasher13::write(std::span<const std::uint8_t> bytes) {
  State s{v0_, v1_, v2_, v3_};
  length_ += bytes.size();
  for (std::uint8_t byte : bytes) {
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * ntail_);
    if (++ntail_ == 8) {
      s.block(tail_);
      tail_ = 0;
      ntail_ = 0;
    }
  }
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  State s{v0, v1, v2, v3};
  // At most seven bytes are pending, so the top byte is free for the length modulo 256; 260 bytes
  // store 4.
  s.block(tail_ | (length_ << 56));
  v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Random keys are drawn once per thread, then k0 goes up by one per call, so successive calls on a
// thread return different keys.
HashKeys HashKeys::next() {
  thread_local HashKeys keys{util::random_u64(), util::random_u64()};
  HashKeys out = keys;
  ++keys.k0;
  return out;
}

std::size_t ValueHash::operator()(const Value& v) const {
  SipHasher13 hasher(keys.k0, keys.k1);
  value_hash(v, hasher);
  return static_cast<std::size_t>(hasher.finish());
}

}  // namespace tolvane::sql
