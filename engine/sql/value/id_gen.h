// Record ids and secret codes made by the engine. Every random part comes from the operating
// system's random source (random ids through a per-thread pool of its bytes).
#pragma once

#include <string>
#include <string_view>

#include "engine/sql/value/number.h"
#include "engine/sql/value/thing.h"

namespace tolvane::sql {

inline constexpr std::string_view kRandomIdAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kRandomCodeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::size_t kRandomIdLength = 20;
inline constexpr std::size_t kRandomCodeLength = 128;

// 20 characters of 0-9a-z.
Id id_rand();
// A String id holding the text of a new version 7 uuid (not a Uuid value).
Id id_uuid();
// A String id holding a new ULID.
Id id_ulid();
Thing thing_rand(std::string_view tb);
// Int keeps its number; a Float or Decimal becomes a String id of its text (2.0 gives "2").
Id id_from_number(const Number& n);
Thing thing_from_texts(std::string_view tb, std::string_view id);
Thing thing_from_table_id(std::string_view tb, Id id);
// 128 characters of A-Za-z0-9: the codes of definitions and tokens.
std::string random_code();

}  // namespace tolvane::sql
