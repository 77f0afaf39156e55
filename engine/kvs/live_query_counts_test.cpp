#include "engine/kvs/live_query_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tolvane::kvs {
namespace engine_kvs_live_query_counts_test {

sql::Uuid id_of(std::uint8_t node, std::uint8_t n) {
  sql::Uuid id;
  id.bytes[0] = node;
  id.bytes[15] = n;
  return id;
}

// The counts against a plain list of what was counted, over random LIVEs and KILLs of a few
// sessions, users and groups on two nodes: the same refusals (session first, then user, then
// group), the same counts, and the same ids per session.
TEST(LiveQueryCounts, AgreeWithAPlainListOfWhatWasCounted) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    const LiveQueryBounds bounds{3, 4, 6};
    LiveQueryCounts counts;
    std::map<std::array<std::uint8_t, 16>, LiveQueryOwner> model;
    const auto counted_where = [&](const sql::Uuid& node, auto field, const std::string& value) {
      return static_cast<std::size_t>(std::ranges::count_if(model, [&](const auto& entry) {
        return entry.second.node == node && entry.second.*field == value;
      }));
    };
    for (int step = 0; step < 400; ++step) {
      const sql::Uuid node = id_of(static_cast<std::uint8_t>(rng() % 2), 0);
      const sql::Uuid lq = id_of(9, static_cast<std::uint8_t>(rng() % 40));
      const std::uint32_t who = rng() % 6;
      // Group 1 shares its room out; a user is of one group, as a user is of one level.
      const LiveQueryOwner owner{node, "user " + std::to_string(who % 4), "session " + std::to_string(who),
                                 "group " + std::to_string(who % 2), who % 2 == 1};
      if (rng() % 3 == 0) {
        counts.remove(lq);
        model.erase(lq.bytes);
        continue;
      }
      LiveQueryCounts::Added expected;
      if (!model.contains(lq.bytes)) {
        if (counted_where(node, &LiveQueryOwner::session, owner.session) >= bounds.per_session) {
          expected.refused = LiveQueryRefusal::Session;
        } else if (counted_where(node, &LiveQueryOwner::user, owner.user) >= bounds.per_user) {
          expected.refused = LiveQueryRefusal::User;
        } else if (counted_where(node, &LiveQueryOwner::group, owner.group) >= bounds.per_group) {
          expected.refused = LiveQueryRefusal::Group;
        } else if (owner.shared_room && 2 * counted_where(node, &LiveQueryOwner::session, owner.session) >=
                                            bounds.per_group - (counted_where(node, &LiveQueryOwner::group, owner.group) -
                                                                counted_where(node, &LiveQueryOwner::session, owner.session))) {
          expected.refused = LiveQueryRefusal::SessionShare;
        } else if (owner.shared_room && 2 * counted_where(node, &LiveQueryOwner::user, owner.user) >=
                                            bounds.per_group - (counted_where(node, &LiveQueryOwner::group, owner.group) -
                                                                counted_where(node, &LiveQueryOwner::user, owner.user))) {
          expected.refused = LiveQueryRefusal::UserShare;
        } else {
          expected.counted = true;
          model.emplace(lq.bytes, owner);
        }
      }
      const LiveQueryCounts::Added added = counts.add(lq, owner, bounds);
      ASSERT_EQ(added.counted, expected.counted) << seed << " " << step;
      ASSERT_EQ(added.refused, expected.refused) << seed << " " << step;
      ASSERT_EQ(counts.of_session(node, owner.session), counted_where(node, &LiveQueryOwner::session, owner.session));
      ASSERT_EQ(counts.of_user(node, owner.user), counted_where(node, &LiveQueryOwner::user, owner.user));
      ASSERT_EQ(counts.of_group(node, owner.group), counted_where(node, &LiveQueryOwner::group, owner.group));
      std::vector<sql::Uuid> ids;
      for (const auto& [bytes, o] : model) {
        if (o.node == node && o.session == owner.session) ids.push_back(sql::Uuid{bytes});
      }
      ASSERT_EQ(counts.of_session_ids(node, owner.session), ids) << seed << " " << step;
    }
  }
}

// A shared room: whoever comes first takes half of what the others leave, so each newcomer still
// finds a place until the room is full; users a, b and c of a scope of 12 leave d its share.
TEST(LiveQueryCounts, ASharedRoomLeavesEachNewcomerAShare) {
  const LiveQueryBounds bounds{100, 100, 12};
  LiveQueryCounts counts;
  const sql::Uuid node = id_of(1, 0);
  std::uint8_t next = 0;
  const auto take_all = [&](const std::string& user, const std::string& session, bool shared) {
    std::size_t taken = 0;
    for (;;) {
      const LiveQueryOwner owner{node, user, session, shared ? "scope" : "root", shared};
      const LiveQueryCounts::Added added = counts.add(id_of(9, next++), owner, bounds);
      if (!added.counted) return std::pair{taken, added.refused};
      ++taken;
    }
  };
  using R = LiveQueryRefusal;
  EXPECT_EQ(take_all("a", "a1", true), std::pair(std::size_t{6}, R::SessionShare));
  EXPECT_EQ(take_all("b", "b1", true), std::pair(std::size_t{3}, R::SessionShare));
  EXPECT_EQ(take_all("c", "c1", true), std::pair(std::size_t{2}, R::SessionShare));
  // A second session of a user takes a share of what the user's own share leaves.
  EXPECT_EQ(take_all("a", "a2", true), std::pair(std::size_t{0}, R::UserShare));
  EXPECT_EQ(take_all("d", "d1", true), std::pair(std::size_t{1}, R::Group));
  EXPECT_EQ(counts.of_group(node, "scope"), 12u);
  // A room not shared out is taken as it comes (a level's system users).
  EXPECT_EQ(take_all("owner", "o1", false), std::pair(std::size_t{12}, R::Group));
  // What is given back is shared out again.
  for (std::uint8_t n = 0; n < 6; ++n) counts.remove(id_of(9, n));
  EXPECT_EQ(take_all("e", "e1", true), std::pair(std::size_t{3}, R::SessionShare));
}

}  // namespace engine_kvs_live_query_counts_test
}  // namespace tolvane::kvs
