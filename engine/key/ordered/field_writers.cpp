/*
 * Appends compound key fields to the caller's buffer by combining the primitive writers. Nothing
 * is rolled back: when a nested value is refused, bytes written before it, such as an option tag,
 * stay in the buffer.
 */
#include "engine/key/ordered/field_writers.h"

#include "engine/err/result.h"

namespace tolvane::key::ordered {

void opt_u64_field_ordered_write(KeyBytes& out, std::optional<std::uint64_t> v) {
  // The tag comes first, so an absent number sorts before a present 0.
  write_option_tag(out, v.has_value());
  if (v) write_u64(out, *v);
}

EncodeResult<void> opt_id_field_ordered_write(KeyBytes& out, const sql::Id* id) {
  write_option_tag(out, id != nullptr);
  if (id == nullptr) return {};
  return id_ordered_write(*id, out);
}

EncodeResult<void> array_field_ordered_write(KeyBytes& out, std::span<const sql::Value> values) {
  // Every Value begins with its index's 0x00, so no element can be taken for the terminator.
  for (const sql::Value& v : values) TRY(value_ordered_write(v, out));
  // An empty span leaves just this byte.
  write_list_end(out);
  return {};
}

void duration_key_serialize(KeyBytes& out, const sql::Duration& d) {
  // Seconds lead so that nanos only break ties.
  write_u64(out, d.secs);
  write_u32(out, d.nanos);
}

// The enumerator's numeric value is stored, so renumbering Dir changes key bytes.
void unit3_ordered_write(KeyBytes& out, sql::Dir dir) { write_variant_index(out, static_cast<std::uint32_t>(dir)); }
void unit3_ordered_write(KeyBytes& out, sql::Gen gen) { write_variant_index(out, static_cast<std::uint32_t>(gen)); }
void unit3_ordered_write(KeyBytes& out, iam::Role role) {
  write_variant_index(out, static_cast<std::uint32_t>(role));
}

}  // namespace tolvane::key::ordered
