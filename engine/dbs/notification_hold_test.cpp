// The hold of notifications on their way to their readers: compared with a plain list that drops
// the oldest of a live query past the bound, over seeded runs of adds and takes, and left as it
// was by memory refused while it adds.
#include "engine/dbs/notification_hold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/err/within_memory.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/text/display.h"

namespace tolvane::dbs {
namespace engine_dbs_notification_hold_test {

sql::Uuid query_id(std::uint8_t n) {
  sql::Uuid id;
  id.bytes[15] = n;
  return id;
}

Notification numbered(std::uint8_t query, std::int64_t n) {
  return Notification(query_id(query), NotificationAction::Create, sql::Value(sql::Number(n)));
}

// The hold as a plain list: every add at the back; past the bound the oldest of its live query
// goes, and what went is counted on the next that query keeps.
struct PlainHold {
  std::size_t bound;
  std::vector<Notification> held;

  std::size_t size_of(const sql::Uuid& id) const {
    std::size_t n = 0;
    for (const Notification& h : held) n += h.id == id;
    return n;
  }
  void add(Notification n) {
    const sql::Uuid id = n.id;
    held.push_back(std::move(n));
    if (size_of(id) <= bound) return;
    for (auto it = held.begin(); it != held.end(); ++it) {
      if (it->id != id) continue;
      const std::uint64_t went = it->dropped_before + 1;
      it = held.erase(it);
      while (it->id != id) ++it;
      it->dropped_before += went;
      return;
    }
  }
  std::optional<Notification> take_oldest() {
    if (held.empty()) return std::nullopt;
    Notification n = std::move(held.front());
    held.erase(held.begin());
    return n;
  }
};

TEST(NotificationHold, AgreesWithAPlainListThatDropsTheOldestOfALiveQueryPastTheBound) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    const std::size_t bound = 1 + random() % 4;
    NotificationHold hold(bound);
    PlainHold plain{bound, {}};
    std::int64_t next = 0;
    for (int step = 0; step < 300; ++step) {
      // Mostly adds, so that the bound is met often; a few live queries, one of them most often.
      if (random() % 5 != 0) {
        const auto query = static_cast<std::uint8_t>(random() % 7 < 4 ? 0 : random() % 4);
        hold.add(numbered(query, next));
        plain.add(numbered(query, next));
        ++next;
      } else {
        ASSERT_EQ(hold.take_oldest(), plain.take_oldest()) << "seed " << seed << " step " << step;
      }
      ASSERT_EQ(hold.size(), plain.held.size()) << "seed " << seed << " step " << step;
      for (std::uint8_t q = 0; q < 4; ++q) {
        ASSERT_EQ(hold.size_of(query_id(q)), plain.size_of(query_id(q))) << "seed " << seed << " step " << step;
        ASSERT_LE(hold.size_of(query_id(q)), bound) << "seed " << seed << " step " << step;
      }
    }
    while (!plain.held.empty()) ASSERT_EQ(hold.take_oldest(), plain.take_oldest()) << "seed " << seed;
    EXPECT_TRUE(hold.empty()) << "seed " << seed;
    EXPECT_EQ(hold.take_oldest(), std::nullopt) << "seed " << seed;
  }
}

TEST(NotificationHold, WhatWentIsCountedOnTheNextKeptOfItsLiveQueryAlone) {
  NotificationHold hold(2);
  for (std::int64_t n = 0; n < 5; ++n) hold.add(numbered(1, n));
  hold.add(numbered(2, 5));
  std::vector<std::string> taken;
  while (auto n = hold.take_oldest()) {
    taken.push_back(std::to_string(n->id.bytes[15]) + ":" + sql::display(n->result) + " after " +
                    std::to_string(n->dropped_before));
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"1:3 after 3", "1:4 after 0", "2:5 after 0"}));
}

// Memory refused at each allocation an add makes in turn: the hold keeps what it held, and the
// add that meets no refusal keeps its notification once.
TEST(NotificationHold, AnAddRefusedMemoryLeavesTheHoldAsItWas) {
  NotificationHold hold(2);
  hold.add(numbered(1, 0));
  hold.add(numbered(1, 1));
  std::uint64_t n = 1;
  for (;; ++n) {
    bool refused = false;
    {
      rt::MemoryAccount probe(std::uint64_t{1} << 40);
      probe.refuse_nth(n);
      auto added = err::within_budget(std::uint64_t{1} << 30, [&]() -> Result<void> {
        hold.add(numbered(static_cast<std::uint8_t>(2 + n % 2), static_cast<std::int64_t>(10 + n)));
        return {};
      });
      refused = probe.refused_nth();
      EXPECT_EQ(added.has_value(), !refused) << n;
    }
    if (!refused) break;
    EXPECT_EQ(hold.size(), 2u) << n;
    EXPECT_EQ(hold.size_of(query_id(1)), 2u) << n;
    EXPECT_EQ(hold.size_of(query_id(2)) + hold.size_of(query_id(3)), 0u) << n;
  }
  EXPECT_GT(n, 1u);
  EXPECT_EQ(hold.take_oldest(), numbered(1, 0));
  EXPECT_EQ(hold.take_oldest(), numbered(1, 1));
  EXPECT_EQ(hold.take_oldest(), numbered(static_cast<std::uint8_t>(2 + n % 2), static_cast<std::int64_t>(10 + n)));
  EXPECT_EQ(hold.take_oldest(), std::nullopt);
}

}  // namespace engine_dbs_notification_hold_test
}  // namespace tolvane::dbs
