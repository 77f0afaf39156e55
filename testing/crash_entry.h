// The record the crash writer creates and the crash test reads back: a number unique across the
// whole run, so each answered create can be found again after the writer is killed.
#pragma once

#include <cstdint>
#include <string_view>

#include "client/methods.h"
#include "engine/err/result.h"
#include "engine/sql/describe/core.h"
#include "engine/sql/value/value.h"

namespace tolvane::test::crash {

inline constexpr std::string_view kTable = "crash";
inline constexpr std::string_view kNamespace = "tolvane_ns";
inline constexpr std::string_view kDatabase = "tolvane_db";

struct Entry {
  sql::Thing id;
  std::int64_t n = 0;
  bool operator==(const Entry&) const = default;
};
TOLVANE_DESCRIBE_RECORD(Entry, (id, n))

inline Result<sql::Value> into_value(const Entry& e) {
  sql::Object o;
  o.entries.emplace("n", sql::Value(sql::Number{e.n}));
  return sql::Value(std::move(o));
}

}  // namespace tolvane::test::crash
