// The key form of definitions held in values: fields in stored order, no revisions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/key/ordered/test_support.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/describe/model.h"

namespace tolvane::key::ordered {
namespace engine_key_ordered_definition_keys_test {

using testing::hex;
using testing::to_hex;

// A writer bound to its value, and the bytes it has to produce. Comparing with bytes spelled out
// here, instead of reading them back, means that a layout change made in writer and reader alike
// still shows.
struct Case {
  std::string name;
  std::function<EncodeResult<void>(KeyBytes&)> write;
  KeyBytes expected;
};

TEST(DefinitionKeys, Forms) {
  sql::DefineDatabaseStatement db{3u, sql::Ident{"app"}, sql::Strand{"x"}, sql::ChangeFeed{sql::Duration{3600, 0}}};
  sql::DefineNamespaceStatement ns{std::nullopt, sql::Ident{"test"}, std::nullopt};
  // The members left unset show up as zeros in the expected bytes. Manhattan gives 00000005 in the
  // second distance field, while the retired one ahead of it stays 00000000.
  sql::MTreeParams mt;
  mt.dimension = 3;
  mt.distance = sql::Distance(sql::Distance::Manhattan{});
  sql::DefineIndexStatement ix{sql::Ident{"i"}, sql::Ident{"t"}, {}, sql::Index(mt), std::nullopt};
  // In the index row, the 01 after the two names ends an empty column list, 00000003 is MTree and
  // 0003 the dimension. In the database row, the 3600 seconds of the feed are 0E10.
  const std::vector<Case> cases = {
      {"Permission Full", [](KeyBytes& o) { return permission_ordered_write(sql::Permission::Full{}, o); }, hex("00000001")},
      {"Permission None", [](KeyBytes& o) { return permission_ordered_write(sql::Permission::None{}, o); }, hex("00000000")},
      {"Permission WHERE true",
       [](KeyBytes& o) { return permission_ordered_write(sql::Permission::Specific{sql::Value(true)}, o); },
       hex("00000002 | 00000002 01")},
      {"namespace test", [ns](KeyBytes& o) { return define_statement_ordered_write(sql::DefineStatement(ns), o); },
       hex("00000000 | 00 | 74657374 00 | 00")},
      {"database app, change feed of an hour",
       [db](KeyBytes& o) { return define_statement_ordered_write(sql::DefineStatement(db), o); },
       hex("00000001 | 01 00000003 | 617070 00 | 01 78 00 | 01 0000000000000E10 00000000")},
      {"vector index: the retired distance (always Euclidean) before the new one",
       [ix](KeyBytes& o) { return define_statement_ordered_write(sql::DefineStatement(ix), o); },
       hex("0000000A | 69 00 | 74 00 | 01 | 00000003 0003 00000000 00000005 00000000 0000 00000000 00000000 00000000 | 00")},
  };
  for (const auto& c : cases) {
    // Writers append to the buffer they are given, so each row needs an empty one.
    KeyBytes out;
    ASSERT_TRUE(c.write(out).has_value()) << c.name;
    EXPECT_EQ(to_hex(out), to_hex(c.expected)) << c.name;
  }
}

}  // namespace engine_key_ordered_definition_keys_test
}  // namespace tolvane::key::ordered
