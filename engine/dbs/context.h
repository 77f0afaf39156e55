// Context: what a computation needs besides its options and its transaction: the named values it
// can see, the deadline and cancellation that stop long work, the sender for live-query
// notifications, the statement's index planner and executor, the stage of a multi-pass plan, the
// index store registry and the capabilities that limit which functions may run.
//
// Contexts form a chain. A root is made once per request (Context::from_ds for a query, the
// default constructor for a value computed on its own); the executor makes a child per statement,
// the iterator, processor and document steps children for narrower work. A child borrows its
// parent (a plain pointer): the parent must stay where it is and unchanged while children exist,
// and a child is released before its parent. Values are looked up here first, then up the chain;
// a deadline is copied into a child when it is made and only ever moves earlier; stopping is
// tested up the whole chain.
//
// Ownership: a context owns its cancellation level, its own values (the owned names and values in
// them), its copy of the notification sender, and its shares of the query executor, the stage's
// results, the statement's index writers, the index stores and the capabilities; it owns
// nothing of its parent or of the query planner. They are released in that order (the members are
// declared in the reverse order for it). Releasing the last holder of a sender closes the
// notification channel, so its receiver sees the end; releasing a child never touches what its
// parent still uses.
//
// Threads: the cancellation flag is the one part that changes while others read it (it is an
// atomic of the rt::Cancellation level, which blocking waits also observe); everything else is
// written by the owner before the context is shared with children or tasks, which then only read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/cnf/capabilities.h"
#include "engine/dbs/context_values.h"
#include "engine/dbs/notification.h"
#include "engine/dbs/planner_stage.h"
#include "engine/err/result.h"
#include "engine/idx/fwd.h"
#include "engine/rt/cancel.h"
#include "engine/sql/value/duration.h"

namespace tolvane::doc {
class ViewGroupWrites;
}  // namespace tolvane::doc

namespace tolvane::dbs {

// A share of one context's cancellation flag (Context::add_cancel). Raising it stops that context
// and every context made from it, never its parent; it is never lowered.
class Canceller {
 public:
  void cancel() const { level_.cancel(); }
  bool is_cancelled() const { return level_.is_cancelled(); }

 private:
  friend class Context;
  explicit Canceller(rt::Cancellation level) : level_(std::move(level)) {}
  rt::Cancellation level_;
};

class Context {
 public:
  // A root: no parent, no deadline, a fresh flag, no values, no notifications, no planner,
  // executor or stage, a fresh empty index store registry and the default capabilities.
  Context();
  static Context background() { return Context(); }

  // A root for one query of a datastore: like the default one but with the datastore's
  // capabilities and index stores, and, given a timeout, a deadline as add_timeout sets it.
  static Result<Context> from_ds(std::optional<sql::Duration> timeout, cnf::Capabilities capabilities,
                                 std::shared_ptr<idx::IndexStoreRegistry> index_stores);
  // The same over a capabilities record shared as it is (the datastore's, made once), so that a
  // request's root makes no parts it would only replace.
  static Result<Context> from_ds(std::optional<sql::Duration> timeout,
                                 std::shared_ptr<const cnf::Capabilities> capabilities,
                                 std::shared_ptr<idx::IndexStoreRegistry> index_stores);
  // The same with its flag a level below `closing` (the datastore's closing level) from the start,
  // as add_closing would put it: a request's root makes one level, not a root it replaces at once.
  static Result<Context> from_ds(std::optional<sql::Duration> timeout,
                                 std::shared_ptr<const cnf::Capabilities> capabilities,
                                 std::shared_ptr<idx::IndexStoreRegistry> index_stores,
                                 const rt::Cancellation& closing);

  // Whether a child stops on a flag of its own (which add_cancel shares) or only when its parent
  // stops.
  enum class Stop : std::uint8_t { OwnFlag, WithParent };

  // A child of `parent`: the parent's deadline, a fresh flag (not the parent's), an empty map of
  // its own, and the parent's sender (one more sender), planner, executor, stage, index stores
  // and capabilities. With Stop::WithParent the child makes no flag (no allocation): it reads the
  // parent's level, so it stops exactly when the parent does; for narrower work that never stops
  // alone (a scope of values, a planner or an executor of its own). Its first add_cancel or
  // add_timeout gives it a level of its own, below the parent's, before any child is made from it.
  static Context new_child(const Context& parent, Stop stop = Stop::OwnFlag);

  // Movable so that it can be returned; never move a context that has children.
  Context(Context&&) noexcept = default;
  Context& operator=(Context&&) noexcept = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() = default;

  const Context* parent() const { return parent_; }

  // --- values ---

  // Puts an entry into this context's own map and returns the value the name had there before;
  // parents are not touched, so the entry hides a parent's of the same name without changing it.
  std::optional<ContextValue> values_insert(ContextKey key, ContextValue value);
  // A borrowed name with a value; a value the name had before in this map is released.
  void add_value(std::string_view name, ContextValue value);
  // The session's query values, borrowed as a whole (they must outlive this context) and read
  // after this context's own map: an entry of the same name in the map hides its session value.
  // A request's root reads them there instead of copying each into its map.
  void borrow_session_values(const SessionValues::Values& values) { session_values_ = &values; }
  // The value of `name` here (own map, then borrowed session values), else in the parent, and so
  // on up to the root; nothing when no context of the chain defines it.
  const sql::Value* value(std::string_view name) const;

  // --- stopping ---

  // Puts this root's cancellation below `above` (the datastore's closing level): raising `above`
  // stops this context and its children. For a root, before any child or deadline is made.
  void add_closing(const rt::Cancellation& above);
  // Sets the deadline to now plus `timeout` unless this context already has an earlier one, so
  // the earliest deadline wins. InvalidTimeout (with the whole seconds of `timeout`) when that
  // instant is beyond the monotonic clock's range; then nothing changes.
  Result<void> add_timeout(sql::Duration timeout);
  // The time left before this context's own deadline (zero once it has passed); nothing without a
  // deadline.
  std::optional<rt::SteadyClock::duration> timeout() const;
  std::optional<rt::TimePoint> deadline() const { return deadline_; }
  // A share of this context's flag (made first where the context reads its parent's).
  Canceller add_cancel() {
    own_level();
    return Canceller(cancelled_);
  }
  // Walks from here to the root; at each context a passed deadline (not later than now) ends the
  // walk with "timed out", else a raised flag with "cancelled". should_stop is true for either;
  // is_timedout only for "timed out".
  bool should_stop() const { return cancelled_.check() != rt::Status::Ok; }
  bool is_timedout() const { return cancelled_.check() == rt::Status::TimedOut; }
  // The chain's cancellation for blocking waits (channel receives, lock waits, sleeps): a wait
  // made with it is withdrawn when this context would stop.
  const rt::Cancellation& cancellation() const { return cancelled_; }

  // --- other parts ---

  // The sender becomes a copy of `sender`, or none; the previous copy is released.
  void add_notifications(const std::optional<NotificationSender>& sender) { notifications_ = sender; }
  std::optional<NotificationSender> notifications() const { return notifications_; }

  // The planner is borrowed: the statement that owns it keeps it alive while the context lives.
  // Children share it without owning it: only the statement whose context set it walks its
  // stages, never a statement nested in one of its records.
  void set_query_planner(const idx::StatementPlanner* planner) {
    query_planner_ = planner;
    owns_query_planner_ = planner != nullptr;
  }
  const idx::StatementPlanner* query_planner() const { return query_planner_; }
  bool owns_query_planner() const { return owns_query_planner_; }
  void set_query_executor(std::shared_ptr<idx::QueryExecutor> executor) { query_executor_ = std::move(executor); }
  const std::shared_ptr<idx::QueryExecutor>& query_executor() const { return query_executor_; }
  void set_stage(PlannerStage stage) { stage_ = std::move(stage); }
  const std::optional<PlannerStage>& stage() const { return stage_; }

  const std::shared_ptr<idx::IndexStoreRegistry>& index_stores() const { return index_stores_; }

  // The full-text and MTREE writers a statement keeps open across its record writes
  // (idx/rebuild_writers.h), shared by every context made from this one; none where each record
  // opens and writes its own.
  void set_statement_writers(std::shared_ptr<idx::RebuildWriters> writers) { statement_writers_ = std::move(writers); }
  idx::RebuildWriters* statement_writers() const { return statement_writers_.get(); }
  // The group records of grouped views a statement keeps until it ends (doc/view_group_writes.h),
  // shared in the same way; none where each record's view step writes its groups at once.
  void set_view_group_writes(std::shared_ptr<doc::ViewGroupWrites> writes) { view_group_writes_ = std::move(writes); }
  doc::ViewGroupWrites* view_group_writes() const { return view_group_writes_.get(); }

  // The capabilities become a new shared record holding `capabilities`.
  void add_capabilities(cnf::Capabilities capabilities);
  const std::shared_ptr<const cnf::Capabilities>& capabilities() const { return capabilities_; }

 private:
  struct ChildTag {};
  Context(ChildTag, const Context& parent, Stop stop);
  // A level of its own below the parent's, where the context reads its parent's.
  void own_level();
  struct PartsTag {};
  Context(PartsTag, std::shared_ptr<const cnf::Capabilities> capabilities,
          std::shared_ptr<idx::IndexStoreRegistry> index_stores, rt::Cancellation level);

  // Plain parts, released as nothing.
  const Context* parent_ = nullptr;
  const SessionValues::Values* session_values_ = nullptr;  // a root's, never a child's
  std::optional<rt::TimePoint> deadline_;
  const idx::StatementPlanner* query_planner_ = nullptr;
  bool owns_query_planner_ = false;
  // Whether `cancelled_` is this context's own level, not its parent's.
  bool own_level_ = true;
  // Released from the bottom up: flag, values, sender, executor, stage, writers, index stores,
  // capabilities.
  std::shared_ptr<const cnf::Capabilities> capabilities_;
  std::shared_ptr<idx::IndexStoreRegistry> index_stores_;
  std::shared_ptr<idx::RebuildWriters> statement_writers_;
  std::shared_ptr<doc::ViewGroupWrites> view_group_writes_;
  std::optional<PlannerStage> stage_;
  std::shared_ptr<idx::QueryExecutor> query_executor_;
  std::optional<NotificationSender> notifications_;
  ContextValues values_;
  rt::Cancellation cancelled_;
};

// Whether the function `name` may run under the context's capabilities: "::*" is dropped, the
// text before the first "::" is the family and the rest the name; allowed when it matches the
// allow list and not the deny list. FunctionNotAllowed with `name` otherwise. Built-in functions
// are checked by their name, custom ones as "fn::" and their name.
Result<void> capabilities_check_function(const Context& ctx, std::string_view name);

}  // namespace tolvane::dbs
