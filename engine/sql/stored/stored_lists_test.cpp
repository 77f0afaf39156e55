// The named list, option and box readers of stored records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/sql/describe/model.h"
#include "engine/sql/stored/lists.h"
#include "engine/sql/stored/test_support.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
namespace engine_sql_stored_stored_lists_test {

using testing::hex;

// Answered first on its own: clang cannot answer it from inside the move check of the assignment
// tuples below (it would be in the middle of testing Value's own converting constructor).
static_assert(std::is_constructible_v<Value, Value>);

Idiom field(std::string name) { return Idiom(std::vector<Part>{Part(Part::Field{Ident{std::move(name)}})}); }

TEST(StoredLists, AssignmentListRoundTrip) {
  AssignmentList list;
  auto add = [&](Idiom i, Operator o, Value v) {
    auto& [idiom, op, value] = list.emplace_back();
    idiom = std::move(i);
    op = o;
    value = std::move(v);
  };
  add(field("a"), Operator(Operator::Add{}), Value(Number(std::int64_t{2})));
  add(field("b"), Operator(Operator::Equal{}), Value(Strand{"x"}));
  StoredBytes out;
  ASSERT_TRUE(assignment_list_revisioned_write(list, out).has_value());
  EXPECT_EQ(out.front(), 2);
  StoredReader in(out);
  auto back = assignment_list_revisioned_read(in);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, list);
  EXPECT_TRUE(in.empty());
}

TEST(StoredLists, ValuesRowsKeepTheirOwnLengths) {
  // Two rows: one cell (a = true), then none.
  auto bytes = hex("02  01 01 01 01 04 01 01 61 01 02 01  00");
  StoredReader in(bytes);
  auto rows = values_rows_revisioned_read(in);
  ASSERT_TRUE(rows.has_value()) << rows.error().to_string();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].size(), 1u);
  EXPECT_EQ((*rows)[0][0].first, field("a"));
  EXPECT_TRUE((*rows)[1].empty());
}

TEST(StoredLists, ListReaders) {
  auto empty = hex("00");
  StoredReader e(empty);
  EXPECT_TRUE(idiom_list_revisioned_read(e).value().empty());

  // A collection holding a collection, read through the geometry list.
  auto nested = hex("01 01 06 01 01 06 01 01 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00");
  StoredReader g(nested);
  auto geometries = geometry_list_revisioned_read(g);
  ASSERT_TRUE(geometries.has_value()) << geometries.error().to_string();
  EXPECT_EQ(geometries->front(), Geometry(geo::Collection{{Geometry(geo::Collection{{Geometry(geo::Point{0, 0})}})}}));

  // A count of 3 with two values present fails at the end of the input.
  auto short_list = hex("03 01 00 01 01");
  StoredReader s(short_list);
  EXPECT_EQ(value_list_revisioned_read(s).error().to_string(),
            "A deserialization error occured: Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })");

  auto kinds = hex("02 01 08 01 10 01 0C");
  StoredReader k(kinds);
  EXPECT_EQ(list_revisioned_read<Kind>(k).value(),
            (std::vector<Kind>{Kind(Kind::Int{}), Kind(Kind::Option{Box<Kind>(Kind(Kind::String{}))})}));
  auto boxed = hex("01 08");
  StoredReader b(boxed);
  EXPECT_EQ(*box_revisioned_read<Kind>(b).value(), Kind(Kind::Int{}));
}

TEST(StoredLists, OptionReaders) {
  // Tag 0 takes one byte, whatever follows.
  auto absent = hex("00 FF");
  StoredReader a(absent);
  EXPECT_FALSE(option_revisioned_read<Strand>(a).value().has_value());
  EXPECT_EQ(a.remaining(), 1u);

  auto feed = hex("01 01 FB 10 0E 00");  // a change feed's duration has no revision of its own
  StoredReader f(feed);
  EXPECT_EQ(option_revisioned_read<ChangeFeed>(f).value(), (ChangeFeed{Duration{3600, 0}}));

  auto base = hex("01 01 03 01 01 73");
  StoredReader bs(base);
  EXPECT_EQ(option_revisioned_read<Base>(bs).value(), Base(Base::Sc{Ident{"s"}}));

  auto text = hex("01 02 6E 73");
  StoredReader t(text);
  EXPECT_EQ(option_revisioned_read<std::string>(t).value(), (std::optional<std::string>("ns")));

  StoredBytes out;
  ASSERT_TRUE(option_revisioned_write(std::optional<Strand>(), out).has_value());
  EXPECT_EQ(out, hex("00"));
}

}  // namespace engine_sql_stored_stored_lists_test
}  // namespace tolvane::sql::stored
