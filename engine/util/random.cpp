#include "engine/util/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace tolvane::util {

void random_fill(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // getrandom only fails on an unsupported kernel; there is no sound way on without randomness.
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  random_fill(out);
  return out;
}

std::uint64_t random_u64() {
  std::uint8_t b[8];
  random_fill(b);
  std::uint64_t v = 0;
  for (auto x : b) v = (v << 8) | x;
  return v;
}

std::uint64_t random_below(std::uint64_t bound) {
  if (bound <= 1) return 0;
  // Reject the top slice that would bias the modulo.
  const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % bound);
  for (;;) {
    std::uint64_t v = random_u64();
    if (v < limit) return v % bound;
  }
}

std::string random_string(std::size_t length, std::string_view alphabet) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) out.push_back(alphabet[random_below(alphabet.size())]);
  return out;
}

}  // namespace tolvane::util
