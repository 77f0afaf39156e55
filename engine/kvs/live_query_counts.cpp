/*
 * Counts live queries per session, user, group, session within a group, and node, and admits a new
 * one only while the bounds leave room. `add` records under the query's id which keys it raised,
 * and `remove` lowers exactly those, so the caller needs only the id to undo it. One mutex guards
 * all the maps, which makes check and raise a single step.
 */
#include "engine/kvs/live_query_counts.h"

#include <algorithm>
#include <utility>

namespace tolvane::kvs {
namespace {

template <class Map, class Key>
std::size_t count_in(const Map& counts, const Key& key) {
  // Looks up without inserting, so asking about an unknown key leaves no zero entry behind.
  const auto at = counts.find(key);
  return at == counts.end() ? 0 : at->second;
}

// One fewer under `key`; a count that reaches 0 leaves the map.
template <class Map, class Key>
void lower(Map& counts, const Key& key) {
  const auto at = counts.find(key);
  if (at == counts.end()) return;
  if (--at->second == 0) counts.erase(at);
}

// Withdraws an entry made for a count that was never raised.
template <class Map, class Key>
void drop_unused(Map& counts, const Key& key) {
  const auto at = counts.find(key);
  if (at != counts.end() && at->second == 0) counts.erase(at);
}

}  // namespace

std::size_t live_query_share(std::size_t bound, std::size_t others) {
  const std::size_t left = others >= bound ? 0 : bound - others;
  // Half of what the others leave, rounded up: bound 10 with 4 taken by others leaves 6, a share
  // of 3; bound 5 with none taken gives 3. Adding the remainder avoids the overflow that `left +
  // 1` could have.
  return left / 2 + left % 2;
}

std::string LiveQueryCounts::keyed(const sql::Uuid& node, const std::string& text) {
  // The node's bytes have a fixed length, so the text after them cannot blur where one part ends.
  std::string out(node.bytes.begin(), node.bytes.end());
  out += text;
  return out;
}

LiveQueryCounts::Added LiveQueryCounts::add(const sql::Uuid& lq, const LiveQueryOwner& owner,
                                            const LiveQueryBounds& bounds) {
  Counted c{owner.node.bytes, keyed(owner.node, owner.user), keyed(owner.node, owner.session),
            keyed(owner.node, owner.group), {}};
  // The length in front keeps the pair unambiguous: without it, group "a" with session "bc" and
  // group "ab" with session "c" would both give "abc".
  c.session_in_group = std::to_string(c.group.size()) + ':' + c.group + c.session;
  const std::lock_guard lock(mutex_);
  // Adding an id twice raises nothing, so a single `remove` still balances it.
  if (counted_.contains(lq.bytes)) return {};
  if (count_in(sessions_, c.session) >= bounds.per_session) return {false, LiveQueryRefusal::Session};
  if (count_in(users_, c.user) >= bounds.per_user) return {false, LiveQueryRefusal::User};
  const std::size_t in_group = count_in(groups_, c.group);
  if (in_group >= bounds.per_group) return {false, LiveQueryRefusal::Group};
  if (owner.shared_room) {
    const std::size_t session = count_in(sessions_in_groups_, c.session_in_group);
    const std::size_t user = count_in(users_, c.user);  // a user is of one level: within the group
    // The share is measured against the others in the group, with `min` guarding the unsigned
    // subtraction. With a group bound of 10, 6 in the group and 2 of them from this session, the
    // others hold 4 and the share is 3, so a third is admitted; a fourth is refused.
    const std::size_t session_share = live_query_share(bounds.per_group, in_group - std::min(in_group, session));
    if (session >= session_share) return {false, LiveQueryRefusal::SessionShare};
    const std::size_t user_share = live_query_share(bounds.per_group, in_group - std::min(in_group, user));
    if (user >= user_share) return {false, LiveQueryRefusal::UserShare};
  }
  // Every entry is made before any count changes, and what was made is withdrawn should one of
  // them be refused memory: the counts never stay half raised.
  const auto made = counted_.emplace(lq.bytes, c).first;
  try {
    std::size_t& session = sessions_[c.session];
    std::size_t& user = users_[c.user];
    std::size_t& group = groups_[c.group];
    std::size_t& session_in_group = sessions_in_groups_[c.session_in_group];
    std::size_t& node = nodes_[c.node];
    // Nothing here can throw, as the entries already exist.
    ++session, ++user, ++group, ++session_in_group, ++node;
  } catch (...) {
    counted_.erase(made);
    // Only entries still at 0 go; those raised by other queries keep their counts.
    drop_unused(sessions_, c.session);
    drop_unused(users_, c.user);
    drop_unused(groups_, c.group);
    drop_unused(sessions_in_groups_, c.session_in_group);
    drop_unused(nodes_, c.node);
    throw;
  }
  return {true, LiveQueryRefusal::None};
}

void LiveQueryCounts::remove(const sql::Uuid& lq) {
  const std::lock_guard lock(mutex_);
  const auto at = counted_.find(lq.bytes);
  if (at == counted_.end()) return;
  // The keys are read from the record itself, so it must be erased last.
  lower(sessions_, at->second.session);
  lower(users_, at->second.user);
  lower(groups_, at->second.group);
  lower(sessions_in_groups_, at->second.session_in_group);
  lower(nodes_, at->second.node);
  counted_.erase(at);
}

std::vector<sql::Uuid> LiveQueryCounts::of_session_ids(const sql::Uuid& node, const std::string& session) const {
  const std::string key = keyed(node, session);
  std::vector<sql::Uuid> out;
  const std::lock_guard lock(mutex_);
  // Walks every counted query under the lock, as no index leads from a session to its ids.
  for (const auto& [id, c] : counted_) {
    if (c.session == key) out.push_back(sql::Uuid{id});
  }
  return out;
}

std::size_t LiveQueryCounts::of_group(const sql::Uuid& node, const std::string& group) const {
  const std::lock_guard lock(mutex_);
  return count_in(groups_, keyed(node, group));
}

std::size_t LiveQueryCounts::of_node(const sql::Uuid& node) const {
  const std::lock_guard lock(mutex_);
  return count_in(nodes_, node.bytes);
}

std::size_t LiveQueryCounts::of_user(const sql::Uuid& node, const std::string& user) const {
  const std::lock_guard lock(mutex_);
  return count_in(users_, keyed(node, user));
}

std::size_t LiveQueryCounts::of_session(const sql::Uuid& node, const std::string& session) const {
  const std::lock_guard lock(mutex_);
  return count_in(sessions_, keyed(node, session));
}

}  // namespace tolvane::kvs
