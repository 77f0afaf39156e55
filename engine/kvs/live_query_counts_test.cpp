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
      const LiveQueryOwner owner{node, "user " + std::to_string(who % 3), "session " + std::to_string(who),
                                 "group " + std::to_string(who % 2)};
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

}  // namespace engine_kvs_live_query_counts_test
}  // namespace tolvane::kvs
