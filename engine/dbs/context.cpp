/*
 * Builds a request's root context from its timeout, closing level and shared parts, and derives
 * narrower children from it. Stops travel down through linked cancellation levels, while values
 * are found by walking up the parent pointers. A deadline is held twice: in deadline_, for
 * comparing and for copying into children, and in cancelled_, for the stop checks. A child made to
 * stop with its parent shares the parent's level until own_level() splits it off.
 */
#include "engine/dbs/context.h"

#include <limits>
#include <string>

#include "engine/idx/trees/index_store_registry.h"

namespace tolvane::dbs {

namespace {

// now + timeout, or nothing when that instant cannot be represented by the monotonic clock.
std::optional<rt::TimePoint> instant_after(rt::TimePoint now, sql::Duration timeout) {
  using Ticks = rt::SteadyClock::duration;
  using Rep = Ticks::rep;
  static_assert(std::numeric_limits<Rep>::is_signed);
  constexpr Rep kPerSecond = std::chrono::duration_cast<Ticks>(std::chrono::seconds(1)).count();
  // The upper bound keeps the rounding below within 64 bits: at most 999,999,999 times
  // 1,000,000,000, just under 10^18, plus 999,999,999.
  static_assert(kPerSecond > 0 && kPerSecond <= 1'000'000'000);
  const Rep at = now.time_since_epoch().count();
  if (at < 0) return std::nullopt;  // the clock's epoch lies ahead: do not guess
  const Rep room = std::numeric_limits<Rep>::max() - at;
  // Tested by division before the seconds are multiplied, so the product cannot overflow. With
  // nanosecond ticks in 64 bits the room is at most 9,223,372,036 seconds, so 9,300,000,000 is
  // refused here.
  if (timeout.secs > static_cast<std::uint64_t>(room / kPerSecond)) return std::nullopt;
  const Rep whole = static_cast<Rep>(timeout.secs) * kPerSecond;
  // Parts of a second, rounded up so that a positive timeout never becomes zero.
  const auto part = static_cast<Rep>((static_cast<std::uint64_t>(timeout.nanos % 1'000'000'000u) *
                                          static_cast<std::uint64_t>(kPerSecond) +
                                      999'999'999u) /
                                     1'000'000'000u);
  // Compared by subtraction because whole + part could itself overflow. When part exceeds room the
  // difference is negative and the timeout is still refused.
  if (whole > room - part) return std::nullopt;
  return rt::TimePoint(Ticks(at + whole + part));
}

}  // namespace

Context::Context()
    : capabilities_(std::make_shared<const cnf::Capabilities>(cnf::capabilities_default())),
      index_stores_(idx::index_stores_new()),
      cancelled_(rt::Cancellation::create()) {}

Context::Context(PartsTag, std::shared_ptr<const cnf::Capabilities> capabilities,
                 std::shared_ptr<idx::IndexStoreRegistry> index_stores, rt::Cancellation level)
    : capabilities_(std::move(capabilities)),
      index_stores_(index_stores ? std::move(index_stores) : idx::index_stores_new()),
      cancelled_(std::move(level)) {}

// Session values and planner ownership are left at their defaults: value() reaches the former
// through parent_, and the latter belongs to the context the planner was set on. The last
// initialiser may read own_level_ because that member is declared before cancelled_.
Context::Context(ChildTag, const Context& parent, Stop stop)
    : parent_(&parent),
      deadline_(parent.deadline_),
      query_planner_(parent.query_planner_),
      own_level_(stop == Stop::OwnFlag),
      capabilities_(parent.capabilities_),
      index_stores_(parent.index_stores_),
      statement_writers_(parent.statement_writers_),
      view_group_writes_(parent.view_group_writes_),
      stage_(parent.stage_),
      query_executor_(parent.query_executor_),
      notifications_(parent.notifications_),
      cancelled_(own_level_ ? parent.cancelled_.child() : parent.cancelled_) {
  // The child holds the parent's deadline as its own, so the walk meets it here first.
  if (own_level_ && deadline_) cancelled_.set_deadline(*deadline_);
}

// Later calls change nothing, so shares given out by add_cancel stay on the level this context
// reads.
void Context::own_level() {
  if (own_level_) return;
  cancelled_ = cancelled_.child();
  own_level_ = true;
  if (deadline_) cancelled_.set_deadline(*deadline_);
}

Result<Context> Context::from_ds(std::optional<sql::Duration> timeout, cnf::Capabilities capabilities,
                                 std::shared_ptr<idx::IndexStoreRegistry> index_stores) {
  Context ctx;
  ctx.capabilities_ = std::make_shared<const cnf::Capabilities>(std::move(capabilities));
  ctx.index_stores_ = std::move(index_stores);
  if (!ctx.index_stores_) ctx.index_stores_ = idx::index_stores_new();
  if (timeout) TRY(ctx.add_timeout(*timeout));
  return ctx;
}

Result<Context> Context::from_ds(std::optional<sql::Duration> timeout,
                                 std::shared_ptr<const cnf::Capabilities> capabilities,
                                 std::shared_ptr<idx::IndexStoreRegistry> index_stores) {
  Context ctx(PartsTag{}, std::move(capabilities), std::move(index_stores), rt::Cancellation::create());
  if (timeout) TRY(ctx.add_timeout(*timeout));
  return ctx;
}

Result<Context> Context::from_ds(std::optional<sql::Duration> timeout,
                                 std::shared_ptr<const cnf::Capabilities> capabilities,
                                 std::shared_ptr<idx::IndexStoreRegistry> index_stores,
                                 const rt::Cancellation& closing) {
  Context ctx(PartsTag{}, std::move(capabilities), std::move(index_stores), closing.child());
  // The deadline lands on the child level made above, so a timeout ends this request without
  // touching `closing`.
  if (timeout) TRY(ctx.add_timeout(*timeout));
  return ctx;
}

// Replaces the level instead of linking the old one: a Canceller or child taken earlier would stay
// on the old level, cut off from this context.
void Context::add_closing(const rt::Cancellation& above) {
  cancelled_ = above.child();
  if (deadline_) cancelled_.set_deadline(*deadline_);
}

Context Context::new_child(const Context& parent, Stop stop) { return Context(ChildTag{}, parent, stop); }

std::optional<ContextValue> Context::values_insert(ContextKey key, ContextValue value) {
  return values_.insert(std::move(key), std::move(value));
}

void Context::add_value(std::string_view name, ContextValue value) {
  values_.insert(ContextKey::borrowed(name), std::move(value));
}

const sql::Value* Context::value(std::string_view name) const {
  for (const Context* c = this; c != nullptr; c = c->parent_) {
    if (const sql::Value* v = c->values_.find(name)) return v;
    // A context without session values does not end the search; a child's lookup goes on to its
    // parent this way.
    if (c->session_values_ == nullptr) continue;
    for (const auto& [key, v] : *c->session_values_) {
      if (key == name) return &v;
    }
  }
  return nullptr;
}

Result<void> Context::add_timeout(sql::Duration timeout) {
  const auto at = instant_after(rt::SteadyClock::now(), timeout);
  if (!at) return fail(err::InvalidTimeout{timeout.secs});
  // A later instant succeeds without any change: under a deadline 7200 seconds away, a timeout of
  // 36000 keeps it and makes no new level.
  if (!deadline_ || *at < *deadline_) {
    // Must precede set_deadline, which would otherwise put this deadline on a level shared with
    // the parent and stop the parent too.
    own_level();
    deadline_ = *at;
    cancelled_.set_deadline(*at);
  }
  return {};
}

std::optional<rt::SteadyClock::duration> Context::timeout() const {
  if (!deadline_) return std::nullopt;
  const auto now = rt::SteadyClock::now();
  if (*deadline_ <= now) return rt::SteadyClock::duration::zero();
  return *deadline_ - now;
}

void Context::add_capabilities(cnf::Capabilities capabilities) {
  // Swaps the pointer and leaves the old record as it was, so the parent and children already made
  // keep their capabilities.
  capabilities_ = std::make_shared<const cnf::Capabilities>(std::move(capabilities));
}

Result<void> capabilities_check_function(const Context& ctx, std::string_view name) {
  const auto& caps = ctx.capabilities();
  // A null capabilities record refuses every function.
  if (caps && caps->allows_function_name(name)) return {};
  return fail(err::FunctionNotAllowed{std::string(name)});
}

}  // namespace tolvane::dbs
