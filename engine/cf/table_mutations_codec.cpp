/*
 * Turns the changes of one table into the bytes of a change-feed entry and back. Writing has two
 * stages: each mutation is encoded alone with its own revision and variant number, and the pieces
 * are then joined behind a header with the table name and their count. Reading makes one forward
 * pass with a single reader, and each step starts where the previous one stopped. No mutation's
 * length is stored, so the write and read branches of a kind must agree field for field or
 * everything after it is misread. The first failure ends the work and is returned in place of a
 * partial result.
 */
#include "engine/cf/table_mutations_codec.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/err/result.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/varint.h"
#include "engine/sql/stored/writer.h"
#include "engine/util/encoding.h"

namespace tolvane::cf {

namespace {

constexpr std::uint64_t kMutationsRevision = 1;
// The revision written for new mutations. The reader accepts 1 and this number, so raising it to 3
// without extending that check would make it refuse the revision 2 mutations already stored.
constexpr std::uint64_t kMutationRevision = 2;
constexpr std::uint64_t kMaxRevision = 0xFFFF;

// Wraps a codec failure as a revision error, so that TRY can pass it on from the functions here,
// which return RevisionResult.
template <class T>
sql::stored::RevisionResult<T> cf_codec_read(sql::stored::CodecResult<T> r) {
  if (!r) return std::unexpected(sql::stored::revision_deserialize_error(std::move(r).error()));
  return std::move(*r);
}

sql::stored::RevisionResult<std::uint64_t> cf_revision_read(sql::stored::StoredReader& in) {
  const std::uint64_t n = TRY(cf_codec_read(sql::stored::varint_read(in)));
  // Revisions are 16-bit numbers although the varint can hold more. 65535 passes here and is then
  // refused by the caller as an unknown revision; 65536 already fails here, with a different
  // message.
  if (n > kMaxRevision) {
    return std::unexpected(sql::stored::revision_deserialize_error(
        sql::stored::codec_error_from_display("Invalid u16 " + std::to_string(n) + ": you may have a version disagreement?")));
  }
  return n;
}

sql::stored::RevisionResult<void> cf_mutation_write(const TableMutation& m, sql::stored::StoredBytes& out) {
  sql::stored::varint_write(kMutationRevision, out);
  // The stored variant number is the alternative's position in TableMutation, so reordering the
  // alternatives would change the meaning of entries already written.
  sql::stored::varint_write(m.index(), out);
  return std::visit(
      [&](const auto& arm) -> sql::stored::RevisionResult<void> {
        using A = std::decay_t<decltype(arm)>;
        if constexpr (std::is_same_v<A, TableMutation::RecordSet>) {
          TRY(sql::stored::stored_write(arm.id, out));
          return sql::stored::stored_write(arm.value, out);
        } else if constexpr (std::is_same_v<A, TableMutation::RecordDelete>) {
          return sql::stored::stored_write(arm.id, out);
        } else if constexpr (std::is_same_v<A, TableMutation::TableDefine>) {
          return sql::stored::stored_write(arm.table, out);
        } else {
          // RecordSetWithPrevious is the one kind left for this branch. A new kind needs a branch
          // of its own above.
          TRY(sql::stored::stored_write(arm.id, out));
          TRY(sql::stored::stored_write(arm.previous, out));
          return sql::stored::stored_write(arm.current, out);
        }
      },
      static_cast<const TableMutation::variant&>(m));
}

sql::stored::RevisionResult<TableMutation> cf_mutation_read(sql::stored::StoredReader& in) {
  const std::uint64_t revision = TRY(cf_revision_read(in));
  if (revision != 1 && revision != kMutationRevision) {
    return std::unexpected(sql::stored::unknown_variant_error("TableMutation", revision));
  }
  const std::uint64_t variant = TRY(cf_codec_read(sql::stored::varint_read(in)));
  // The highest variant the revision knows: variant 3 is refused in a revision 1 mutation and
  // accepted in a revision 2 one.
  const std::uint64_t last = revision == 1 ? 2 : 3;
  if (variant > last) return std::unexpected(sql::stored::unknown_variant_error("TableMutation", variant));
  switch (variant) {
    case 0: {
      sql::Thing id = TRY(sql::stored::stored_read<sql::Thing>(in));
      sql::Value value = TRY(sql::stored::stored_read<sql::Value>(in));
      return TableMutation(TableMutation::RecordSet{std::move(id), std::move(value)});
    }
    case 1:
      return TableMutation(TableMutation::RecordDelete{TRY(sql::stored::stored_read<sql::Thing>(in))});
    case 2:
      return TableMutation(TableMutation::TableDefine{TRY(sql::stored::stored_read<sql::DefineTableStatement>(in))});
    // Variant 3, since larger numbers were refused above. The previous value is stored before the
    // current one.
    default: {
      sql::Thing id = TRY(sql::stored::stored_read<sql::Thing>(in));
      sql::Value previous = TRY(sql::stored::stored_read<sql::Value>(in));
      sql::Value current = TRY(sql::stored::stored_read<sql::Value>(in));
      return TableMutation(TableMutation::RecordSetWithPrevious{std::move(id), std::move(previous), std::move(current)});
    }
  }
}

}  // namespace

sql::stored::RevisionResult<std::vector<std::uint8_t>> table_mutation_encode(const TableMutation& mutation) {
  sql::stored::StoredBytes out;
  TRY(cf_mutation_write(mutation, out));
  return out;
}

sql::stored::RevisionResult<std::vector<std::uint8_t>> record_set_encode(const sql::Thing& id, const sql::Value* previous,
                                                                         const sql::Value& current) {
  using Arms = TableMutation::variant;
  // The variant numbers below are written as literals, with no TableMutation to ask for its index.
  // These checks stop the build if the two kinds move.
  static_assert(std::is_same_v<std::variant_alternative_t<0, Arms>, TableMutation::RecordSet>);
  static_assert(std::is_same_v<std::variant_alternative_t<3, Arms>, TableMutation::RecordSetWithPrevious>);
  sql::stored::StoredBytes out;
  sql::stored::varint_write(kMutationRevision, out);
  // The pointer decides the kind, not the value behind it: a pointer to NONE still writes variant
  // 3, which SHOW CHANGES presents as a create, while a null pointer writes variant 0, presented
  // as an update.
  sql::stored::varint_write(previous != nullptr ? 3 : 0, out);
  TRY(sql::stored::stored_write(id, out));
  if (previous != nullptr) TRY(sql::stored::stored_write(*previous, out));
  TRY(sql::stored::stored_write(current, out));
  return out;
}

// Copies the pieces as they are, without checking them, so each must be the complete output of
// table_mutation_encode or record_set_encode. The name's length is counted in bytes, and the name
// must be UTF-8 or decoding refuses the entry. For table "a" with one mutation the header is 0x01,
// 0x01, 'a', 0x01.
std::vector<std::uint8_t> table_mutations_join(std::string_view table,
                                               std::span<const std::vector<std::uint8_t>> mutations) {
  sql::stored::StoredBytes out;
  sql::stored::varint_write(kMutationsRevision, out);
  sql::stored::varint_write(table.size(), out);
  out.insert(out.end(), table.begin(), table.end());
  sql::stored::varint_write(mutations.size(), out);
  for (const auto& m : mutations) out.insert(out.end(), m.begin(), m.end());
  return out;
}

sql::stored::RevisionResult<std::vector<std::uint8_t>> table_mutations_encode(const TableMutations& mutations) {
  std::vector<std::vector<std::uint8_t>> each;
  each.reserve(mutations.mutations.size());
  for (const TableMutation& m : mutations.mutations) each.push_back(TRY(table_mutation_encode(m)));
  return table_mutations_join(mutations.table, each);
}

sql::stored::RevisionResult<TableMutations> table_mutations_decode(std::span<const std::uint8_t> bytes) {
  sql::stored::StoredReader in(bytes);
  const std::uint64_t revision = TRY(cf_revision_read(in));
  if (revision != kMutationsRevision) {
    return std::unexpected(sql::stored::unknown_variant_error("TableMutations", revision));
  }
  TableMutations out;
  const std::uint64_t length = TRY(cf_codec_read(sql::stored::varint_read(in)));
  // The length comes from the input; one that runs past the end, such as 5 with a single byte
  // left, fails here.
  const auto name = TRY(cf_codec_read(in.take(length)));
  const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  if (auto failure = util::utf8_check(text)) {
    return std::unexpected(sql::stored::revision_deserialize_error(
        err::BinaryCodecError{err::BinaryCodecError::InvalidUtf8Encoding{*failure}}));
  }
  out.table.assign(text);
  const std::uint64_t count = TRY(cf_codec_read(sql::stored::varint_read(in)));
  // The count comes from the input: reserve no more than the bytes left could hold.
  out.mutations.reserve(std::min<std::uint64_t>(count, in.remaining()));
  // A count larger than the mutations present fails once the reader runs out of bytes. A mutation
  // takes at least two bytes, one for its revision and one for its variant, so the bytes left are
  // a sufficient bound for the reservation above.
  for (std::uint64_t i = 0; i < count; ++i) out.mutations.push_back(TRY(cf_mutation_read(in)));
  return out;
}

}  // namespace tolvane::cf
