// The operating system's random source (getrandom(2)). Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::util {

// Fills `out` with random bytes; blocks only until the kernel's pool is first initialised.
void random_fill(std::span<std::uint8_t> out);
std::vector<std::uint8_t> random_bytes(std::size_t n);
std::uint64_t random_u64();
// A uniform integer in [0, bound) without modulo bias; bound must be > 0.
std::uint64_t random_below(std::uint64_t bound);
// `length` characters drawn uniformly from `alphabet` (which must not be empty).
std::string random_string(std::size_t length, std::string_view alphabet);

}  // namespace tolvane::util
