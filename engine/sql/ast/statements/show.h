// ShowStatement: SHOW CHANGES FOR TABLE name | DATABASE SINCE ... [LIMIT n]; ShowSince: where the
// change-feed read starts, a Timestamp or a Versionstamp, in this order.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "engine/sql/value/datetime.h"
#include "engine/sql/value/table.h"

namespace tolvane::sql {

namespace arms::show_since {
struct Timestamp {
  Datetime value;
  bool operator==(const Timestamp&) const = default;
};
struct Versionstamp {
  std::uint64_t value = 0;
  bool operator==(const Versionstamp&) const = default;
};
}  // namespace arms::show_since

struct ShowSince : std::variant<arms::show_since::Timestamp, arms::show_since::Versionstamp> {
  using Timestamp = arms::show_since::Timestamp;
  using Versionstamp = arms::show_since::Versionstamp;
  using variant::variant;
  bool operator==(const ShowSince&) const = default;
};

struct ShowStatement {
  std::optional<Table> table;
  ShowSince since;
  std::optional<std::uint32_t> limit;
  bool operator==(const ShowStatement&) const = default;
};

}  // namespace tolvane::sql
