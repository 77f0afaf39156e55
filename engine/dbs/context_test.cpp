#include "engine/dbs/context.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/dbs/options.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {
namespace engine_dbs_context_test {

using std::chrono::seconds;

sql::Duration secs(std::uint64_t s) { return sql::Duration{s, 0}; }
sql::Value text(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }

// A shared handle that owns `owner` but points at nothing: the context only counts such handles,
// so the test can watch the counts without the executor's or planner's records.
template <class T>
std::shared_ptr<T> counted_by(const std::shared_ptr<int>& owner) {
  return std::shared_ptr<T>(owner, nullptr);
}

TEST(Context, ARootStartsEmptyWithDefaultCapabilities) {
  const Context ctx;
  EXPECT_EQ(ctx.parent(), nullptr);
  EXPECT_FALSE(ctx.deadline().has_value());
  EXPECT_FALSE(ctx.timeout().has_value());
  EXPECT_FALSE(ctx.should_stop());
  EXPECT_FALSE(ctx.is_timedout());
  EXPECT_FALSE(ctx.notifications().has_value());
  EXPECT_EQ(ctx.query_planner(), nullptr);
  EXPECT_EQ(ctx.query_executor(), nullptr);
  EXPECT_FALSE(ctx.stage().has_value());
  ASSERT_NE(ctx.index_stores(), nullptr);
  ASSERT_NE(ctx.capabilities(), nullptr);
  EXPECT_TRUE(capabilities_check_function(ctx, "string::len").has_value());
  EXPECT_EQ(ctx.value("session"), nullptr);
  // Every root has registries and flags of its own.
  const Context other = Context::background();
  EXPECT_NE(other.index_stores(), ctx.index_stores());
}

TEST(Context, FromDsTakesTheDatastoresPartsAndTimeout) {
  auto stores = std::make_shared<idx::IndexStoreRegistry>();
  cnf::Capabilities caps = cnf::capabilities_default();
  caps.guest_access = true;
  auto ctx = Context::from_ds(secs(30), caps, stores);
  ASSERT_TRUE(ctx.has_value());
  EXPECT_EQ(ctx->index_stores(), stores);
  EXPECT_TRUE(ctx->capabilities()->guest_access);
  EXPECT_TRUE(ctx->deadline().has_value());
  EXPECT_FALSE(ctx->should_stop());

  auto untimed = Context::from_ds(std::nullopt, caps, stores);
  ASSERT_TRUE(untimed.has_value());
  EXPECT_FALSE(untimed->deadline().has_value());

  auto refused = Context::from_ds(secs(std::numeric_limits<std::uint64_t>::max()), caps, stores);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), EngineError(err::InvalidTimeout{std::numeric_limits<std::uint64_t>::max()}));
}

// A datastore's one capabilities record is shared as it is; no index stores given: fresh ones.
TEST(Context, FromDsSharesAGivenCapabilitiesRecord) {
  cnf::Capabilities caps = cnf::capabilities_default();
  caps.guest_access = true;
  const auto shared = std::make_shared<const cnf::Capabilities>(caps);
  auto ctx = Context::from_ds(std::nullopt, shared, nullptr);
  ASSERT_TRUE(ctx.has_value());
  EXPECT_EQ(ctx->capabilities(), shared);
  ASSERT_NE(ctx->index_stores(), nullptr);
  EXPECT_FALSE(ctx->deadline().has_value());
  EXPECT_FALSE(ctx->should_stop());
  EXPECT_FALSE(ctx->notifications().has_value());
  EXPECT_EQ(ctx->value("session"), nullptr);

  auto refused = Context::from_ds(secs(std::numeric_limits<std::uint64_t>::max()), shared, nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), EngineError(err::InvalidTimeout{std::numeric_limits<std::uint64_t>::max()}));
}

// A root made below the datastore's closing level: closing stops it and its children; stopping
// the root, or a timeout of its own, never reaches the closing level.
TEST(Context, FromDsBelowClosing) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> timeout;  // seconds
    bool close;                            // raise the closing level
    bool stop_root;                        // raise the root's own flag
    bool stops;                            // the root and its child stop
  };
  const std::vector<Case> cases = {
      {"untouched", std::nullopt, false, false, false},
      {"closing raised", std::nullopt, true, false, true},
      {"closing raised, with a timeout", 30, true, false, true},
      {"root stopped", std::nullopt, false, true, true},
      {"timeout passed", 0, false, false, true},
  };
  const auto shared = std::make_shared<const cnf::Capabilities>(cnf::capabilities_default());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rt::Cancellation closing = rt::Cancellation::create();
    auto ctx = Context::from_ds(c.timeout ? std::optional(secs(*c.timeout)) : std::nullopt, shared, nullptr, closing);
    ASSERT_TRUE(ctx.has_value());
    EXPECT_EQ(ctx->capabilities(), shared);
    EXPECT_EQ(ctx->deadline().has_value(), c.timeout.has_value());
    const Context child = Context::new_child(*ctx);
    if (c.close) closing.cancel();
    if (c.stop_root) ctx->add_cancel().cancel();
    EXPECT_EQ(ctx->should_stop(), c.stops);
    EXPECT_EQ(child.should_stop(), c.stops);
    EXPECT_EQ(ctx->is_timedout(), c.timeout == 0u);
    EXPECT_EQ(closing.is_done(), c.close);
  }
  auto refused = Context::from_ds(secs(std::numeric_limits<std::uint64_t>::max()), shared, nullptr,
                                  rt::Cancellation::create());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), EngineError(err::InvalidTimeout{std::numeric_limits<std::uint64_t>::max()}));
}

// A root's borrowed session values are found from it and its children after each context's own
// map; an own entry of the same name hides one, on its own context and below only.
TEST(Context, BorrowedSessionValuesAreReadAfterTheOwnMaps) {
  auto text = [](const char* t) { return sql::Value(sql::Strand{t}); };
  const SessionValues::Values session = {{{"session", text("s")}, {"auth", text("a")}, {"scope", text("c")},
                                          {"token", text("t")}}};
  Context root;
  root.borrow_session_values(session);
  root.add_value("session", ContextValue::owned(text("used")));  // as USE replaces it
  Context child = Context::new_child(root);
  child.add_value("auth", ContextValue::owned(text("own")));
  const Context bare;
  struct Case {
    const char* name;
    const Context* from;
    const char* key;
    std::optional<const char*> expect;
  };
  const std::vector<Case> cases = {
      {"borrowed, at the root", &root, "token", "t"},
      {"borrowed, from a child", &child, "scope", "c"},
      {"own entry hides it at the root", &root, "session", "used"},
      {"the root's own entry reaches the child", &child, "session", "used"},
      {"a child's own entry hides it there", &child, "auth", "own"},
      {"but not at the root", &root, "auth", "a"},
      {"unknown name", &child, "other", std::nullopt},
      {"a root that borrowed nothing", &bare, "token", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sql::Value* v = c.from->value(c.key);
    if (!c.expect) {
      EXPECT_EQ(v, nullptr);
      continue;
    }
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, text(*c.expect));
  }
}

// The earliest deadline wins, and a child never moves its parent's.
struct DeadlineCase {
  const char* name;
  std::optional<std::uint64_t> parent;  // seconds
  std::optional<std::uint64_t> child;
  enum { None, SameAsParent, EarlierThanParent, Own } expect;
};

TEST(Context, DeadlineChain) {
  const std::vector<DeadlineCase> cases = {
      // Hours, so that no deadline passes while a case runs on a busy machine.
      {"a later child timeout keeps the parent's deadline", 7200, 36000, DeadlineCase::SameAsParent},
      {"an earlier child timeout wins", 7200, 3600, DeadlineCase::EarlierThanParent},
      {"a child without timeout inherits the deadline", 7200, std::nullopt, DeadlineCase::SameAsParent},
      {"a child timeout under an untimed parent", std::nullopt, 3600, DeadlineCase::Own},
      {"neither has one", std::nullopt, std::nullopt, DeadlineCase::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context parent;
    if (c.parent) {
      ASSERT_TRUE(parent.add_timeout(secs(*c.parent)).has_value());
    }
    const auto parent_deadline = parent.deadline();
    Context child = Context::new_child(parent);
    EXPECT_EQ(child.deadline(), parent_deadline);  // copied on creation
    if (c.child) {
      ASSERT_TRUE(child.add_timeout(secs(*c.child)).has_value());
    }
    EXPECT_EQ(parent.deadline(), parent_deadline);  // never touched
    switch (c.expect) {
      case DeadlineCase::None:
        EXPECT_FALSE(child.deadline().has_value());
        break;
      case DeadlineCase::SameAsParent:
        EXPECT_EQ(child.deadline(), parent_deadline);
        break;
      case DeadlineCase::EarlierThanParent:
        ASSERT_TRUE(child.deadline().has_value());
        EXPECT_LT(*child.deadline(), *parent_deadline);
        break;
      case DeadlineCase::Own:
        EXPECT_TRUE(child.deadline().has_value());
        EXPECT_FALSE(parent_deadline.has_value());
        break;
    }
    EXPECT_FALSE(child.should_stop());
  }
}

TEST(Context, AZeroTimeoutStopsAtOnce) {
  Context ctx;
  ASSERT_TRUE(ctx.add_timeout(secs(0)).has_value());
  EXPECT_TRUE(ctx.should_stop());
  EXPECT_TRUE(ctx.is_timedout());
  EXPECT_EQ(ctx.timeout(), rt::SteadyClock::duration::zero());  // passed: zero, not nothing
  const Context child = Context::new_child(ctx);
  EXPECT_TRUE(child.is_timedout());
}

TEST(Context, ATimeoutBeyondTheClockIsInvalidAndChangesNothing) {
  Context ctx;
  ASSERT_TRUE(ctx.add_timeout(secs(10)).has_value());
  const auto before = ctx.deadline();
  for (const sql::Duration d : {secs(std::numeric_limits<std::uint64_t>::max()),
                                secs(std::uint64_t{1} << 63), sql::Duration{9'300'000'000, 999'999'999}}) {
    SCOPED_TRACE(d.secs);
    const auto r = ctx.add_timeout(d);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), EngineError(err::InvalidTimeout{d.secs}));
    EXPECT_EQ(r.error().to_string(), "Invalid timeout: " + std::to_string(d.secs) + " seconds");
    EXPECT_EQ(ctx.deadline(), before);
  }
  // A long but representable timeout (about 285 years) is fine, and the earlier deadline stays.
  EXPECT_TRUE(ctx.add_timeout(secs(9'000'000'000)).has_value());
  EXPECT_EQ(ctx.deadline(), before);
}

TEST(Context, TimeLeftIsBoundedByTheTimeout) {
  Context ctx;
  ASSERT_TRUE(ctx.add_timeout(secs(60)).has_value());
  const auto left = ctx.timeout();
  ASSERT_TRUE(left.has_value());
  EXPECT_GT(*left, rt::SteadyClock::duration::zero());
  EXPECT_LE(*left, seconds(60));
}

// Three levels as the executor, iterator and processor make them; each case raises flags and sets
// deadlines and reads the stop state of every level.
struct StopCase {
  const char* name;
  bool cancel_root, cancel_stmt, cancel_iter;
  bool expire_stmt;  // a passed deadline on the statement before the iteration is made
  bool stop_root, stop_stmt, stop_iter;
  bool timedout_iter;
};

TEST(Context, CancellationChain) {
  const std::vector<StopCase> cases = {
      {"nothing raised", false, false, false, false, false, false, false, false},
      {"the iteration's flag stops it alone", false, false, true, false, false, false, true, false},
      {"the statement's flag stops it and below", false, true, false, false, false, true, true, false},
      {"the root's flag stops everything", true, false, false, false, true, true, true, false},
      {"a statement deadline reaches the iteration", false, false, false, true, false, true, true, true},
      {"a deadline met first wins over a flag below", false, false, true, true, false, true, true, true},
      {"a timed-out context below a cancelled one is timed out", true, false, false, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context root;
    Context stmt = Context::new_child(root);
    if (c.expire_stmt) {
      ASSERT_TRUE(stmt.add_timeout(secs(0)).has_value());
    }
    Context iter = Context::new_child(stmt);
    if (c.cancel_root) root.add_cancel().cancel();
    if (c.cancel_stmt) stmt.add_cancel().cancel();
    if (c.cancel_iter) iter.add_cancel().cancel();
    EXPECT_EQ(root.should_stop(), c.stop_root);
    EXPECT_EQ(stmt.should_stop(), c.stop_stmt);
    EXPECT_EQ(iter.should_stop(), c.stop_iter);
    EXPECT_EQ(iter.is_timedout(), c.timedout_iter);
  }
}

// A child that stops with its parent reads the parent's level: it stops exactly when the parent
// does, whatever stops the parent (its own flag, one above, a deadline); its first add_cancel or
// add_timeout gives it a level of its own that stops it and what is made from it afterwards, never
// the parent. Each case: the root, the scope sharing it, and an iteration with its own flag below
// the scope.
TEST(Context, AChildThatStopsWithItsParentStopsExactlyWhenTheParentDoes) {
  struct Case {
    const char* name;
    bool cancel_root;
    bool expire_root;    // a passed deadline on the root, after the scope was made
    bool cancel_scope;   // a flag of the scope's own, before the iteration is made
    bool expire_scope;   // a passed deadline of the scope's own, before the iteration is made
    bool cancel_iter;
    bool stop_root, stop_scope, stop_iter;
    bool timedout_scope;
  };
  const std::vector<Case> cases = {
      {"nothing raised", false, false, false, false, false, false, false, false, false},
      {"the root's flag stops the scope and below", true, false, false, false, false, true, true, true, false},
      {"the root's deadline reaches the scope and below", false, true, false, false, false, true, true, true, true},
      {"the iteration's flag stops it alone", false, false, false, false, true, false, false, true, false},
      {"the scope's own flag stops it and below, not the root", false, false, true, false, false, false, true, true,
       false},
      {"the scope's own deadline stops it and below, not the root", false, false, false, true, false, false, true,
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context root;
    Context scope = Context::new_child(root, Context::Stop::WithParent);
    if (c.cancel_scope) scope.add_cancel().cancel();
    if (c.expire_scope) {
      ASSERT_TRUE(scope.add_timeout(secs(0)).has_value());
    }
    Context iter = Context::new_child(scope);
    if (c.cancel_root) root.add_cancel().cancel();
    if (c.expire_root) {
      ASSERT_TRUE(root.add_timeout(secs(0)).has_value());
    }
    if (c.cancel_iter) iter.add_cancel().cancel();
    EXPECT_EQ(root.should_stop(), c.stop_root);
    EXPECT_EQ(scope.should_stop(), c.stop_scope);
    EXPECT_EQ(iter.should_stop(), c.stop_iter);
    EXPECT_EQ(scope.is_timedout(), c.timedout_scope);
    EXPECT_EQ(root.deadline().has_value(), c.expire_root);
    EXPECT_EQ(scope.deadline().has_value(), c.expire_scope);
  }
}

// A wait made with such a child's cancellation is withdrawn when the parent's flag is raised.
TEST(Context, AWaitOnAChildThatStopsWithItsParentEndsWithTheParent) {
  Context root;
  const Canceller stop = root.add_cancel();
  const Context scope = Context::new_child(root, Context::Stop::WithParent);
  auto [tx, rx] = rt::Channel<int>::unbounded();
  std::thread t([stop] { stop.cancel(); });
  const auto got = rx.recv(scope.cancellation());
  t.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), rt::Status::Cancelled);
}

TEST(Context, ACancelledContextBelowALaterTimedOutParentIsNotTimedOut) {
  // The walk ends at the first reason it meets: the child's raised flag comes before the deadline
  // the parent got after the child was made.
  Context parent;
  Context child = Context::new_child(parent);
  child.add_cancel().cancel();
  ASSERT_TRUE(parent.add_timeout(secs(0)).has_value());
  EXPECT_TRUE(child.should_stop());
  EXPECT_FALSE(child.is_timedout());
  EXPECT_TRUE(parent.is_timedout());
}

TEST(Context, AShareOfTheFlagStopsWaitsOnOtherThreads) {
  Context root;
  Context iter = Context::new_child(root);
  const Canceller canceller = iter.add_cancel();
  auto [tx, rx] = rt::Channel<int>::unbounded();
  std::thread t([&, canceller] { canceller.cancel(); });
  // The receive is withdrawn once the iteration's flag is raised; the root goes on.
  const auto got = rx.recv(iter.cancellation());
  t.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), rt::Status::Cancelled);
  EXPECT_TRUE(canceller.is_cancelled());
  EXPECT_FALSE(root.should_stop());
}

TEST(Context, ValuesAreFoundUpTheChainAndAChildHidesWithoutChanging) {
  Context root;
  const sql::Value doc = text("document");
  root.add_value("this", ContextValue::borrowed(doc));
  root.add_value("name", ContextValue::owned(text("root")));
  EXPECT_EQ(root.value("this"), &doc);  // borrowed: no copy
  {
    Context stmt = Context::new_child(root);
    Context child = Context::new_child(stmt);
    child.add_value("name", ContextValue::owned(text("child")));
    EXPECT_EQ(*child.value("name"), text("child"));
    EXPECT_EQ(*stmt.value("name"), text("root"));
    EXPECT_EQ(child.value("this"), &doc);  // two levels up
    EXPECT_EQ(child.value("missing"), nullptr);
  }
  EXPECT_EQ(*root.value("name"), text("root"));
  EXPECT_EQ(root.value("this"), &doc);
}

TEST(Context, ValuesInsertAnswersThePreviousValueOfItsOwnMap) {
  Context root;
  root.add_value("x", ContextValue::owned(text("root")));
  Context child = Context::new_child(root);
  std::string owned_name = "x";
  EXPECT_FALSE(child.values_insert(ContextKey::owned(owned_name), ContextValue::owned(text("a"))).has_value());
  owned_name = "changed";  // the map keeps its own copy of an owned name
  const auto previous = child.values_insert(ContextKey::borrowed("x"), ContextValue::owned(text("b")));
  ASSERT_TRUE(previous.has_value());
  EXPECT_TRUE(previous->is_owned());
  EXPECT_EQ(previous->get(), text("a"));
  EXPECT_EQ(*child.value("x"), text("b"));
  EXPECT_EQ(*root.value("x"), text("root"));
}

TEST(Context, ManyNamesInOneMap) {
  Context ctx;
  std::vector<std::string> names;
  for (int i = 0; i < 500; ++i) names.push_back("p" + std::to_string(i));
  for (const auto& n : names) ctx.values_insert(ContextKey::owned(n), ContextValue::owned(text(n)));
  for (const auto& n : names) {
    const auto* v = ctx.value(n);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, text(n));
  }
  EXPECT_EQ(ctx.value("p500"), nullptr);
  EXPECT_EQ(ctx.value(std::string_view("p1\0", 3)), nullptr);  // byte for byte
}

TEST(Context, ValuesStayPutAndAreReplacedOnEitherSideOfTheShortList) {
  // Names up to the short list's limit, the first beyond it and many more: each found where it
  // was first put while others are added, and a replace answers the value it replaces.
  for (const std::size_t count : {std::size_t{1}, ContextValues::kListLimit, ContextValues::kListLimit + 1,
                                  std::size_t{40}}) {
    SCOPED_TRACE(count);
    Context ctx;
    std::vector<const sql::Value*> first_seen;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string n = "v" + std::to_string(i);
      EXPECT_FALSE(ctx.values_insert(ContextKey::owned(n), ContextValue::owned(text(n))).has_value());
      first_seen.push_back(ctx.value(n));
    }
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(ctx.value("v" + std::to_string(i)), first_seen[i]);
    EXPECT_EQ(ctx.value("v" + std::to_string(count)), nullptr);
    // The first name and the last one (in the list, or hashed once the list is full).
    std::set<std::size_t> replaced{0, count - 1};
    for (const std::size_t i : replaced) {
      const std::string n = "v" + std::to_string(i);
      const auto previous = ctx.values_insert(ContextKey::owned(n), ContextValue::owned(text("again")));
      ASSERT_TRUE(previous.has_value());
      EXPECT_EQ(previous->get(), text(n));
      EXPECT_EQ(*ctx.value(n), text("again"));
    }
    EXPECT_EQ(ctx.value("v0"), first_seen[0]);  // replaced in place
    if (count > 1) EXPECT_EQ(*ctx.value("v1"), text("v1"));
  }
}

TEST(Context, TheLastSenderOfTheChainClosesTheNotificationChannel) {
  auto [tx, rx] = rt::Channel<Notification>::unbounded();
  std::optional<Options> opt = Options().with_sender(tx);
  std::optional<Context> root(std::in_place);
  root->add_notifications(std::optional<NotificationSender>(std::move(tx)));
  std::optional<Context> child(Context::new_child(*root));
  ASSERT_TRUE(child->notifications().has_value());
  ASSERT_TRUE(child->notifications()->send(Notification{{}, NotificationAction::Delete, text("gone")}).has_value());

  opt.reset();
  EXPECT_FALSE(rx.is_closed());  // the contexts still hold senders
  child.reset();
  EXPECT_FALSE(rx.is_closed());
  root.reset();
  EXPECT_TRUE(rx.is_closed());
  // The receiver takes what was sent, then sees the end.
  const auto first = rx.recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->action, NotificationAction::Delete);
  EXPECT_EQ(rx.recv().error(), rt::Status::Closed);
}

TEST(Context, ReplacingTheSenderReleasesThePreviousCopy) {
  auto [tx, rx] = rt::Channel<Notification>::unbounded();
  Context ctx;
  ctx.add_notifications(std::optional<NotificationSender>(std::move(tx)));
  EXPECT_FALSE(rx.is_closed());
  ctx.add_notifications(std::nullopt);
  EXPECT_TRUE(rx.is_closed());
  EXPECT_FALSE(ctx.notifications().has_value());
}

TEST(Context, ChildrenShareTheParentsPartsAndReleaseOnlyTheirShares) {
  auto executor_owner = std::make_shared<int>(1);
  auto results_owner = std::make_shared<int>(2);
  Context root;
  root.set_query_executor(counted_by<idx::QueryExecutor>(executor_owner));
  root.set_stage(PlannerStage::Iterate{counted_by<const idx::KnnResults>(results_owner)});
  const long executor_count = executor_owner.use_count();
  const long results_count = results_owner.use_count();
  const long caps_count = root.capabilities().use_count();
  const long stores_count = root.index_stores().use_count();
  const sql::Value kept = text("kept");
  root.add_value("kept", ContextValue::borrowed(kept));
  {
    Context child = Context::new_child(root);
    EXPECT_EQ(child.capabilities(), root.capabilities());
    EXPECT_EQ(child.index_stores(), root.index_stores());
    EXPECT_EQ(executor_owner.use_count(), executor_count + 1);
    EXPECT_EQ(results_owner.use_count(), results_count + 1);
    ASSERT_TRUE(child.stage().has_value());
    EXPECT_EQ(child.stage()->index(), 0u);
    // A child that moves on to another stage releases its share of the results.
    child.set_stage(PlannerStage::Collect{});
    EXPECT_EQ(results_owner.use_count(), results_count);
  }
  EXPECT_EQ(executor_owner.use_count(), executor_count);
  EXPECT_EQ(results_owner.use_count(), results_count);
  EXPECT_EQ(root.capabilities().use_count(), caps_count);
  EXPECT_EQ(root.index_stores().use_count(), stores_count);
  EXPECT_EQ(root.value("kept"), &kept);
  // The root's own flag is untouched and still works.
  EXPECT_FALSE(root.should_stop());
  root.add_cancel().cancel();
  EXPECT_TRUE(root.should_stop());
  // A query executor held elsewhere (the statement's planner) outlives the contexts.
  std::shared_ptr<idx::QueryExecutor> planner_share = root.query_executor();
  {
    Context gone = std::move(root);
  }
  EXPECT_EQ(executor_owner.use_count(), 2);  // the owner and the planner's share
}

TEST(Context, AddCapabilitiesReplacesOnlyThisContextsShare) {
  Context root;
  Context child = Context::new_child(root);
  cnf::Capabilities none = cnf::capabilities_default();
  none.allow_funcs = std::make_shared<const cnf::Targets<cnf::FuncTarget>>();
  child.add_capabilities(none);
  EXPECT_FALSE(capabilities_check_function(child, "math::max").has_value());
  EXPECT_TRUE(capabilities_check_function(root, "math::max").has_value());
}

// Capability matching: allow list, deny list, function name, outcome.
struct FunctionCase {
  std::vector<std::string> allow;  // empty: All
  std::vector<std::string> deny;   // empty: None
  const char* function;
  bool allowed;
};

cnf::Targets<cnf::FuncTarget> targets_of(const std::vector<std::string>& entries, bool empty_is_all) {
  using T = cnf::Targets<cnf::FuncTarget>;
  if (entries.empty()) return empty_is_all ? T{T::All{}} : T{T::None{}};
  T::Some set;
  for (const auto& e : entries) set.push_back(cnf::func_target_parse(e));
  return T{set};
}

TEST(Context, CapabilityMatching) {
  const std::vector<FunctionCase> cases = {
      {{}, {}, "string::len", true},
      {{}, {}, "fn::custom", true},
      {{"string"}, {}, "string::len", true},
      {{"string"}, {}, "string::is::alpha", true},
      {{"string"}, {}, "math::max", false},
      {{"string::*"}, {}, "string::trim", true},
      {{"string"}, {"string::len"}, "string::len", false},
      {{"string"}, {"string::len"}, "string::trim", true},
      {{"count"}, {}, "count", true},
      {{"count"}, {}, "math::max", false},
      {{"string::len"}, {}, "string::len", true},
      {{"string::len"}, {}, "string::trim", false},
      {{"string::len"}, {}, "string", false},  // a family alone needs a family entry
      {{"string::is::alpha"}, {}, "string::is::alpha", true},
      {{"string::is::alpha"}, {}, "string::is::numeric", false},
      {{"fn"}, {}, "fn::greet", true},
      {{}, {"fn"}, "fn::greet", false},
      {{}, {"http"}, "string::len", true},
      {{"String"}, {}, "string::len", false},  // byte for byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    cnf::Capabilities caps = cnf::capabilities_default();
    caps.allow_funcs = std::make_shared<const cnf::Targets<cnf::FuncTarget>>(targets_of(c.allow, true));
    caps.deny_funcs = std::make_shared<const cnf::Targets<cnf::FuncTarget>>(targets_of(c.deny, false));
    Context ctx;
    ctx.add_capabilities(caps);
    const auto r = capabilities_check_function(ctx, c.function);
    EXPECT_EQ(r.has_value(), c.allowed);
    if (!c.allowed) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), EngineError(err::FunctionNotAllowed{c.function}));
      EXPECT_EQ(r.error().to_string(), std::string("Function '") + c.function + "' is not allowed to be executed");
    }
  }
}

TEST(Context, AnEmptyAllowListAdmitsNothing) {
  cnf::Capabilities caps = cnf::capabilities_default();
  caps.allow_funcs = std::make_shared<const cnf::Targets<cnf::FuncTarget>>();
  Context ctx;
  ctx.add_capabilities(caps);
  EXPECT_FALSE(capabilities_check_function(ctx, "string::len").has_value());
}

// ---- the session values kept between requests ----

sql::Value object_of(std::string key, sql::Value v) {
  sql::Object o;
  o.entries.emplace(std::move(key), std::move(v));
  return sql::Value(std::move(o));
}

// Exact: the values' names and stored bytes, so that 1 and 1.0 differ.
void expect_same(const SessionValues::Values& kept, const iam::Session& session, const std::string& label) {
  const auto fresh = session.query_values();
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(kept[i].first, fresh[i].first) << label;
    EXPECT_EQ(sql::stored::document_to_stored_bytes(kept[i].second).value(),
              sql::stored::document_to_stored_bytes(fresh[i].second).value())
        << label << ": " << fresh[i].first;
  }
}

iam::Session base() {
  iam::Session s;
  s.ns = "n";
  s.db = "d";
  s.tk = object_of("n", sql::Value(sql::Number{std::int64_t{1}}));
  return s;
}

// Each change of a field the values are made of is seen by the next request of the session.
TEST(SessionValues, EachChangeOfTheSessionIsSeen) {
  struct Case {
    std::string label;
    std::function<void(iam::Session&)> change;
  };
  const std::vector<Case> cases = {
      {"nothing", [](iam::Session&) {}},
      {"exp", [](iam::Session& s) { s.exp = 1'700'000'000; }},
      {"ip", [](iam::Session& s) { s.ip = "127.0.0.1"; }},
      {"or", [](iam::Session& s) { s.or_ = "origin"; }},
      {"id", [](iam::Session& s) { s.id = "conn"; }},
      {"ns", [](iam::Session& s) { s.ns = "other"; }},
      {"db unset", [](iam::Session& s) { s.db.reset(); }},
      {"sc", [](iam::Session& s) { s.sc = "user"; }},
      {"tk gone", [](iam::Session& s) { s.tk.reset(); }},
      {"tk 1 becomes 1.0", [](iam::Session& s) { s.tk = object_of("n", sql::Value(sql::Number{1.0})); }},
      {"sd", [](iam::Session& s) { s.sd = text("person:1"); }},
      {"sd of another kind", [](iam::Session& s) { s.sd = sql::Value(sql::Number{std::int64_t{7}}); }},
  };
  for (const Case& c : cases) {
    SessionValues kept;
    iam::Session session = base();
    expect_same(kept.of(session), session, c.label + " (before)");
    c.change(session);
    expect_same(kept.of(session), session, c.label);
    // And back again.
    const iam::Session back = base();
    expect_same(kept.of(back), back, c.label + " (back)");
  }
}

// Neither the actor nor the live flag is among the values.
TEST(SessionValues, AuthAndRealtimeAreNotAmongTheValues) {
  SessionValues kept;
  iam::Session session = base();
  (void)kept.of(session);
  session.realtime = true;
  session.auth = std::make_shared<const iam::Auth>();
  expect_same(kept.of(session), session, "auth and realtime");
}

}  // namespace engine_dbs_context_test
}  // namespace tolvane::dbs
