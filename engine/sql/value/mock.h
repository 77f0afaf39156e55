// Mock: generated record ids of one table, Count(table, count) or Range(table, from, to).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tolvane::sql {

namespace arms::mock {
struct Count {
  std::string tb;
  std::uint64_t count = 0;
  bool operator==(const Count&) const = default;
};
struct Range {
  std::string tb;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool operator==(const Range&) const = default;
};
}  // namespace arms::mock

struct Mock : std::variant<arms::mock::Count, arms::mock::Range> {
  using Count = arms::mock::Count;
  using Range = arms::mock::Range;
  using variant::variant;
  bool operator==(const Mock&) const = default;
};

}  // namespace tolvane::sql
