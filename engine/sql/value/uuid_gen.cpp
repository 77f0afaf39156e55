/*
 * Makes random and time-ordered UUIDs and renders them as text. uuid_v7 settles a timestamp and
 * counter under a mutex, then hands them to uuid_v7_from, which only lays out bits. Order rests on
 * the remembered last millisecond, not on the wall clock, which may step back.
 */
#include "engine/sql/value/uuid_gen.h"

#include <chrono>
#include <mutex>

#include "engine/util/random.h"

namespace tolvane::sql {

namespace {

std::uint64_t unix_millis_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : std::uint64_t(ms);
}

}  // namespace

Uuid uuid_v4() {
  Uuid u;
  util::random_fill(u.bytes);
  // Six fixed bits, the version in byte 6 and the variant in byte 8, leave 122 random ones.
  u.bytes[6] = std::uint8_t((u.bytes[6] & 0x0F) | 0x40);
  u.bytes[8] = std::uint8_t((u.bytes[8] & 0x3F) | 0x80);
  return u;
}

Uuid uuid_v7_from(std::uint64_t unix_ms, std::uint64_t counter, std::uint32_t random) {
  Uuid u;
  for (int i = 0; i < 6; ++i) u.bytes[std::size_t(i)] = std::uint8_t(unix_ms >> (40 - 8 * i));
  // The counter is split 4, 8, 6 and 24 bits around the version and variant: 2^41 - 1 gives 0x77,
  // 0xFF, 0xBF, then three 0xFF bytes. Bits above the 42nd are dropped.
  u.bytes[6] = std::uint8_t(0x70 | ((counter >> 38) & 0x0F));
  u.bytes[7] = std::uint8_t(counter >> 30);
  u.bytes[8] = std::uint8_t(0x80 | ((counter >> 24) & 0x3F));
  u.bytes[9] = std::uint8_t(counter >> 16);
  u.bytes[10] = std::uint8_t(counter >> 8);
  u.bytes[11] = std::uint8_t(counter);
  for (int i = 0; i < 4; ++i) u.bytes[std::size_t(12 + i)] = std::uint8_t(random >> (24 - 8 * i));
  return u;
}

Uuid uuid_v7() {
  constexpr std::uint64_t kCounterMax = (std::uint64_t{1} << 42) - 1;
  // Starting in the lower half leaves at least 2^41 increments before a carry into the timestamp.
  constexpr std::uint64_t kCounterStart = std::uint64_t{1} << 41;  // a random start below this
  static std::mutex mutex;
  static std::uint64_t last_ms = 0;
  static std::uint64_t counter = 0;
  std::uint64_t ms = unix_millis_now();
  std::uint64_t count = 0;
  {
    std::lock_guard lock(mutex);
    if (ms > last_ms) {
      last_ms = ms;
      counter = util::random_below(kCounterStart);
    } else if (counter < kCounterMax) {
      ++counter;  // the same millisecond, or a clock that went back
    } else {
      ++last_ms;  // the counter ran out: borrow the next millisecond
      counter = util::random_below(kCounterStart);
    }
    // Both are copied under the lock, as another thread may advance the statics once it is
    // released.
    ms = last_ms;
    count = counter;
  }
  return uuid_v7_from(ms, count, static_cast<std::uint32_t>(util::random_u64()));
}

std::string uuid_text(const Uuid& uuid) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[uuid.bytes[i] >> 4];
    out += kHex[uuid.bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace tolvane::sql
