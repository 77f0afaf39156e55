/*
 * Pins down the stored bytes of a membership record, the texts of node ids, timestamp subtraction
 * and the counter read from a versionstamp. Most tests run a table of inputs with exact expected
 * bytes or error texts, so a change of wording or encoding shows up as a failure here.
 */
#include "engine/kvs/node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::kvs {
namespace engine_kvs_node_test {

using Bytes = std::vector<std::uint8_t>;

TEST(ClusterMembershipCodec, WritesTheDocumentedBytes) {
  struct Case {
    ClusterMembership m;
    Bytes bytes;
  };
  // The heartbeats cover three varint widths: 250 is a single byte, 1000 (0x03E8) is FB and two
  // bytes, low byte first, and the last is FD and eight bytes.
  const std::vector<Case> cases = {
      {{"abc", {1000}}, {0x01, 0x03, 'a', 'b', 'c', 0x01, 0xFB, 0xE8, 0x03}},
      {{"ab", {5}}, {0x01, 0x02, 'a', 'b', 0x01, 0x05}},
      {{"ab", {1000}}, {0x01, 0x02, 'a', 'b', 0x01, 0xFB, 0xE8, 0x03}},
      {{"", {0}}, {0x01, 0x00, 0x01, 0x00}},
      {{"n", {250}}, {0x01, 0x01, 'n', 0x01, 250}},
      {{"n", {1'700'000'000'000}}, {0x01, 0x01, 'n', 0x01, 0xFD, 0x00, 0x68, 0xE5, 0xCF, 0x8B, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cluster_membership_write(c.m), c.bytes) << c.m.name;
    // Decodes the table's bytes rather than the writer's output, so a mistake made alike in writer
    // and reader cannot cancel out.
    auto back = cluster_membership_read(c.bytes);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, c.m);
  }
}

TEST(ClusterMembershipCodec, DamagedBytesFailWithTheirText) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  // The inputs break off at successive points: no revision, a name of 5 with one byte left, and a
  // timestamp without its value. The last has a complete layout, so only the UTF-8 check can
  // refuse it.
  const std::vector<Case> cases = {
      {{0x02, 0x00, 0x01, 0x00}, "Versioned error: A deserialization error occured: Unknown 'ClusterMembership' variant 2."},
      {{0x01, 0x00, 0x02, 0x00}, "Versioned error: A deserialization error occured: Unknown 'Timestamp' variant 2."},
      {{}, "Versioned error: A deserialization error occured: Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {{0x01, 0x05, 'a'}, "Versioned error: A deserialization error occured: Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {{0x01, 0x01, 'a', 0x01}, "Versioned error: A deserialization error occured: Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {{0x01, 0x01, 0xFF, 0x01, 0x00},
       "Versioned error: A deserialization error occured: InvalidUtf8Encoding(Utf8Error { valid_up_to: 0, error_len: Some(1) })"},
  };
  for (const Case& c : cases) {
    auto r = cluster_membership_read(c.bytes);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), EngineErrorKind::Revision);
    EXPECT_EQ(r.error().to_string(), c.text);
  }
}

TEST(NodeId, TextRoundTripsAndParsesTheUsualForms) {
  NodeId u;
  // Byte i becomes 0x11 times i, for example 0xAA for 10, so all sixteen differ and a misplaced
  // one shows.
  for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(0x10 * (i % 16) + i);
  const std::string text = node_id_text(u);
  EXPECT_EQ(text, "00112233-4455-6677-8899-aabbccddeeff");
  // The plain form is also in upper case, which covers both letter cases.
  for (std::string form : {text, std::string("00112233445566778899AABBCCDDEEFF"),
                           "{" + text + "}", "urn:uuid:" + text}) {
    auto back = node_id_parse(form);
    ASSERT_TRUE(back.has_value()) << form;
    EXPECT_EQ(*back, u) << form;
  }
}

TEST(NodeId, BadTextIsRefusedWithWhatWasWrong) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The third text has one digit too many before its first hyphen but is still 36 characters long,
  // so it passes the length check and fails at index 8, where a hyphen must stand.
  const std::vector<Case> cases = {
      {"x", "InvalidLength { text: \"x\", len: 1 }"},
      {"00112233-4455-6677-8899-aabbccddeeZf", "InvalidCharacter { text: \"00112233-4455-6677-8899-aabbccddeeZf\", at: 34 }"},
      {"0011223304455-6677-8899-aabbccddeeff", "InvalidGroups { text: \"0011223304455-6677-8899-aabbccddeeff\", at: 8 }"},
      {"", "InvalidLength { text: \"\", len: 0 }"},
  };
  for (const Case& c : cases) {
    auto r = node_id_parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(TimestampSub, WholeMillisecondsOfTheDurationAndTheOverflowText) {
  struct Case {
    std::uint64_t ts;
    sql::Duration d;
    std::string expected;
  };
  // The second row drops the part below a millisecond, and the last saturates at the largest
  // 64-bit value instead of wrapping to a small one.
  const std::vector<Case> cases = {
      {5000, sql::Duration{2, 0}, "3000"},
      {5000, sql::Duration{1, 999900000}, "3001"},
      {5000, sql::Duration{5, 0}, "Timestamp arithmetic error: Failed to subtract 5000 from 5000"},
      {5000, sql::Duration{6, 0}, "Timestamp arithmetic error: Failed to subtract 6000 from 5000"},
      {5000, sql::Duration{UINT64_MAX, 999999999},
       "Timestamp arithmetic error: Failed to subtract 18446744073709551615 from 5000"},
  };
  for (const Case& c : cases) {
    auto r = timestamp_sub(Timestamp{c.ts}, c.d);
    // Success and failure are both turned into text, so one column of the table can hold either.
    EXPECT_EQ(r ? std::to_string(r->value) : r.error().to_string(), c.expected);
  }
}

TEST(VersionstampCounter, ReadsTheFirstEightBytesBigEndian) {
  // Bytes 6 and 7 give 1 * 256 + 2 = 258; the trailing FF FF must not count.
  EXPECT_EQ(versionstamp_counter(Versionstamp{0, 0, 0, 0, 0, 0, 1, 2, 0xFF, 0xFF}), 258u);
  EXPECT_EQ(versionstamp_counter(Versionstamp{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}), UINT64_MAX);
}

}  // namespace engine_kvs_node_test
}  // namespace tolvane::kvs
