/*
 * Appends the fields of one storage key to a byte buffer, in call order. The first field that
 * cannot be written is remembered in failure_, and from then on every append does nothing, so
 * callers can chain calls and check once, at finish(). The head functions build on one another
 * from namespace to index and return the writer, so the caller can go on with its own markers and
 * ids.
 */
#include "engine/key/key_writer.h"

#include "engine/key/ordered/field_writers.h"
#include "engine/key/ordered/value_codec.h"

namespace tolvane::key {

namespace ko = key::ordered;

err::KeyEncodeError nul_name_error() { return err::KeyEncodeError::message("a name in a key contains a NUL byte"); }

// A record key of short names and id fits; longer keys grow from here as before.
constexpr std::size_t kTypicalKeySize = 64;

// Only capacity is set aside; the key still starts with no bytes.
KeyWriter::KeyWriter() { out_.reserve(kTypicalKeySize); }

KeyWriter& KeyWriter::byte(std::uint8_t b) {
  if (!failure_) ko::key_write_u8(out_, b);
  return *this;
}

KeyWriter& KeyWriter::marker(std::string_view bytes) {
  if (!failure_) out_.insert(out_.end(), bytes.begin(), bytes.end());
  return *this;
}

KeyWriter& KeyWriter::name(std::string_view name) {
  if (failure_) return *this;
  // Checked before writing, because a zero inside the name would read as its end and shift every
  // later field.
  if (name.find('\0') != std::string_view::npos) {
    failure_ = nul_name_error();
  } else if (auto written = ko::key_write_str(out_, name); !written) {
    failure_ = std::move(written).error();
  }
  return *this;
}

KeyWriter& KeyWriter::u32(std::uint32_t v) {
  if (!failure_) ko::u32_field_ordered_write(out_, v);
  return *this;
}

KeyWriter& KeyWriter::u64(std::uint64_t v) {
  if (!failure_) ko::u64_field_ordered_write(out_, v);
  return *this;
}

KeyWriter& KeyWriter::opt_u64(std::optional<std::uint64_t> v) {
  if (!failure_) ko::opt_u64_field_ordered_write(out_, v);
  return *this;
}

// Neither length nor terminator is written, so a reader must know the size from the key's layout.
KeyWriter& KeyWriter::fixed(std::span<const std::uint8_t> bytes) {
  if (!failure_) ko::fixed_bytes_ordered_write(out_, bytes);
  return *this;
}

KeyWriter& KeyWriter::id(const sql::Id& id) {
  if (failure_) return *this;
  // Bytes left by a write that fails partway do no harm, since finish() then returns the error and
  // not the buffer.
  if (auto written = ko::id_ordered_write(id, out_); !written) failure_ = std::move(written).error();
  return *this;
}

KeyWriter& KeyWriter::opt_id(const sql::Id* id) {
  if (failure_) return *this;
  if (auto written = ko::opt_id_field_ordered_write(out_, id); !written) failure_ = std::move(written).error();
  return *this;
}

KeyWriter& KeyWriter::values(std::span<const sql::Value> values) {
  if (failure_) return *this;
  if (auto written = ko::array_field_ordered_write(out_, values); !written) failure_ = std::move(written).error();
  return *this;
}

KeyWriter& KeyWriter::dir(sql::Dir dir) {
  if (!failure_) ko::unit3_ordered_write(out_, dir);
  return *this;
}

Result<Key> KeyWriter::finish() {
  if (failure_) return fail(err::Encode{std::move(*failure_)});
  // out_ is a member, so without the move the whole key would be copied.
  return std::move(out_);
}

KeyWriter namespace_head(std::string_view ns) {
  KeyWriter w;
  w.byte(kRootByte).byte(kLevelByte).name(ns);
  // Returned by name, because the chained calls yield a reference and returning that would copy
  // the writer.
  return w;
}

KeyWriter database_head(std::string_view ns, std::string_view db) {
  KeyWriter w = namespace_head(ns);
  w.byte(kLevelByte).name(db);
  return w;
}

KeyWriter table_head(std::string_view ns, std::string_view db, std::string_view tb) {
  KeyWriter w = database_head(ns, db);
  w.byte(kLevelByte).name(tb);
  return w;
}

KeyWriter index_head(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix) {
  KeyWriter w = table_head(ns, db, tb);
  w.byte(kIndexByte).name(ix);
  return w;
}

}  // namespace tolvane::key
