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
#include "engine/sql/value_ops/built_size.h"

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

// Memory refused to the writer never reaches an add: the hold's entries are charged to it but not
// refused, and the value is copied outside its account, so the add keeps the notification (its
// reader is owed it) and the writer's next allocation is the one refused.
TEST(NotificationHold, AnAddIsNeverRefusedTheWritersMemory) {
  NotificationHold hold(2);
  hold.add(numbered(1, 0));
  hold.add(numbered(1, 1));
  bool refused = false;
  Notification third = numbered(2, 10);
  {
    rt::MemoryAccount probe(std::uint64_t{1} << 40);
    probe.refuse_nth(1);
    auto added = err::within_budget(std::uint64_t{1} << 30, [&]() -> Result<void> {
      hold.add(std::move(third));
      refused = probe.refused_nth();
      return {};
    });
    EXPECT_TRUE(added.has_value());
  }
  EXPECT_FALSE(refused);
  EXPECT_EQ(hold.size(), 3u);
  EXPECT_EQ(hold.take_oldest(), numbered(1, 0));
  EXPECT_EQ(hold.take_oldest(), numbered(1, 1));
  EXPECT_EQ(hold.take_oldest(), numbered(2, 10));
  EXPECT_EQ(hold.take_oldest(), std::nullopt);
}

Notification text_of(std::uint8_t query, std::size_t bytes, char c) {
  return Notification(query_id(query), NotificationAction::Create, sql::Value(sql::Strand{std::string(bytes, c)}));
}

// What each live query is left holding, as "query:first letter" in order of arrival, with the
// count dropped before each.
std::vector<std::string> drained(NotificationHold& hold) {
  std::vector<std::string> out;
  while (auto n = hold.take_oldest()) {
    const auto& text = std::get<sql::Strand>(n->result.variant()).value;
    out.push_back(std::to_string(n->id.bytes[15]) + ":" + text.substr(0, 1) + " after " +
                  std::to_string(n->dropped_before));
  }
  return out;
}

// The byte bounds, per live query and per reading session: past either the oldest of that live
// query or session goes; a notification past the live query's bound on its own is dropped at once
// and counted on the next one kept; other sessions are untouched.
TEST(NotificationHold, BytesAreBoundedPerLiveQueryAndPerSession) {
  const std::uint64_t one = sql::held_size_up_to(text_of(0, 1000, 'a').result, 1 << 20);
  struct Step {
    std::uint8_t query;
    const char* session;
    std::size_t bytes;
    char c;
  };
  struct Case {
    const char* name;
    std::uint64_t query_bytes;
    std::uint64_t session_bytes;
    std::vector<Step> steps;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"two of a live query fit, the third pushes the first out", 2 * one + one / 2, NotificationHold::kUnbounded,
       {{1, "s", 1000, 'a'}, {1, "s", 1000, 'b'}, {1, "s", 1000, 'c'}},
       {"1:b after 1", "1:c after 0"}},
      {"one too large on its own is dropped and told by the next", 2 * one, NotificationHold::kUnbounded,
       {{1, "s", 1000, 'a'}, {1, "s", 5000, 'b'}, {1, "s", 1000, 'c'}},
       {"1:a after 0", "1:c after 1"}},
      {"a session's live queries share its bound, other sessions keep theirs", NotificationHold::kUnbounded,
       2 * one + one / 2,
       {{1, "s", 1000, 'a'}, {2, "s", 1000, 'b'}, {3, "t", 1000, 'x'}, {1, "s", 1000, 'c'}, {3, "t", 1000, 'y'}},
       {"2:b after 0", "3:x after 0", "1:c after 1", "3:y after 0"}},
  };
  for (const Case& c : cases) {
    NotificationHold hold(100, c.query_bytes, c.session_bytes);
    for (const Step& s : c.steps) hold.add(text_of(s.query, s.bytes, s.c), s.session);
    EXPECT_EQ(drained(hold), c.left) << c.name;
    EXPECT_EQ(hold.bytes_of(query_id(1)), 0u) << c.name;
    EXPECT_EQ(hold.bytes_of_session("s"), 0u) << c.name;
  }
}

// A held notification is the reader's, not the writer's: adding a value of 600 kB under an
// account of 1 MiB neither is refused nor leaves it charged, and taking it out does not credit it.
TEST(NotificationHold, WhatIsHeldIsOutsideTheWritersAccount) {
  NotificationHold hold(4);
  std::int64_t after_add = 0;
  std::int64_t after_take = 0;
  std::optional<Notification> taken;
  const auto done = err::within_budget(std::uint64_t{1} << 20, [&]() -> Result<void> {
    const rt::MemoryAccount* account = rt::MemoryAccount::current();
    const std::int64_t before = account->held();
    hold.add(text_of(1, 600000, 'a'), "s");
    after_add = account->held() - before;
    hold.add(text_of(1, 600000, 'b'), "s");
    taken = hold.take_oldest();
    after_take = account->held() - before;
    return {};
  });
  ASSERT_TRUE(done.has_value()) << done.error().to_string();
  EXPECT_LT(after_add, 64 * 1024);
  EXPECT_LT(after_take, 64 * 1024);
  EXPECT_GT(after_take, -64 * 1024);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(std::get<sql::Strand>(taken->result.variant()).value, std::string(600000, 'a'));
  EXPECT_EQ(hold.size(), 1u);
}

}  // namespace engine_dbs_notification_hold_test
}  // namespace tolvane::dbs
