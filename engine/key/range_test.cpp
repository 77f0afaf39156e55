// Which keys each listing range [start, end) holds.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/key/change.h"
#include "engine/key/database.h"
#include "engine/key/graph.h"
#include "engine/key/index.h"
#include "engine/key/ordered/test_support.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/key/thing.h"
#include "engine/key/ts.h"

namespace tolvane::key {
namespace engine_key_range_test {

using ordered::testing::hex;
using ordered::testing::to_hex;

// One row of a membership table: a half-open range, a key and the verdict expected for it. Bounds
// and key stay wrapped in Result, since a name can be refused while encoding, so a test must check
// for a value before reading one.
struct Member {
  std::string what;
  Result<Key> start;
  // Exclusive: a key equal to end counts as outside, while one equal to start counts as inside.
  Result<Key> end;
  Result<Key> key;
  bool inside;
};

// Sets all sixteen bytes to b, so that filled(0) is the lowest id in byte order and filled(0xFF)
// the highest, the two extremes an id range has to cover.
sql::Uuid filled(std::uint8_t b) {
  sql::Uuid u;
  u.bytes.fill(b);
  return u;
}

// Sets the first and the eighth of ten bytes and leaves the rest zero, so vs(0, 5) is
// 00000000000000050000. Since first outweighs last in byte order, vs(0xFF, 0) sorts after vs(0,
// 5).
kvs::Versionstamp vs(std::uint8_t first, std::uint8_t last) { return {first, 0, 0, 0, 0, 0, 0, last, 0, 0}; }

// Keys are encoded while the table is built and then compared with their range as plain bytes; no
// store takes part. For table a, the end has 0x00 after the a where a record of ab has 0x62, so
// that key sorts past the end. For a node's live queries, the byte after the node id is '!'
// (0x21), which lies between the bounds' 0x00 and 0xFF whatever the query id.
TEST(KeyRanges, Membership) {
  // Index entries take their record id by address, with nullptr for an entry that carries none, so
  // the ids are named locals that outlive the encode calls below.
  const sql::Id one{std::int64_t{1}};
  const sql::Id two{std::int64_t{2}};
  const sql::Id text{std::string("x")};
  // The value list whose range is probed. v56 begins with the same 5, so a range made by cutting
  // the key after its first value would wrongly take it in.
  const std::vector<sql::Value> v5 = {sql::Value(sql::Number{std::int64_t{5}})};
  const std::vector<sql::Value> v56 = {sql::Value(sql::Number{std::int64_t{5}}), sql::Value(sql::Number{std::int64_t{6}})};
  const std::vector<sql::Value> v6 = {sql::Value(sql::Number{std::int64_t{6}})};
  // key_hb_suffix adds one to its time, so this value gives an end of eight zero bytes. Even the
  // heartbeat at 0 sorts after that end, because its key goes on with '/' and the node id.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const sql::Uuid nd = filled(0x11);

  // For heartbeats up to 5 the end is 0000000000000006 after the head. The key at 5 is lower in
  // its eighth time byte whatever node follows; the key at 6 begins with the whole end and is
  // longer, so it sorts after it. A change stamped FF.. falls out in the same way. Where start and
  // end are both the suffix for 5, the range holds nothing, not even the entry for 5.
  const std::vector<Member> rows = {
      // Names "a" and "ab": the terminator keeps their heads apart.
      {"record of a in a", key_thing_prefix("n", "d", "a"), key_thing_suffix("n", "d", "a"),
       KeyThing{"n", "d", "a", one}.encode(), true},
      {"record of ab in a", key_thing_prefix("n", "d", "a"), key_thing_suffix("n", "d", "a"),
       KeyThing{"n", "d", "ab", one}.encode(), false},
      {"text-id record of a in a", key_thing_prefix("n", "d", "a"), key_thing_suffix("n", "d", "a"),
       KeyThing{"n", "d", "a", text}.encode(), true},
      {"table a listed", key_tb_prefix("n", "d"), key_tb_suffix("n", "d"), DatabaseTable{"n", "d", "a"}.encode(), true},
      {"table ab listed", key_tb_prefix("n", "d"), key_tb_suffix("n", "d"), DatabaseTable{"n", "d", "ab"}.encode(), true},
      {"table of db ab not in db a", key_tb_prefix("n", "a"), key_tb_suffix("n", "a"),
       DatabaseTable{"n", "ab", "t"}.encode(), false},
      {"field of table ab not in a", table_field_key_prefix("n", "d", "a"), table_field_key_suffix("n", "d", "a"),
       TableField{"n", "d", "ab", "f"}.encode(), false},
      {"namespace listed", Result<Key>(key_ns_prefix()), Result<Key>(key_ns_suffix()), Namespace{"a"}.encode(), true},
      {"root user not a namespace", Result<Key>(key_ns_prefix()), Result<Key>(key_ns_suffix()), User{"a"}.encode(),
       false},
      {"function under !fn", key_fc_prefix("n", "d"), key_fc_suffix("n", "d"), DatabaseFunction{"n", "d", "f"}.encode(),
       true},
      {"model listed", key_ml_prefix("n", "d"), key_ml_suffix("n", "d"), DatabaseModel{"n", "d", "m", "1"}.encode(),
       true},
      {"event listed", key_ev_prefix("n", "d", "t"), key_ev_suffix("n", "d", "t"), TableEvent{"n", "d", "t", "e"}.encode(),
       true},
      {"index definition listed", table_index_key_prefix("n", "d", "t"), table_index_key_suffix("n", "d", "t"),
       IndexDefinition{"n", "d", "t", "i"}.encode(), true},
      {"view listed", key_ft_prefix("n", "d", "t"), key_ft_suffix("n", "d", "t"), TableView{"n", "d", "t", "v"}.encode(),
       true},
      // Heartbeats up to a time, and the wrap at the largest time.
      {"heartbeat at ts", Result<Key>(key_hb_prefix()), Result<Key>(key_hb_suffix(5)), Hb{5, nd}.encode(), true},
      {"heartbeat after ts", Result<Key>(key_hb_prefix()), Result<Key>(key_hb_suffix(5)), Hb{6, nd}.encode(), false},
      {"heartbeat 0, wrapped end", Result<Key>(key_hb_prefix()), Result<Key>(key_hb_suffix(max)), Hb{0, nd}.encode(),
       false},
      {"heartbeat max, wrapped end", Result<Key>(key_hb_prefix()), Result<Key>(key_hb_suffix(max)),
       Hb{max, nd}.encode(), false},
      {"node listed", Result<Key>(key_nd_prefix()), Result<Key>(key_nd_suffix()), Node{nd}.encode(), true},
      {"node's live query", Result<Key>(key_node_lq_prefix(nd)), Result<Key>(key_node_lq_suffix(nd)),
       Lq{nd, filled(0xFF), "n", "d"}.encode(), true},
      {"other node's live query", Result<Key>(key_node_lq_prefix(nd)), Result<Key>(key_node_lq_suffix(nd)),
       Lq{filled(0x12), filled(0), "n", "d"}.encode(), false},
      // Table live queries: the end lies past the all-0xFF id.
      {"live query id FF..FF", table_lq_key_prefix("n", "d", "t"), table_lq_key_suffix("n", "d", "t"),
       TableLq{"n", "d", "t", filled(0xFF)}.encode(), true},
      {"live query id 00..00", table_lq_key_prefix("n", "d", "t"), table_lq_key_suffix("n", "d", "t"),
       TableLq{"n", "d", "t", filled(0)}.encode(), true},
      // Timestamps and change feeds: only a leading 0xFF falls outside.
      {"ts 0", key_ts_prefix("n", "d"), key_ts_suffix("n", "d"), Ts{"n", "d", 0}.encode(), true},
      {"ts FF..", key_ts_prefix("n", "d"), key_ts_suffix("n", "d"), Ts{"n", "d", 0xFF00000000000000}.encode(), false},
      {"change at vs", change_key_prefix_ts("n", "d", vs(0, 5)), change_key_suffix("n", "d"),
       Cf{"n", "d", vs(0, 5), "t"}.encode(), true},
      {"change before vs", change_key_prefix_ts("n", "d", vs(0, 5)), change_key_suffix("n", "d"),
       Cf{"n", "d", vs(0, 4), "t"}.encode(), false},
      {"change vs FF..", change_key_prefix_ts("n", "d", vs(0, 5)), change_key_suffix("n", "d"),
       Cf{"n", "d", vs(0xFF, 0), "t"}.encode(), false},
      // Index entries.
      {"entry in index", key_index_prefix("n", "d", "t", "i"), key_index_suffix("n", "d", "t", "i"),
       IndexEntryKey{"n", "d", "t", "i", v5, &one}.encode(), true},
      {"tree node not an entry", key_index_prefix("n", "d", "t", "i"), key_index_suffix("n", "d", "t", "i"),
       IndexBTreeNode{"n", "d", "t", "i", 1}.encode(), false},
      {"unique entry of [5]", key_index_values_prefix("n", "d", "t", "i", v5),
       key_index_values_suffix("n", "d", "t", "i", v5), IndexEntryKey{"n", "d", "t", "i", v5, nullptr}.encode(), true},
      {"plain entry of [5]", key_index_values_prefix("n", "d", "t", "i", v5),
       key_index_values_suffix("n", "d", "t", "i", v5), IndexEntryKey{"n", "d", "t", "i", v5, &two}.encode(), true},
      {"two-field entry not in [5]", key_index_values_prefix("n", "d", "t", "i", v5),
       key_index_values_suffix("n", "d", "t", "i", v5), IndexEntryKey{"n", "d", "t", "i", v56, &one}.encode(), false},
      {"entry of [6] not in [5]", key_index_values_prefix("n", "d", "t", "i", v5),
       key_index_values_suffix("n", "d", "t", "i", v5), IndexEntryKey{"n", "d", "t", "i", v6, &one}.encode(), false},
      {"5 exclusive to 5 inclusive is empty", key_index_values_suffix("n", "d", "t", "i", v5),
       key_index_values_suffix("n", "d", "t", "i", v5), IndexEntryKey{"n", "d", "t", "i", v5, &one}.encode(), false},
      // Edges of one record.
      {"edge in record's edges", key_graph_prefix("n", "d", "p", one), key_graph_suffix("n", "d", "p", one),
       KeyGraph{"n", "d", "p", one, sql::Dir::Out, "likes", text}.encode(), true},
      {"other record's edge", key_graph_prefix("n", "d", "p", one), key_graph_suffix("n", "d", "p", one),
       KeyGraph{"n", "d", "p", two, sql::Dir::Out, "likes", text}.encode(), false},
      {"out edge in out range", key_graph_dir_prefix("n", "d", "p", one, sql::Dir::Out),
       key_graph_dir_suffix("n", "d", "p", one, sql::Dir::Out),
       KeyGraph{"n", "d", "p", one, sql::Dir::Out, "likes", text}.encode(), true},
      {"out edge not in in range", key_graph_dir_prefix("n", "d", "p", one, sql::Dir::In),
       key_graph_dir_suffix("n", "d", "p", one, sql::Dir::In),
       KeyGraph{"n", "d", "p", one, sql::Dir::Out, "likes", text}.encode(), false},
      {"edge to likes", key_graph_ft_prefix("n", "d", "p", one, sql::Dir::Out, "likes"),
       key_graph_ft_suffix("n", "d", "p", one, sql::Dir::Out, "likes"),
       KeyGraph{"n", "d", "p", one, sql::Dir::Out, "likes", text}.encode(), true},
      {"edge to likesx not to likes", key_graph_ft_prefix("n", "d", "p", one, sql::Dir::Out, "likes"),
       key_graph_ft_suffix("n", "d", "p", one, sql::Dir::Out, "likes"),
       KeyGraph{"n", "d", "p", one, sql::Dir::Out, "likesx", text}.encode(), false},
  };
  for (const Member& r : rows) {
    SCOPED_TRACE(r.what);
    // A Result without a value must not be read, so a refused row ends the whole test here and the
    // rows after it go unchecked.
    ASSERT_TRUE(r.start.has_value() && r.end.has_value() && r.key.has_value());
    // Bytes have to compare as unsigned, and a prefix has to sort before its extensions. Were 0xFF
    // taken as negative, an end such as "/!ns" 0xFF would sort below the key of namespace a, and
    // that namespace would drop out of its listing.
    const bool inside = *r.start <= *r.key && *r.key < *r.end;
    EXPECT_EQ(inside, r.inside) << to_hex(*r.start) << " " << to_hex(*r.key) << " " << to_hex(*r.end);
  }
}

// Membership passes for any bounds that keep its sample keys on the right side; here the bounds
// are pinned byte by byte. Names are one letter long, so each can be found in the hex: 2A7400 is
// '*', 't' and the terminator.
TEST(KeyRanges, BoundBytes) {
  const std::string D = "2F2A6E00 2A6400";  // "/*n\0*d\0"
  const std::string T = D + "2A7400";
  struct Bytes {
    std::string what;
    Result<Key> key;
    // Hex in groups for reading; the spaces carry no meaning, as hex() turns the text into bytes
    // before the comparison.
    std::string expected;
  };
  // In the edge row the id 1 is a four-byte 0, which marks a number, then eight big-endian bytes
  // with the top bit set; the next four bytes are the direction In, and the last 00 is the range
  // start. The bare change and timestamp heads need no such 00, because a head already sorts
  // before every key that extends it.
  const std::vector<Bytes> rows = {
      {"ns start", key_ns_prefix(), "2F216E73 00"},
      {"ns end", key_ns_suffix(), "2F216E73 FF"},
      {"us start", key_us_prefix(), "2F217573 00"},
      {"nd end", key_nd_suffix(), "2F216E64 FF"},
      {"hb start", key_hb_prefix(), "2F216862 00"},
      {"hb end of 5", key_hb_suffix(5), "2F216862 0000000000000006"},
      {"hb end wraps", key_hb_suffix(std::numeric_limits<std::uint64_t>::max()), "2F216862 0000000000000000"},
      {"node lq start", key_node_lq_prefix(filled(1)), "2F24 01010101010101010101010101010101 00"},
      {"pa start", key_pa_prefix("n", "d"), D + "217061 00"},
      {"az end", key_az_suffix("n", "d"), D + "21617A FF"},
      {"sc start", key_sc_prefix("n", "d"), D + "217363 00"},
      {"ts start has no 00", key_ts_prefix("n", "d"), D + "217473"},
      {"ts end", key_ts_suffix("n", "d"), D + "217473 FF"},
      {"change head", change_key_prefix("n", "d"), D + "23"},
      {"change table suffix", change_key_table_suffix("t"), "2A7400"},
      {"change from vs", change_key_prefix_ts("n", "d", vs(0, 5)), D + "23 00000000000000050000"},
      {"change end", change_key_suffix("n", "d"), D + "23 FF"},
      {"lq end", table_lq_key_suffix("n", "d", "t"), T + "216C71 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF 00"},
      {"records start", key_thing_prefix("n", "d", "t"), T + "2A 00"},
      {"records end", key_thing_suffix("n", "d", "t"), T + "2A FF"},
      {"index start", key_index_prefix("n", "d", "t", "i"), T + "2B6900 2A 00"},
      {"edges by dir", key_graph_dir_prefix("n", "d", "t", sql::Id{std::int64_t{1}}, sql::Dir::In),
       T + "7E 00000000 8000000000000001 00000000 00"},
  };
  for (const Bytes& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(r.key.has_value());
    EXPECT_EQ(to_hex(*r.key), to_hex(hex(r.expected)));
  }
}

// The range of one direction to one table, written at once, has the bounds written apart.
TEST(KeyRanges, EdgeTableRangeIsItsTwoBounds) {
  // Two numbers of opposite sign and a text. The id sits before the direction and the table name,
  // so its encoded length moves everything after it: 12 bytes for a number, 6 for "k".
  const sql::Id ids[] = {sql::Id{std::int64_t{1}}, sql::Id{std::string("k")}, sql::Id{std::int64_t{-7}}};
  for (const sql::Id& id : ids) {
    for (const sql::Dir dir : {sql::Dir::In, sql::Dir::Out}) {
      // The empty name adds only its terminator. With three ids and two directions this makes 18
      // ranges.
      for (const std::string_view ft : {"likes", "", "a"}) {
        const Result<kvs::RangeCursor> range = key_graph_ft_range("n", "d", "p", id, dir, ft);
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->begin, key_graph_ft_prefix("n", "d", "p", id, dir, ft).value());
        EXPECT_EQ(range->end, key_graph_ft_suffix("n", "d", "p", id, dir, ft).value());
      }
    }
  }
}

// An empty name is its terminator alone: its keys lie in its own ranges, out of every other
// name's, and its definition key is its listing's start key (which the range holds).
TEST(KeyRanges, EmptyNamesKeepTheirKeysApart) {
  const sql::Id one{std::int64_t{1}};
  const std::vector<sql::Value> v5 = {sql::Value(sql::Number{std::int64_t{5}})};
  // Neighbours are probed from both sides. After the table's '*' the empty table has 0x00 where
  // table a has 0x61, so a record of a sorts past the empty table's end, and a record of the empty
  // table sorts below a's start. In the first row key and start are equal, which makes it the case
  // that needs the inclusive <=.
  const std::vector<Member> rows = {
      {"empty table listed", key_tb_prefix("n", "d"), key_tb_suffix("n", "d"), DatabaseTable{"n", "d", ""}.encode(),
       true},
      {"record of the empty table in its range", key_thing_prefix("n", "d", ""), key_thing_suffix("n", "d", ""),
       KeyThing{"n", "d", "", one}.encode(), true},
      {"record of table a not in the empty table's", key_thing_prefix("n", "d", ""), key_thing_suffix("n", "d", ""),
       KeyThing{"n", "d", "a", one}.encode(), false},
      {"record of the empty table not in table a's", key_thing_prefix("n", "d", "a"), key_thing_suffix("n", "d", "a"),
       KeyThing{"n", "d", "", one}.encode(), false},
      {"table of the empty db listed there", key_tb_prefix("n", ""), key_tb_suffix("n", ""),
       DatabaseTable{"n", "", "t"}.encode(), true},
      {"table of db d not in the empty db", key_tb_prefix("n", ""), key_tb_suffix("n", ""),
       DatabaseTable{"n", "d", "t"}.encode(), false},
      {"edge to the empty table in its range",
       key_graph_ft_prefix("n", "d", "t", one, sql::Dir::Out, ""),
       key_graph_ft_suffix("n", "d", "t", one, sql::Dir::Out, ""),
       KeyGraph{"n", "d", "t", one, sql::Dir::Out, "", one}.encode(), true},
      {"edge to table a not in the empty table's", key_graph_ft_prefix("n", "d", "t", one, sql::Dir::Out, ""),
       key_graph_ft_suffix("n", "d", "t", one, sql::Dir::Out, ""),
       KeyGraph{"n", "d", "t", one, sql::Dir::Out, "a", one}.encode(), false},
      {"entry of the empty index", key_index_prefix("n", "d", "t", ""), key_index_suffix("n", "d", "t", ""),
       IndexEntryKey{"n", "d", "t", "", v5, &one}.encode(), true},
      {"change of the empty table in the feed", change_key_prefix("n", "d"), change_key_suffix("n", "d"),
       Cf{"n", "d", vs(1, 1), ""}.encode(), true},
  };
  for (const Member& r : rows) {
    SCOPED_TRACE(r.what);
    // Three separate assertions, so that a failure tells whether a bound or the key was refused.
    ASSERT_TRUE(r.start.has_value());
    ASSERT_TRUE(r.end.has_value());
    ASSERT_TRUE(r.key.has_value());
    EXPECT_EQ(*r.start <= *r.key && *r.key < *r.end, r.inside);
  }
  // The definition of the empty table is written where its listing starts.
  EXPECT_EQ(to_hex(DatabaseTable{"n", "d", ""}.encode().value()), to_hex(key_tb_prefix("n", "d").value()));
}

TEST(KeyRanges, RecordAndEdgeConstructorsCopyTheirIds) {
  // The id is local to the lambda and gone before thing.encode() runs, so a record that only
  // referred to it would read a dead string. The names may be borrowed, because the literals last
  // for the whole program.
  KeyThing thing = [] {
    const sql::Id id{std::string("abc")};
    return thing_key_new("n", "d", "room", id);
  }();
  EXPECT_EQ(to_hex(thing.encode().value()), to_hex(hex("2F2A6E00 2A6400 2A726F6F6D00 2A 00000001 61626300")));
  // Lives to the end of the test, so the checks below do not show whether the edge could outlast
  // it. The temporary id passed as the edge's source is gone before encode() and does show a copy.
  const sql::Thing foreign{"likes", sql::Id{std::string("x")}};
  const KeyGraph edge = graph_key_new("n", "d", "person", sql::Id{std::int64_t{1}}, sql::Dir::Out, foreign);
  EXPECT_EQ(edge.ft, "likes");
  EXPECT_EQ(edge.fk, foreign.id);
  // After 7E come the number 1, 00000001 for Out, likes with its terminator, and the text id x
  // behind its marker 00000001. Direction stands before the table name, which lets a range pick
  // one direction, or one direction and table.
  EXPECT_EQ(to_hex(edge.encode().value()),
            to_hex(hex("2F2A6E00 2A6400 2A706572736F6E00 7E 00000000 8000000000000001 00000001 6C696B657300 00000001 7800")));
}

}  // namespace engine_key_range_test
}  // namespace tolvane::key
