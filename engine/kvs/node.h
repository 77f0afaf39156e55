// The records of cluster membership: the node id and its text, the millisecond Timestamp, and
// ClusterMembership, the value stored under a node key and under each heartbeat key.
//
// Stored form of ClusterMembership (varint as in sql/stored/varint.h):
//   membership := 0x01 name:(len:varint utf8[len]) timestamp
//   timestamp  := 0x01 value:varint                  milliseconds since 1970-01-01T00:00:00Z
// Example: {"abc", 1000} is 01 03 61 62 63 01 FB E8 03. A revision other than 1 fails with
// "Unknown 'ClusterMembership' variant <n>." (or 'Timestamp' for the inner one).
//
// Plain values and pure functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/uuid.h"

namespace tolvane::kvs {

// A node of the cluster is named by a UUID.
using NodeId = sql::Uuid;

// The 36-character lowercase hyphenated text.
std::string node_id_text(const NodeId& id);

// A UUID in any of its usual texts: hyphenated, 32 plain hex digits, in braces, or after
// "urn:uuid:"; either letter case. The failure is the debug text of what was wrong.
std::expected<NodeId, std::string> node_id_parse(std::string_view text);

struct Timestamp {
  std::uint64_t value = 0;  // milliseconds since the Unix epoch
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// `ts` less `d` (whole milliseconds of it, the rest dropped), or TimestampOverflow "Failed to
// subtract <d> from <ts>" when d is not less than ts.
Result<Timestamp> timestamp_sub(Timestamp ts, const sql::Duration& d);

// Where the bookkeeping reads the time; every call is a fresh reading. The datastore passes the
// system clock (kvs/clock.h), tests a fixed or stepping one.
using Clock = std::function<Timestamp()>;
Clock system_node_clock();

struct ClusterMembership {
  std::string name;     // the node id text
  Timestamp heartbeat;  // node entry: registration time; heartbeat entry: the key's time
  friend bool operator==(const ClusterMembership&, const ClusterMembership&) = default;
};

Val cluster_membership_write(const ClusterMembership& m);
// Damaged bytes fail with Revision, never more.
Result<ClusterMembership> cluster_membership_read(ValRef bytes);

}  // namespace tolvane::kvs
