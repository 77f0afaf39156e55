/*
 * Pins down the stored form of a table's changes from both sides: fixed bytes that must be written
 * and read exactly, round trips through encoder and decoder, and malformed input that must be
 * refused with an exact message. Entries outlive the program that wrote them, so a failure on the
 * fixed bytes means that stored entries would no longer be read the same way. The tests are
 * independent of each other.
 */
#include "engine/cf/table_mutations_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/err/engine_error.h"

namespace tolvane::cf {
namespace engine_cf_table_mutations_codec_test {

using Bytes = std::vector<std::uint8_t>;

sql::Thing thing_of(std::string tb, std::int64_t id) { return sql::Thing{std::move(tb), sql::Id(id)}; }

// Returns the failure as the engine words it. EXPECT_FALSE does not stop the function, so the
// early return keeps error() from being called on a result that holds a value.
std::string decode_failure(const Bytes& bytes) {
  auto decoded = table_mutations_decode(bytes);
  EXPECT_FALSE(decoded.has_value());
  if (decoded) return {};
  return sql::stored::to_engine_error(decoded.error()).to_string();
}

// Compares in both directions against literal bytes. A change made alike to the encoder and the
// decoder would still pass a round trip, but not this test.
TEST(TableMutationsCodec, DeleteHasItsGoldenBytes) {
  const TableMutations m{"a", {TableMutation::RecordDelete{thing_of("a", 1)}}};
  // revision 1, "a", one mutation; revision 2, variant 1, Thing a:1.
  const Bytes golden{0x01, 0x01, 'a', 0x01, 0x02, 0x01, 0x01, 0x01, 'a', 0x01, 0x00, 0x02};
  EXPECT_EQ(table_mutations_encode(m).value(), golden);
  EXPECT_EQ(table_mutations_decode(golden).value(), m);
}

TEST(TableMutationsCodec, EveryVariantRoundTripsInOrder) {
  sql::DefineTableStatement def;
  def.name = sql::Ident{"cam_a"};
  def.id = 7;
  // One mutation of each kind, in the order of their variant numbers 0 to 3. As no lengths are
  // stored between them, a kind that read too few or too many bytes would also spoil those after
  // it.
  const TableMutations m{"cam_a",
                         {TableMutation::RecordSet{thing_of("cam_a", 1), sql::Value(sql::Strand{"smoke"})},
                          TableMutation::RecordDelete{thing_of("cam_a", 2)}, TableMutation::TableDefine{def},
                          TableMutation::RecordSetWithPrevious{thing_of("cam_a", 3), sql::Value(),
                                                               sql::Value(sql::Number(std::int64_t{5}))}}};
  Bytes bytes = table_mutations_encode(m).value();
  EXPECT_EQ(table_mutations_decode(bytes).value(), m);
  // Trailing bytes are not read.
  bytes.push_back(0xAB);
  EXPECT_EQ(table_mutations_decode(bytes).value(), m);
}

// A record's change written from its values where they are is the mutation's own stored form.
TEST(TableMutationsCodec, ARecordChangeFromItsValuesIsItsMutationsBytes) {
  const sql::Thing id = thing_of("a", 7);
  const sql::Value before(sql::Strand{"was"});
  // A length of 3000 does not fit in one byte, so the comparison also covers a longer length
  // prefix.
  const sql::Value after(sql::Strand{std::string(3000, 'x')});
  EXPECT_EQ(record_set_encode(id, nullptr, after).value(),
            table_mutation_encode(TableMutation::RecordSet{id, after}).value());
  EXPECT_EQ(record_set_encode(id, &before, after).value(),
            table_mutation_encode(TableMutation::RecordSetWithPrevious{id, before, after}).value());
}

TEST(TableMutationsCodec, EmptyListDecodes) {
  const Bytes bytes{0x01, 0x02, 't', 'b', 0x00};
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(table_mutations_decode(bytes).value(), (TableMutations{"tb", {}}));
}

TEST(TableMutationsCodec, RefusesUnknownRevisionsAndVariants) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  // After the outer revision, the name and the count come the mutation's revision and its variant.
  // Two cases give the same text for different reasons: in 0x01, 0x03 the variant 3 is unknown to
  // revision 1, while in 0x03, 0x00 the revision itself is 3. The name cases declare one byte that
  // is not UTF-8, and five bytes where one follows.
  const std::vector<Case> cases{
      {{0x02, 0x01, 'a', 0x00}, "Versioned error: A deserialization error occured: Unknown 'TableMutations' variant 2."},
      // a revision-1 mutation knows no variant 3
      {{0x01, 0x01, 'a', 0x01, 0x01, 0x03}, "Versioned error: A deserialization error occured: Unknown 'TableMutation' variant 3."},
      {{0x01, 0x01, 'a', 0x01, 0x02, 0x04}, "Versioned error: A deserialization error occured: Unknown 'TableMutation' variant 4."},
      {{0x01, 0x01, 'a', 0x01, 0x03, 0x00}, "Versioned error: A deserialization error occured: Unknown 'TableMutation' variant 3."},
      // The codec's own failures in their debugging form.
      {{0xFC, 0x00, 0x00, 0x01, 0x00},
       R"(Versioned error: A deserialization error occured: Custom("Invalid u16 65536: you may have a version disagreement?"))"},
      {{0x01, 0x01, 0xFF, 0x00},
       "Versioned error: A deserialization error occured: InvalidUtf8Encoding(Utf8Error { valid_up_to: 0, error_len: Some(1) })"},
      {{0x01, 0x05, 'a'},
       R"(Versioned error: A deserialization error occured: Io(Error { kind: UnexpectedEof, message: "failed to fill whole buffer" }))"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_failure(c.bytes), c.text);
}

TEST(TableMutationsCodec, RefusesTruncatedInput) {
  const Bytes whole = table_mutations_encode({"a", {TableMutation::RecordDelete{thing_of("a", 1)}}}).value();
  // Tries each proper prefix, from no bytes to all but the last. The encoding ends with a field
  // the mutation needs, so no shorter prefix is a complete entry.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    EXPECT_FALSE(table_mutations_decode(std::span(whole).first(n)).has_value()) << n;
  }
  // A huge count with nothing behind it fails without reserving memory for it.
  EXPECT_FALSE(table_mutations_decode(Bytes{0x01, 0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
}

}  // namespace engine_cf_table_mutations_codec_test
}  // namespace tolvane::cf
