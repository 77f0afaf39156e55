// SLEEP: a wait bounded by the context's deadline and ended by its cancellation.
#include <algorithm>
#include <chrono>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute_delegates.h"
#include "engine/rt/sleep.h"
#include "engine/sql/ast/statements/sleep.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {
namespace {

// The requested time, saturating for durations beyond the clock's range (the sleep itself pushes
// such a wait out to its far limit).
std::chrono::nanoseconds requested(sql::Duration d) {
  using std::chrono::nanoseconds;
  constexpr auto kMaxSecs = static_cast<std::uint64_t>(nanoseconds::max().count() / 1'000'000'000 - 1);
  if (d.secs >= kMaxSecs) return nanoseconds::max();
  return std::chrono::seconds(static_cast<std::int64_t>(d.secs)) + nanoseconds(d.nanos % 1'000'000'000u);
}

}  // namespace

Result<sql::Value> statement_compute(const sql::SleepStatement& s, const dbs::Frame& frame) {
  const dbs::Context& ctx = frame.ctx();
  TRY(frame.opt().is_allowed(iam::Action::Edit, iam::ResourceKind::Table, sql::Base(sql::Base::Root{})));
  auto wait = requested(s.duration);
  // The time left before the context's deadline caps the wait; the context's cancellation ends it
  // early for a deadline further up the chain too.
  if (const auto left = ctx.timeout()) {
    wait = std::min(wait, std::chrono::duration_cast<std::chrono::nanoseconds>(*left));
  }
  if (wait <= std::chrono::nanoseconds::zero()) return sql::Value();
  const rt::Status st = rt::sleep_for(wait, ctx.cancellation());
  if (st == rt::Status::Cancelled) return fail(err::QueryCancelled{});
  return sql::Value();
}

}  // namespace tolvane::eval
