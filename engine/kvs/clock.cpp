/*
 * Turns system clock readings into whole milliseconds and refuses times before 1970; the
 * datastore's reader logs that refusal and carries on with 0.
 */
#include "engine/kvs/clock.h"

#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "engine/util/log.h"

namespace tolvane::kvs {

std::expected<std::uint64_t, std::string> clock_millis(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto since = duration_cast<nanoseconds>(at.time_since_epoch()).count();
  if (since < 0) {
    // For -1'500'000'000 ns this gives 1'499'999'999 + 1, so d holds 1 s and 500'000'000 ns.
    const auto behind = static_cast<std::uint64_t>(-(since + 1)) + 1;  // no overflow at the minimum
    const sql::Duration d{behind / 1'000'000'000u, static_cast<std::uint32_t>(behind % 1'000'000'000u)};
    return std::unexpected("Clock may have gone backwards: " + sql::display(sql::Value(d)));
  }
  const auto ns = static_cast<std::uint64_t>(since);
  // 1'999'999'999 ns gives 1000 + 999 = 1999; the leftover 999'999 ns are dropped.
  return ns / 1'000'000'000u * 1000u + ns % 1'000'000'000u / 1'000'000u;
}

std::uint64_t system_clock_now() {
  auto reading = clock_millis(std::chrono::system_clock::now());
  if (!reading) {
    log::warn("tolvane::kvs", "{}", reading.error());
    return 0;
  }
  return *reading;
}

}  // namespace tolvane::kvs
