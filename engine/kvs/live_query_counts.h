// LiveQueryCounts: how many live queries each node of a store holds, per group of users (a scope's
// record users, or the system users of one level), per user and per session, kept as they change
// so that a new LIVE is judged against its bounds in constant time.
//
// A LIVE counts its live query at once, through its transaction (Transaction::count_live_query),
// which gives the count back when it is cancelled, released or fails to commit; a KILL gives it
// back once its transaction commits, and so does the end of its session (Datastore::end_session),
// which also gives back those queued for the change feeds. The counts are of what this process registered: a node's id
// is its datastore's, so the live queries of an earlier run belong to another node.
//
// The owner's texts are made by dbs/live_query_owner.h: a user is its actor (every anonymous session
// is one user), a session its id, a group the scope or level the user signed in at; the node bound
// is counted per group, so that users of one group never fill the room of another's. Thread-safe:
// one mutex, held for each call only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/sql/value/uuid.h"

namespace tolvane::kvs {

struct LiveQueryOwner {
  sql::Uuid node;
  std::string user;
  std::string session;
  std::string group;
  // Whether the group's room is shared out (a scope's record users, whom anyone may sign up): a
  // session, and a user over all its sessions, may then hold at most half (rounded up) of the
  // room the others of the group leave, so those who come first never take all of it from those
  // who come later.
  bool shared_room = false;
};

struct LiveQueryBounds {
  std::size_t per_session;
  std::size_t per_user;
  std::size_t per_group;  // the node's bound, for each group of users
};

// The bound a LIVE would pass, or none.
enum class LiveQueryRefusal : std::uint8_t { None, Session, User, Group, SessionShare, UserShare };

// The share of a group's room of `bound` that one holder may have when the others hold `others`:
// half of what they leave, rounded up, so the last free place can still be taken.
std::size_t live_query_share(std::size_t bound, std::size_t others);

class LiveQueryCounts {
 public:
  // Counts live query `lq` for `owner` unless that would take a count past its bound, the
  // session's judged first; an id already counted is not counted again (and refused nothing).
  // Answers whether it was counted, or the bound that refused it.
  struct Added {
    bool counted = false;
    LiveQueryRefusal refused = LiveQueryRefusal::None;
  };
  Added add(const sql::Uuid& lq, const LiveQueryOwner& owner, const LiveQueryBounds& bounds);
  // Stops counting `lq`; an id not counted is passed over.
  void remove(const sql::Uuid& lq);
  // The live queries counted for `session` on `node`, in id order.
  std::vector<sql::Uuid> of_session_ids(const sql::Uuid& node, const std::string& session) const;

  // The counts now (diagnostics and tests).
  std::size_t of_node(const sql::Uuid& node) const;
  std::size_t of_user(const sql::Uuid& node, const std::string& user) const;
  std::size_t of_session(const sql::Uuid& node, const std::string& session) const;
  std::size_t of_group(const sql::Uuid& node, const std::string& group) const;

 private:
  using Id = std::array<std::uint8_t, 16>;
  struct Counted {
    Id node;
    std::string user;     // node bytes, then the user's text
    std::string session;  // node bytes, then the session's text
    std::string group;    // node bytes, then the group's text
    std::string session_in_group;  // the group's key behind its length, then the session's
  };
  static std::string keyed(const sql::Uuid& node, const std::string& text);

  mutable std::mutex mutex_;
  std::map<Id, Counted> counted_;
  std::map<Id, std::size_t> nodes_;
  std::unordered_map<std::string, std::size_t> users_;
  std::unordered_map<std::string, std::size_t> sessions_;
  std::unordered_map<std::string, std::size_t> groups_;
  // A session's count within one group: a session that signs in elsewhere stays the session it
  // was, so its own count may span groups.
  std::unordered_map<std::string, std::size_t> sessions_in_groups_;
};

}  // namespace tolvane::kvs
