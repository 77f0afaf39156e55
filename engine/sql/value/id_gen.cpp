#include "engine/sql/value/id_gen.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/sql/text/display.h"
#include "engine/sql/value/ulid.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/util/random.h"

namespace tolvane::sql {

namespace {

// The operating system's random bytes, drawn a pool at a time for each thread, so that a random
// id costs no system call of its own (each is a few dozen bytes of the pool). The bytes are the
// system's as they came; none is handed out twice. A forked child starts from a fresh pool:
// otherwise it would hand out the ids its parent is about to.
class ThreadRandomPool {
 public:
  std::uint8_t next() {
    const unsigned generation = fork_generation_.load(std::memory_order_relaxed);
    if (used_ == pool_.size() || generation != generation_) {
      util::random_fill(pool_);
      used_ = 0;
      generation_ = generation;
    }
    return pool_[used_++];
  }

 private:
  static std::atomic<unsigned> fork_generation_;
  static const bool watching_forks_;

  std::array<std::uint8_t, 4096> pool_;
  std::size_t used_ = pool_.size();
  unsigned generation_ = 0;
};

std::atomic<unsigned> ThreadRandomPool::fork_generation_{0};
const bool ThreadRandomPool::watching_forks_ = [] {
  return ::pthread_atfork(nullptr, nullptr, [] { fork_generation_.fetch_add(1, std::memory_order_relaxed); }) == 0;
}();

// The characters of a random id, each uniform over the alphabet: bytes at or above the largest
// multiple of the alphabet's size are skipped.
std::string random_id_text() {
  constexpr std::size_t kBase = kRandomIdAlphabet.size();
  constexpr unsigned kLimit = 256 - 256 % kBase;
  thread_local ThreadRandomPool pool;
  std::string out;
  out.reserve(kRandomIdLength);
  while (out.size() < kRandomIdLength) {
    const std::uint8_t b = pool.next();
    if (b < kLimit) out.push_back(kRandomIdAlphabet[b % kBase]);
  }
  return out;
}

}  // namespace

Id id_rand() { return Id(random_id_text()); }

Id id_uuid() { return Id(uuid_text(uuid_v7())); }

Id id_ulid() { return Id(ulid_new()); }

Thing thing_rand(std::string_view tb) { return Thing{std::string(tb), id_rand()}; }

Id id_from_number(const Number& n) {
  switch (n.index()) {
    case 0:
      return Id(std::get<0>(n));
    case 1: {
      // the value text of a float without its "f" suffix (infinities and NaN carry none)
      std::string text = display(Value(n));
      if (!text.empty() && text.back() == 'f') text.pop_back();
      return Id(std::move(text));
    }
    default:
      return Id(std::get<2>(n).to_string());
  }
}

Thing thing_from_texts(std::string_view tb, std::string_view id) {
  return Thing{std::string(tb), Id(std::string(id))};
}

Thing thing_from_table_id(std::string_view tb, Id id) { return Thing{std::string(tb), std::move(id)}; }

std::string random_code() { return util::random_string(kRandomCodeLength, kRandomCodeAlphabet); }

}  // namespace tolvane::sql
