// SipHash-1-3 with a 128-bit key (k0, k1): the keyed hash of the engine's in-memory maps whose
// keys come from outside (names, patterns), so that texts chosen to collide cannot slow them down.
// Hash values live in memory only and are never stored. Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane::util {

std::uint64_t sip_hash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace tolvane::util
