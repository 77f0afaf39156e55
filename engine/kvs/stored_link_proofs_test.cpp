#include "engine/kvs/stored_link_proofs.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/key/root.h"
#include "engine/key/thing.h"

namespace tolvane::kvs {
namespace engine_kvs_stored_link_proofs_test {

Key head(const char* tb) { return key::key_thing_head("app", "main", tb).value(); }

const LinkProofKey kToPub{"r", {"pub"}};

// A record key's head is its table's; no other key has one.
TEST(StoredLinkProofs, ARecordKeyNamesItsTable) {
  const Key record = key::thing_key_new("app", "main", "tp", sql::Id(std::int64_t{7})).encode().value();
  const Key table = head("tp");
  ASSERT_EQ(record_key_head_length(record), table.size());
  EXPECT_TRUE(std::equal(table.begin(), table.end(), record.begin()));
  // The range bounds of the table's records continue the head as its records do; other keys have none.
  const Key first = key::key_thing_prefix("app", "main", "tp").value();
  EXPECT_EQ(record_key_head_length(first), table.size());
  const Key others[] = {key::User{"tp"}.encode().value(), Key{'/', '!', 'n', 'd'}, Key{},
                        Key(table.begin(), table.end() - 1)};
  for (const Key& other : others) EXPECT_EQ(record_key_head_length(other), std::nullopt);
}

// A proof is kept and read only where no write of the table's records can have been missed: one
// made by a transaction begun before a write ended is not kept, none is kept while a write is
// open, and one is read only by a transaction begun after the table's last write.
TEST(StoredLinkProofs, AProofServesOnlyTransactionsThatReadTheSameRecords) {
  StoredLinkProofs proofs;
  const std::uint64_t early = proofs.begin();
  proofs.keep(early, head("tp"), kToPub, true);
  EXPECT_EQ(proofs.find(proofs.begin(), head("tp"), kToPub), true);
  EXPECT_EQ(proofs.find(early, head("tp"), kToPub), true);
  EXPECT_EQ(proofs.find(early, head("tp"), LinkProofKey{"r", {"pub", "vx"}}), std::nullopt);
  EXPECT_EQ(proofs.find(early, head("other"), kToPub), std::nullopt);

  // A write opens: the table's proofs go at once, and none is kept until it ends.
  const std::uint64_t before_write = proofs.begin();
  proofs.writing(head("tp"));
  EXPECT_EQ(proofs.find(proofs.begin(), head("tp"), kToPub), std::nullopt);
  proofs.keep(proofs.begin(), head("tp"), kToPub, true);
  EXPECT_EQ(proofs.size(), 0u);
  // A write of another table leaves these alone.
  proofs.keep(proofs.begin(), head("other"), kToPub, false);
  EXPECT_EQ(proofs.size(), 1u);
  proofs.written(head("tp"));

  // Made by a transaction begun before the write ended: it may not have seen it.
  proofs.keep(before_write, head("tp"), kToPub, true);
  EXPECT_EQ(proofs.find(proofs.begin(), head("tp"), kToPub), std::nullopt);
  // Made after it: kept, and read only by transactions begun after the write too.
  const std::uint64_t after_write = proofs.begin();
  proofs.keep(after_write, head("tp"), kToPub, true);
  EXPECT_EQ(proofs.find(proofs.begin(), head("tp"), kToPub), true);
  EXPECT_EQ(proofs.find(after_write, head("tp"), kToPub), true);
  EXPECT_EQ(proofs.find(before_write, head("tp"), kToPub), std::nullopt);
  // A proof that does not hold is kept as well, and a later pass replaces it.
  proofs.keep(after_write, head("tp"), kToPub, false);
  EXPECT_EQ(proofs.find(after_write, head("tp"), kToPub), false);

  // Two writers: the proofs stay away until both have ended.
  proofs.writing(head("tp"));
  proofs.writing(head("tp"));
  proofs.written(head("tp"));
  proofs.keep(proofs.begin(), head("tp"), kToPub, true);
  EXPECT_EQ(proofs.find(proofs.begin(), head("tp"), kToPub), std::nullopt);
  proofs.written(head("tp"));
  proofs.keep(proofs.begin(), head("tp"), kToPub, true);
  EXPECT_EQ(proofs.find(proofs.begin(), head("tp"), kToPub), true);

  // A change of definitions drops them all.
  proofs.definitions_changed();
  EXPECT_EQ(proofs.size(), 0u);
  EXPECT_EQ(proofs.find(proofs.begin(), head("tp"), kToPub), std::nullopt);
}

}  // namespace engine_kvs_stored_link_proofs_test
}  // namespace tolvane::kvs
