// The field writers that key records and payload writers append with (the general rules are those
// of writer.h and value_codec.h).
//
//   key_write_u8                 a separator or marker byte, or a flag
//   key_write_str, key_write_bytes   a text and its 0x00 (refused when it holds 0x00)
//   u32/u64_field_ordered_write  a fixed-width number, big-endian
//   opt_u64_field_ordered_write  0x00, or 0x01 and 8 bytes
//   opt_id_field_ordered_write   0x00, or 0x01 and the Id (the record id of an index entry)
//   array_field_ordered_write    each Value, then 0x01 (the field values of an index entry)
//   byte_string_ordered_write    u64 BE length, then the bytes
//   fixed_bytes_ordered_write    the bytes alone (16-byte node and live-query ids)
//   duration_key_serialize       secs u64 BE, nanos u32 BE: 12 bytes in time order
//   unit3_ordered_write          Dir, Gen or Role as its u32 BE index (In/Rand/Viewer 0, ...)
// Plain functions over the caller's buffer; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/iam/types/role.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/key/ordered/writer.h"
#include "engine/sql/ast/dir.h"
#include "engine/sql/value/duration.h"

namespace tolvane::key::ordered {

inline void key_write_u8(KeyBytes& out, std::uint8_t b) { write_u8(out, b); }
inline EncodeResult<void> key_write_str(KeyBytes& out, std::string_view text) { return write_text(out, text); }
inline EncodeResult<void> key_write_bytes(KeyBytes& out, std::string_view text) { return write_text(out, text); }
inline void u32_field_ordered_write(KeyBytes& out, std::uint32_t v) { write_u32(out, v); }
inline void u64_field_ordered_write(KeyBytes& out, std::uint64_t v) { write_u64(out, v); }
void opt_u64_field_ordered_write(KeyBytes& out, std::optional<std::uint64_t> v);
// `id` may be null (absent).
EncodeResult<void> opt_id_field_ordered_write(KeyBytes& out, const sql::Id* id);
EncodeResult<void> array_field_ordered_write(KeyBytes& out, std::span<const sql::Value> values);
inline void byte_string_ordered_write(KeyBytes& out, std::span<const std::uint8_t> bytes) {
  write_byte_string(out, bytes);
}
inline void fixed_bytes_ordered_write(KeyBytes& out, std::span<const std::uint8_t> bytes) {
  write_fixed_bytes(out, bytes);
}
void duration_key_serialize(KeyBytes& out, const sql::Duration& d);
void unit3_ordered_write(KeyBytes& out, sql::Dir dir);
void unit3_ordered_write(KeyBytes& out, sql::Gen gen);
void unit3_ordered_write(KeyBytes& out, iam::Role role);

}  // namespace tolvane::key::ordered
