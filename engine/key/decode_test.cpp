// Reading keys back: worked keys, what is tolerated (other separator bytes, trailing bytes, empty
// names) and what fails, with the texts.
#include "engine/key/decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/key/ordered/test_support.h"

namespace tolvane::key {
namespace engine_key_decode_test {

using ordered::testing::cat;
using ordered::testing::hex;

// Sixteen different bytes, so that a shifted or reordered read shows up in the comparison.
const std::string kNd = "000102030405060708090A0B0C0D0E0F";
// The texts include the prefix that to_string gives a Decode error, because Failures compares the
// whole string.
const std::string kFailedToFill = "Key decoding error: failed to fill whole buffer";
const std::string kNoTerminator = "Key decoding error: Encountered unexpected EOF when deserializing UTF8";
const std::string kNotUtf8 = "Key decoding error: Attempted to deserialize invalid UTF8";

// The spaces in these literals group the bytes by field: here "/!hb", the number 5 in eight bytes,
// "/", and the sixteen id bytes.
const Key kHb = hex("2F216862 0000000000000005 2F" + kNd);
const Key kCf = hex("2F2A6100 2A6200 23 00000000000000050000 2A6300");
const Key kTableLq = hex("2F2A6100 2A6200 2A6300 216C71" + kNd);
// The id starts at offset 14: a four-byte variant index, 1 for text, then "abc" and its 0x00. The
// tests below that damage this key rely on these offsets.
const Key kThing = hex("2F2A6E00 2A6400 2A726F6F6D00 2A 00000001 61626300");
// The number id 1 is stored as 80 00 00 00 00 00 00 01: the sign bit is flipped so that negative
// ids sort before positive ones.
const Key kGraph =
    hex("2F2A6E00 2A6400 2A706572736F6E00 7E 00000000 8000000000000001 00000001 6C696B657300 00000001 7800");
// Kept as text, so a test first converts it into a named Key; ts_key_read rejects a temporary at
// compile time.
const std::string kTsHex = "2F2A617070002A6D61696E00 217473 0000000000000005";

// Takes its own copy, which leaves the shared constants whole. drop must not exceed the key's
// size, or the unsigned subtraction wraps.
Key cut(Key k, std::size_t drop) {
  k.resize(k.size() - drop);
  return k;
}

TEST(KeyDecode, WorkedKeysReadBack) {
  const Hb hb = hb_key_read(kHb).value();
  EXPECT_EQ(hb.hb, 5u);
  EXPECT_EQ(Key(hb.nd.bytes.begin(), hb.nd.bytes.end()), hex(kNd));
  EXPECT_EQ(hb.encode().value(), kHb);

  // The key must stay alive through the checks below, since ns and db point into it.
  const Key ts_key = hex(kTsHex);
  const Ts ts = ts_key_read(ts_key).value();
  EXPECT_EQ(ts.ns, "app");
  EXPECT_EQ(ts.db, "main");
  EXPECT_EQ(ts.ts, 5u);

  const Cf cf = cf_key_read(kCf).value();
  EXPECT_EQ(cf.ns, "a");
  EXPECT_EQ(cf.db, "b");
  EXPECT_EQ(cf.tb, "c");
  EXPECT_EQ(cf.vs, (kvs::Versionstamp{0, 0, 0, 0, 0, 0, 0, 5, 0, 0}));
  EXPECT_EQ(cf.encode().value(), kCf);

  const TableLq lq = table_lq_key_read(kTableLq).value();
  EXPECT_EQ(lq.ns, "a");
  EXPECT_EQ(lq.db, "b");
  EXPECT_EQ(lq.tb, "c");
  EXPECT_EQ(Key(lq.lq.bytes.begin(), lq.lq.bytes.end()), hex(kNd));
  EXPECT_EQ(table_lq_key_try_encode(lq).value(), kTableLq);

  const KeyThing thing = thing_key_read(kThing).value();
  EXPECT_EQ(thing.ns, "n");
  EXPECT_EQ(thing.db, "d");
  EXPECT_EQ(thing.tb, "room");
  EXPECT_EQ(thing.id, sql::Id{std::string("abc")});

  const KeyGraph graph = graph_key_read(kGraph).value();
  EXPECT_EQ(graph.tb, "person");
  EXPECT_EQ(graph.id, sql::Id{std::int64_t{1}});
  EXPECT_EQ(graph.eg, sql::Dir::Out);
  EXPECT_EQ(graph.ft, "likes");
  EXPECT_EQ(graph.fk, sql::Id{std::string("x")});
  EXPECT_EQ(graph.encode().value(), kGraph);

  // The two ids get different fill bytes, so a reader that swapped them would fail the
  // comparisons.
  sql::Uuid nd, q;
  q.bytes.fill(0xAB);
  nd.bytes.fill(0x01);
  const Key lq_key = Lq{nd, q, "app", "main"}.encode().value();
  const Lq node_lq = lq_key_read(lq_key).value();
  EXPECT_EQ(node_lq.nd, nd);
  EXPECT_EQ(node_lq.lq, q);
  EXPECT_EQ(node_lq.ns, "app");
  EXPECT_EQ(node_lq.db, "main");
}

TEST(KeyDecode, SeparatorsAreTakenAsTheyAreAndTrailingBytesIgnored) {
  Key odd = kCf;
  // Offsets of the five separators in kCf: "/" at 0, "*" at 1, 4 and 18, "#" at 7. The
  // versionstamp fills 8 to 17 and must stay untouched.
  for (std::size_t at : {0u, 1u, 4u, 7u, 18u}) odd[at] = 0x78;
  const Cf cf = cf_key_read(odd).value();
  EXPECT_EQ(cf.sep, (std::array<std::uint8_t, 5>{0x78, 0x78, 0x78, 0x78, 0x78}));
  EXPECT_EQ(cf.tb, "c");
  EXPECT_EQ(cf.vs[7], 5);

  const Key cf_more = cat(kCf, hex("FFEE"));
  const Key thing_more = cat(kThing, hex("01"));
  const Key ts_more = cat(hex(kTsHex), hex("99"));
  EXPECT_EQ(cf_key_read(cf_more).value().tb, "c");
  EXPECT_EQ(thing_key_read(thing_more).value().id, sql::Id{std::string("abc")});
  EXPECT_EQ(ts_key_read(ts_more).value().ts, 5u);

  // Another marker in place of "!ts" decodes, and the letters are kept.
  Key other = hex(kTsHex);
  other[13] = 'x';
  other[14] = 'y';
  const Ts ts = ts_key_read(other).value();
  EXPECT_EQ(ts.sep[4], 'x');
  EXPECT_EQ(ts.sep[5], 'y');

  // A record key of another shape decodes while its texts and id parse.
  Key thing = kThing;
  // Offset 13 is the byte between table and id. A graph key has '~' there, so telling the two
  // kinds apart is left to the range the key came from.
  thing[0] = '!';
  thing[13] = '~';
  EXPECT_EQ(thing_key_read(thing).value().sep[4], '~');

  // Empty names decode to empty texts.
  const Key ts_empty = hex("2F2A 00 2A 00 217473 0000000000000001");
  const Key cf_empty = hex("2F2A 00 2A 00 23 00000000000000000000 2A 00");
  EXPECT_EQ(ts_key_read(ts_empty).value().ns, "");
  EXPECT_EQ(cf_key_read(cf_empty).value().tb, "");
}

// A decoder run on a key the case keeps alive; only success or the error matters here.
using Read = Result<bool> (*)(const Key&);
// Drops the record and keeps only the outcome, so that readers with different result types fit the
// one signature Read and can share a table of cases.
template <class R>
Result<bool> ok(R r) {
  if (!r) return fail(std::move(r).error());
  return true;
}
// Taking the key by const reference also keeps these wrappers clear of the deleted overloads for
// temporaries.
Result<bool> ts(const Key& k) { return ok(ts_key_read(k)); }
Result<bool> hb(const Key& k) { return ok(hb_key_read(k)); }
Result<bool> lq(const Key& k) { return ok(lq_key_read(k)); }
Result<bool> cf(const Key& k) { return ok(cf_key_read(k)); }
Result<bool> table_lq(const Key& k) { return ok(table_lq_key_read(k)); }
Result<bool> thing(const Key& k) { return ok(thing_key_read(k)); }
Result<bool> graph(const Key& k) { return ok(graph_key_read(k)); }

TEST(KeyDecode, Failures) {
  struct Case {
    std::string what;
    Read read;
    Key key;
    std::string text;
  };
  // The head takes 15 bytes, the separator 1 and the number id 4 + 8, so the direction index fills
  // offsets 28 to 31. 3 is the first value past its range.
  Key bad_dir = kGraph;
  bad_dir[31] = 0x03;  // the Dir index
  Key bad_id = kThing;
  bad_id[17] = 0x05;  // the Id kind
  // Neighbouring cases pin down where one failure turns into another. 2F alone lacks the second
  // separator, a fixed-width failure, while 2F2A has both and fails on the missing name
  // terminator. The 12 and 13 byte hb keys lie on either side of the head-length limit and must
  // give the same text.
  const std::vector<Case> cases = {
      {"hb without its last byte", hb, cut(kHb, 1), kFailedToFill},
      {"hb of 12 bytes", hb, Key(kHb.begin(), kHb.begin() + 12), kFailedToFill},
      {"hb of 13 bytes", hb, Key(kHb.begin(), kHb.begin() + 13), kFailedToFill},
      {"ts cut inside db", ts, hex("2F2A 61707000 2A 6D6169"), kNoTerminator},
      {"ts ns not utf-8", ts, hex("2F2A C328 00 2A 6400 217473 0000000000000001"), kNotUtf8},
      {"ts cut inside ts", ts, cut(hex(kTsHex), 3), kFailedToFill},
      {"lq of one byte", lq, hex("2F"), kFailedToFill},
      {"lq cut inside lq id", lq, hex("2F24 " + kNd + " 216C71 0001"), kFailedToFill},
      {"cf empty", cf, Key{}, kFailedToFill},
      {"cf one byte", cf, hex("2F"), kFailedToFill},
      {"cf two bytes", cf, hex("2F2A"), kNoTerminator},
      {"cf cut inside vs", cf, Key(kCf.begin(), kCf.begin() + 12), kFailedToFill},
      {"cf table without 00", cf, cut(kCf, 1), kNoTerminator},
      {"cf ns FF FE", cf, hex("2F2A FFFE00 2A 6200 23 00000000000000050000 2A6300"), kNotUtf8},
      {"table lq cut inside id", table_lq, cut(kTableLq, 4), kFailedToFill},
      {"thing cut after separator", thing, Key(kThing.begin(), kThing.begin() + 14), kFailedToFill},
      {"thing table without 00", thing, hex("2F2A6E00 2A6400 2A726F6F6D"), kNoTerminator},
      {"thing bad id kind", thing, bad_id,
       "Key decoding error: invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {"graph bad dir", graph, bad_dir,
       "Key decoding error: invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"graph cut inside fk", graph, cut(kGraph, 1), kNoTerminator},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<bool> got = c.read(c.key);
    // Stops the case here on an unexpected success, because there would be no error to inspect
    // below.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), EngineErrorKind::Decode);
    EXPECT_EQ(got.error().to_string(), c.text);
  }
}

TEST(KeyDecode, EveryPrefixOfAWorkedKeyEndsInAnErrorOrARecordNeverACrash) {
  const Read reads[] = {ts, hb, lq, cf, table_lq, thing, graph};
  const Key keys[] = {hex(kTsHex), kHb, kCf, kTableLq, kThing, kGraph};
  for (const Key& whole : keys) {
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      const Key part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      // Most pairings give a reader a key of another kind. Such a key may happen to parse, so
      // success is accepted; only the kind of a failure is checked.
      for (Read read : reads) {
        const Result<bool> got = read(part);
        if (!got) {
          EXPECT_EQ(got.error().kind(), EngineErrorKind::Decode);
        }
      }
    }
  }
  // Each decoder needs its whole key: one byte short always fails.
  EXPECT_FALSE(cf(cut(kCf, 1)).has_value());
  // The missing byte here belongs to the fixed-width id, whereas cutting kThing or kGraph removes
  // the terminator of a text id.
  EXPECT_FALSE(table_lq(cut(kTableLq, 1)).has_value());
  EXPECT_FALSE(thing(cut(kThing, 1)).has_value());
  EXPECT_FALSE(graph(cut(kGraph, 1)).has_value());
  EXPECT_FALSE(ts(cut(hex(kTsHex), 1)).has_value());
}

// A scan's record key read after the table's head gives what the whole decode gives, for every
// key: those of the table, those that do not begin with the head, and damaged ones.
TEST(KeyDecode, AScannedRecordKeyReadsAsTheWholeKeyDoes) {
  // The head ends with the separator before the id, so the short path can start reading the id
  // right at offset 14.
  const Key head = key_thing_head("n", "d", "room").value();
  EXPECT_EQ(head, hex("2F2A6E00 2A6400 2A726F6F6D00 2A"));
  Key bad_id = kThing;
  bad_id[17] = 0x05;  // the Id kind
  // Differs from the head at its first byte, which forces the whole decode. That still succeeds,
  // since separators are not compared.
  Key other_separator = kThing;
  other_separator[0] = '!';
  const Key numbered = thing_key_new("n", "d", "room", sql::Id(std::int64_t{7})).encode().value();
  const Key other_table = thing_key_new("n", "d", "hall", sql::Id(std::string("abc"))).encode().value();
  // The last two are boundary cases: head alone matches but leaves no id bytes, and the ten-byte
  // key is shorter than the head and breaks off inside "room".
  const Key cases[] = {kThing,   numbered, cat(kThing, hex("01")), other_separator, other_table, bad_id,
                       cut(kThing, 1), head, Key(kThing.begin(), kThing.begin() + 10)};
  for (const Key& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k));
    const Result<sql::Thing> fast = thing_of_scanned_key(k, head, "room");
    const Result<KeyThing> whole = thing_key_read(k);
    // Must stop on a mismatch: the lines below dereference fast on the strength of whole having
    // succeeded.
    ASSERT_EQ(fast.has_value(), whole.has_value());
    if (whole) {
      EXPECT_EQ(fast->tb, std::string(whole->tb));
      EXPECT_EQ(fast->id, whole->id);
    } else {
      EXPECT_EQ(fast.error().kind(), EngineErrorKind::Decode);
      EXPECT_EQ(fast.error().to_string(), whole.error().to_string());
    }
  }
  // The table comes from the key, not from the "room" passed in, because this key does not begin
  // with the head.
  EXPECT_EQ(thing_of_scanned_key(other_table, head, "room").value().tb, "hall");
}

// Whether a scanned key names a record, answered without its Thing, agrees with reading the
// Thing: over record keys of number, text and other ids (texts not ASCII among them), keys of
// another table, and the same keys damaged (a byte changed, cut short, lengthened).
TEST(KeyDecode, AScannedKeyNamesARecordExactlyWhereItsThingReads) {
  // The seed changes from run to run and is printed on failure, so that a failing sequence can be
  // replayed by fixing it here.
  const std::uint64_t seed = std::random_device{}();
  std::mt19937_64 rng(seed);
  const Key head = key_thing_head("n", "d", "room").value();
  // Numbers and texts reach the shortcuts of scanned_key_names_record. The array id has neither
  // index and so falls through to the full read, and -1 supplies a negative number regularly.
  const auto id = [&]() -> sql::Id {
    static const std::string kTexts[] = {"", "a", "r1", "\xC3\xA9t\xC3\xA9", "0123456789abcdef0123", "x y"};
    switch (rng() % 4) {
      case 0: return sql::Id(static_cast<std::int64_t>(rng()));
      case 1: return sql::Id(kTexts[rng() % std::size(kTexts)]);
      case 2: return sql::Id(sql::Array{{sql::Value(sql::Number(std::int64_t{1}))}});
      default: return sql::Id(std::int64_t{-1});
    }
  };
  int named = 0;
  for (int round = 0; round < 4000; ++round) {
    // About one key in eight belongs to "hall", which does not match the head and takes the
    // whole-key path.
    Key k = thing_key_new("n", "d", rng() % 8 == 0 ? "hall" : "room", id()).encode().value();
    // Leaves the key alone, overwrites one byte anywhere (possibly with the same value), shortens
    // it to between 0 and size - 1 bytes, or appends a byte that reading should ignore.
    switch (rng() % 4) {
      case 0: break;
      case 1: k[rng() % k.size()] = static_cast<std::uint8_t>(rng()); break;
      case 2: k.resize(rng() % k.size()); break;
      default: k.push_back(static_cast<std::uint8_t>(rng())); break;
    }
    // The full read serves as the reference answer for the shortcut.
    const bool reads = thing_of_scanned_key(k, head, "room").has_value();
    ASSERT_EQ(scanned_key_names_record(k, head, "room"), reads)
        << "seed " << seed << " round " << round << " key " << testing::PrintToString(k);
    named += reads ? 1 : 0;
  }
  // Guards against agreement on failures alone. About half of the 4000 keys are untouched or
  // merely lengthened and should read, roughly 2000, so 1000 leaves a wide margin for chance.
  EXPECT_GT(named, 1000) << "seed " << seed;
}

}  // namespace engine_key_decode_test
}  // namespace tolvane::key
