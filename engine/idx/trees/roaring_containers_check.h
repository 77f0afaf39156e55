// The content check of one portable 32-bit Roaring bitmap, made on its stored bytes: container keys
// strictly ascending, an array container's values strictly ascending, a bitmap container's set
// bits as many as its stated cardinality, a run container's runs ascending, apart and inside its
// 65 536 values. The bytes are walked once, so the check costs what the bitmap's bytes cost, not
// what its ids would (a bitmap container of 65 536 ids is 1 024 words to count). The library's
// reader takes the headers' cardinalities as they are, hence this check beside it. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <span>

namespace tolvane::idx {

// `bytes` starts at the cookie and holds at least the whole bitmap (the library's size of it);
// false for content that contradicts the headers, and for bytes too short to hold what the
// headers announce.
bool roaring_containers_consistent(std::span<const std::uint8_t> bytes);

}  // namespace tolvane::idx
