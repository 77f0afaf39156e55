/*
 * Parses node id text, encodes and decodes the stored membership record, and subtracts durations
 * from timestamps. The membership reader takes the fields in exactly the order the writer appends
 * them, so the two must change together. A failed step ends the read at once, and decoding
 * failures are turned into engine errors, so no half-read record is returned.
 */
#include "engine/kvs/node.h"

#include <fmt/format.h>

#include "engine/kvs/clock.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/sql/stored/varint.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/util/encoding.h"

namespace tolvane::kvs {
namespace {

constexpr std::uint8_t kMembershipRevision = 1;
constexpr std::uint8_t kTimestampRevision = 1;
constexpr std::size_t kUuidHexDigits = 32;

// Gives -1 for anything but a hex digit, which the caller must test before shifting the value.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::uint64_t> read_varint(sql::stored::StoredReader& in) {
  auto v = sql::stored::varint_read(in);
  if (!v) return fail(sql::stored::to_engine_error(sql::stored::revision_deserialize_error(std::move(v).error())));
  return *v;
}

Result<void> read_revision(sql::stored::StoredReader& in, std::string_view type, std::uint64_t expected) {
  std::uint64_t revision = TRY(read_varint(in));
  if (revision != expected) return fail(sql::stored::to_engine_error(sql::stored::unknown_variant_error(type, revision)));
  return {};
}

}  // namespace

std::string node_id_text(const NodeId& id) { return sql::uuid_text(id); }

std::expected<NodeId, std::string> node_id_parse(std::string_view text) {
  std::string_view body = text;
  if (body.starts_with("urn:uuid:")) {
    body.remove_prefix(9);
  } else if (body.size() >= 2 && body.front() == '{' && body.back() == '}') {
    body = body.substr(1, body.size() - 2);
  }
  // Hyphens only at the four group boundaries of 8-4-4-4-12, or none at all.
  const bool hyphenated = body.size() == kUuidHexDigits + 4;
  // Only 36 characters (32 digits and 4 hyphens) or 32 pass, which bounds the byte index in the
  // loop below.
  if (!hyphenated && body.size() != kUuidHexDigits) {
    return std::unexpected(fmt::format("InvalidLength {{ text: \"{}\", len: {} }}", std::string(text), text.size()));
  }
  NodeId id;
  std::size_t digit = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (c != '-') return std::unexpected(fmt::format("InvalidGroups {{ text: \"{}\", at: {} }}", std::string(text), i));
      continue;
    }
    int h = hex_digit(c);
    if (h < 0) return std::unexpected(fmt::format("InvalidCharacter {{ text: \"{}\", at: {} }}", std::string(text), i));
    std::uint8_t& b = id.bytes[digit / 2];
    // The first digit of a pair overwrites the byte with its high half and the second fills the
    // low half: 'a' then 'b' gives 0xA0, then 0xAB. Hyphens do not advance `digit`, so both forms
    // fill the same 16 bytes.
    b = static_cast<std::uint8_t>(digit % 2 == 0 ? h << 4 : b | h);
    ++digit;
  }
  return id;
}

Clock system_node_clock() {
  return [] { return Timestamp{system_clock_now()}; };
}

Val cluster_membership_write(const ClusterMembership& m) {
  Val out;
  // Pushed as a plain byte but read back as a varint, which agrees only while the revision is
  // small enough for a one-byte varint.
  out.push_back(kMembershipRevision);
  sql::stored::varint_write(m.name.size(), out);
  out.insert(out.end(), m.name.begin(), m.name.end());
  out.push_back(kTimestampRevision);
  sql::stored::varint_write(m.heartbeat.value, out);
  return out;
}

Result<ClusterMembership> cluster_membership_read(ValRef bytes) {
  sql::stored::StoredReader in(bytes);
  TRY(read_revision(in, "ClusterMembership", kMembershipRevision));
  std::uint64_t len = TRY(read_varint(in));
  // A damaged length is caught before the take, so value() below has a result and the length fits
  // size_t.
  if (len > in.remaining()) {
    return fail(sql::stored::to_engine_error(sql::stored::revision_deserialize_error(sql::stored::StoredReader::eof())));
  }
  auto name = in.take(static_cast<std::size_t>(len)).value();
  std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  if (auto bad = util::utf8_check(text)) {
    return fail(sql::stored::to_engine_error(
        sql::stored::revision_deserialize_error(err::BinaryCodecError{err::BinaryCodecError::InvalidUtf8Encoding{*bad}})));
  }
  ClusterMembership m;
  m.name = std::string(text);
  TRY(read_revision(in, "Timestamp", kTimestampRevision));
  m.heartbeat.value = TRY(read_varint(in));
  return m;
}

Result<Timestamp> timestamp_sub(Timestamp ts, const sql::Duration& d) {
  // Saturates instead of wrapping: a duration that large is never less than a timestamp.
  const std::uint64_t secs_ms = d.secs > UINT64_MAX / 1000 ? UINT64_MAX : d.secs * 1000;
  const std::uint64_t nanos_ms = d.nanos / 1000000;
  const std::uint64_t ms = secs_ms > UINT64_MAX - nanos_ms ? UINT64_MAX : secs_ms + nanos_ms;
  // Strictly less, so a result is at least 1 ms: 5000 less 1.9999 s is 5000 - 1999 = 3001, while
  // 5000 less 5 s fails.
  if (ms < ts.value) return Timestamp{ts.value - ms};
  return fail(err::TimestampOverflow{fmt::format("Failed to subtract {} from {}", ms, ts.value)});
}

}  // namespace tolvane::kvs
