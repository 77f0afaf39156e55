// The per-thread random generator of the rand:: built-ins: ChaCha with 12 rounds, keyed from the
// operating system's random source on a thread's first use and keyed afresh after every 64 KiB of
// output. Each thread has its own, so no lock is taken.
#pragma once

#include <cstdint>

namespace tolvane::fnc {

std::uint32_t thread_random_u32();
std::uint64_t thread_random_u64();
// A uniform integer in the closed range [lo, hi] (lo <= hi; the full 64-bit range is allowed).
std::int64_t thread_random_between(std::int64_t lo, std::int64_t hi);
std::uint64_t thread_random_between(std::uint64_t lo, std::uint64_t hi);

}  // namespace tolvane::fnc
