// The geohash codec: a longitude and latitude as a text of base-32 characters ("0"-"9", "b"-"z"
// without "i", "l", "o"), five bits a character, the bits alternating between longitude and
// latitude from the first; and a text back to the centre of the cell it names. A coordinate on a
// midpoint goes to the lower half; coordinates beyond the ranges give all-1 or all-0 bits.
// Decoding reads any other character by the lowest five bits of its code point. Neither fails.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/sql/value/geometry.h"

namespace tolvane::sql {

std::string geohash_encode(double x, double y, std::size_t length);
geo::Point geohash_decode(std::string_view text);

}  // namespace tolvane::sql
