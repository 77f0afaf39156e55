/*
 * Checks Options from outside, through its builders, setters and queries. Plain cases build a
 * record and read it back; depth, is_allowed() and check_perms() run through tables whose rows
 * give the settings and the expected outcome. Sharing is proved by comparing handles and reference
 * counts, so those tests depend on exactly which handles are alive at each line. The channel test
 * releases records one by one to see when the receiver is told of the end.
 */
#include "engine/dbs/options.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/cnf/max_computation_depth.h"
#include "engine/iam/types/level.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/util/log.h"

namespace tolvane::dbs {
namespace engine_dbs_options_test {

using iam::Action;
using iam::Level;
using iam::ResourceKind;
using iam::Role;

// Each call makes a new string, so equal handles in two records mean a shared name, not merely an
// equal text. The argument must not be null; the tables' callers test for that first.
SharedName name(const char* n) { return std::make_shared<const std::string>(n); }

// Builds an actor with a fixed id, of kind Actor, so that only its level and roles differ between
// cases. The level says where the actor stands, the roles what it may do there.
std::shared_ptr<const iam::Auth> auth_at(Level level, std::vector<Role> roles) {
  return std::make_shared<const iam::Auth>(
      iam::Auth{iam::Actor{iam::Resource{"ann", ResourceKind::Actor, std::move(level)}, std::move(roles)}});
}

TEST(Options, Defaults) {
  const Options opt;
  // The error is compared as a value and then as text, so both the kind with its detail and the
  // message shown to a user are fixed.
  EXPECT_EQ(opt.id().error(), EngineError(err::Unreachable{"Options::id"}));
  EXPECT_EQ(opt.id().error().to_string(), "The database encountered unreachable logic: Options::id");
  EXPECT_EQ(opt.selected_ns(), nullptr);
  EXPECT_EQ(opt.selected_db(), nullptr);
  EXPECT_EQ(opt.depth(), 0);
  EXPECT_TRUE(opt.force().is_none());
  // Fixes the position of None among the alternatives as well as its meaning; the test of shared
  // force lists likewise expects Table at 2.
  EXPECT_EQ(opt.force().index(), 1u);
  EXPECT_FALSE(opt.sender().has_value());
  ASSERT_NE(opt.auth(), nullptr);
  EXPECT_TRUE(opt.auth()->actor.is_anonymous());
  EXPECT_EQ(opt.auth()->actor, iam::Actor{});
  ASSERT_NE(opt.capabilities(), nullptr);
  EXPECT_TRUE(opt.capabilities()->allows_function_name("string::len"));
  EXPECT_FALSE(opt.capabilities()->guest_access);
  struct Flag {
    const char* name;
    bool value;
    bool expected;
  };
  // A table rather than seven bare checks, so that a failure prints the name of the flag that is
  // wrong.
  for (const auto& f : std::vector<Flag>{{"perms", opt.perms(), true},
                                         {"auth_enabled", opt.auth_enabled(), true},
                                         {"strict", opt.strict(), false},
                                         {"import", opt.import(), false},
                                         {"futures", opt.futures(), false},
                                         {"projections", opt.projections(), false},
                                         {"live", opt.live(), false}}) {
    EXPECT_EQ(f.value, f.expected) << f.name;
  }
  // Fresh shared parts for every record.
  const Options other;
  // Both records are alive here, so different addresses prove separate objects and not one address
  // used twice.
  EXPECT_NE(other.auth(), opt.auth());
  EXPECT_NE(other.capabilities(), opt.capabilities());
}

// Given shared parts are kept as they are; everything else is as in the defaults.
TEST(Options, GivenSharedPartsAndOtherwiseTheDefaults) {
  const auto auth = std::make_shared<const iam::Auth>();
  const auto caps = std::make_shared<const cnf::Capabilities>(cnf::capabilities_default());
  const Options opt(auth, caps);
  const Options defaults;
  // Compares handles, so a constructor that copied the Auth or the Capabilities would fail here
  // even with equal contents.
  EXPECT_EQ(opt.auth(), auth);
  EXPECT_EQ(opt.capabilities(), caps);
  EXPECT_EQ(opt.selected_ns(), nullptr);
  EXPECT_EQ(opt.selected_db(), nullptr);
  EXPECT_FALSE(opt.id().has_value());
  EXPECT_EQ(opt.depth(), defaults.depth());
  EXPECT_TRUE(opt.force().is_none());
  EXPECT_FALSE(opt.sender().has_value());
  // The flags are compared with those of a default record instead of fixed values; the test of the
  // defaults holds the values themselves.
  EXPECT_EQ(opt.perms(), defaults.perms());
  EXPECT_EQ(opt.strict(), defaults.strict());
  EXPECT_EQ(opt.import(), defaults.import());
  EXPECT_EQ(opt.futures(), defaults.futures());
  EXPECT_EQ(opt.projections(), defaults.projections());
  EXPECT_EQ(opt.auth_enabled(), defaults.auth_enabled());
  EXPECT_EQ(opt.live(), defaults.live());
}

TEST(Options, NamespaceAndDatabaseQueries) {
  Options opt;
  EXPECT_EQ(opt.ns().error(), EngineError(err::NsEmpty{}));
  EXPECT_EQ(opt.db().error(), EngineError(err::DbEmpty{}));
  // opt is moved from and assigned again in one statement. The builders need a record being handed
  // over, and the assignment makes opt whole again for the lines below.
  opt = std::move(opt).with_ns(name("app")).with_db(name("main"));
  EXPECT_EQ(opt.ns().value(), "app");
  EXPECT_EQ(opt.db().value(), "main");
  // A null handle clears the selection, so db() fails again as on a new record, while the
  // namespace stays selected.
  opt.set_db(nullptr);
  EXPECT_EQ(opt.db().error().to_string(), "Specify a database to use");
  opt.set_ns(name("other"));
  EXPECT_EQ(opt.ns().value(), "other");
}

// One step of depth: a record at `from` dives by `cost`. `from` is itself reached by a dive, so it
// can be at most 120, or the case stops before its own step.
struct DiveCase {
  std::uint8_t from;  // reached with one dive from 0
  std::uint8_t cost;
  std::optional<std::uint8_t> depth;  // none: ComputationDepthExceeded
};

TEST(Options, DepthAccounting) {
  // The table below is worked out for a limit of 120; this line fails first if the limit changes,
  // which tells why the cases do.
  EXPECT_EQ(cnf::max_computation_depth(), 120);
  const std::vector<DiveCase> cases = {
      {0, 1, 1},     {0, 4, 4},      {119, 1, 120},          {120, 0, 120},          {120, 1, std::nullopt},
      {116, 4, 120}, {117, 4, std::nullopt}, {118, 4, std::nullopt}, {0, 120, 120}, {0, 121, std::nullopt},
      {120, 255, std::nullopt},  // saturates at 255, still refused
      {0, 255, std::nullopt},
  };
  // The cases lie around the limit: 116 + 4 is exactly 120 and passes, 117 + 4 is 121 and fails.
  // 120 + 0 passes too, as a dive that costs nothing goes no deeper.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " + " << int(c.cost));
    const auto start = Options().dive(c.from);
    ASSERT_TRUE(start.has_value());
    // Makes sure the starting depth is the one the case names, so a wrong sum below is the fault
    // of the second dive alone.
    ASSERT_EQ(start->depth(), c.from);
    const auto next = start->dive(c.cost);
    if (c.depth) {
      ASSERT_TRUE(next.has_value());
      EXPECT_EQ(next->depth(), *c.depth);
      EXPECT_EQ(start->depth(), c.from);  // a copy: the source stays
    } else {
      // Stops the test here if the dive succeeded, as there would be no error to read on the next
      // lines.
      ASSERT_FALSE(next.has_value());
      EXPECT_EQ(next.error(), EngineError(err::ComputationDepthExceeded{}));
      EXPECT_EQ(next.error().to_string(),
                "Reached excessive computation depth due to functions, subqueries, or futures");
    }
  }
  // Thirty iteration passes of 4 reach the limit; the thirty-first fails.
  Options deep;
  // Each pass replaces the record with its deeper copy, and value() would not get past a refusal,
  // so all thirty dives must succeed.
  for (int i = 0; i < 30; ++i) deep = deep.dive(4).value();
  EXPECT_EQ(deep.depth(), 120);
  EXPECT_FALSE(deep.dive(4).has_value());
  // At 120 the cost no longer matters once it is above zero: 121 is refused just as 124 is.
  EXPECT_FALSE(deep.dive(1).has_value());
}

// is_allowed: selection, authentication settings, actor, action, kind, base -> outcome.
struct AllowCase {
  const char* name;
  // Null for `ns` or `db` means that none is selected.
  const char* ns;
  const char* db;
  bool auth_enabled;
  std::shared_ptr<const iam::Auth> auth;  // null: anonymous
  Action action;
  ResourceKind kind;
  sql::Base base;
  // Empty when the action is allowed; otherwise the kind of error, which tells a missing selection
  // from a refusal by the policy.
  std::optional<EngineErrorKind> error;
};

TEST(Options, IsAllowed) {
  // Four actors that differ in level and role, so that a refusal can come from either: the root
  // viewer lacks the role for Edit, while the database editor lacks the level for another database
  // or for its namespace.
  const auto root_owner = auth_at(Level::Root{}, {Role::Owner});
  const auto root_viewer = auth_at(Level::Root{}, {Role::Viewer});
  const auto db_editor = auth_at(Level::Database{"app", "main"}, {Role::Editor});
  const auto ns_owner = auth_at(Level::Namespace{"app"}, {Role::Owner});
  constexpr auto Ns = EngineErrorKind::NsEmpty;
  constexpr auto Db = EngineErrorKind::DbEmpty;
  constexpr auto Iam = EngineErrorKind::IamError;
  // Rows for a missing selection use an actor that would otherwise pass, an anonymous one with
  // authentication off or the root owner. The error can then come only from the selection.
  const std::vector<AllowCase> cases = {
      // The selection comes first, whatever the authentication settings.
      {"db base without ns, auth off", nullptr, nullptr, false, nullptr, Action::Edit, ResourceKind::Option, sql::Base::Db{}, Ns},
      {"db base without ns, owner", nullptr, "main", true, root_owner, Action::View, ResourceKind::Table, sql::Base::Db{}, Ns},
      {"db base without db, auth off", "app", nullptr, false, nullptr, Action::Edit, ResourceKind::Option, sql::Base::Db{}, Db},
      {"ns base without ns", nullptr, nullptr, false, nullptr, Action::View, ResourceKind::Namespace, sql::Base::Ns{}, Ns},
      {"sc base without db", "app", nullptr, true, root_owner, Action::View, ResourceKind::Scope, sql::Base::Sc{{"web"}}, Db},
      {"root base needs nothing", nullptr, nullptr, false, nullptr, Action::Edit, ResourceKind::Namespace, sql::Base::Root{}, std::nullopt},
      // Authentication off: the anonymous actor passes without the policy.
      {"anonymous, auth off", "app", "main", false, nullptr, Action::Edit, ResourceKind::Option, sql::Base::Db{}, std::nullopt},
      {"anonymous, auth off, scope", "app", "main", false, nullptr, Action::Edit, ResourceKind::Table, sql::Base::Sc{{"web"}}, std::nullopt},
      // Authentication on: the policy decides, for the anonymous actor too.
      {"anonymous, auth on", "app", "main", true, nullptr, Action::View, ResourceKind::Table, sql::Base::Db{}, Iam},
      {"root owner edits options", "app", "main", true, root_owner, Action::Edit, ResourceKind::Option, sql::Base::Db{}, std::nullopt},
      {"root viewer views", "app", "main", true, root_viewer, Action::View, ResourceKind::Table, sql::Base::Db{}, std::nullopt},
      {"root viewer cannot edit", "app", "main", true, root_viewer, Action::Edit, ResourceKind::Option, sql::Base::Db{}, Iam},
      {"db editor in its database", "app", "main", true, db_editor, Action::Edit, ResourceKind::Table, sql::Base::Db{}, std::nullopt},
      {"db editor in another database", "app", "logs", true, db_editor, Action::Edit, ResourceKind::Table, sql::Base::Db{}, Iam},
      {"db editor at namespace level", "app", "main", true, db_editor, Action::View, ResourceKind::Database, sql::Base::Ns{}, Iam},
      {"ns owner at namespace level", "app", nullptr, true, ns_owner, Action::Edit, ResourceKind::Database, sql::Base::Ns{}, std::nullopt},
      {"ns owner at root", "app", nullptr, true, ns_owner, Action::View, ResourceKind::Namespace, sql::Base::Root{}, Iam},
      {"auth off does not help a signed-in actor", "app", "main", false, root_viewer, Action::Edit, ResourceKind::Table, sql::Base::Db{}, Iam},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options opt = Options().with_ns(c.ns ? name(c.ns) : nullptr).with_db(c.db ? name(c.db) : nullptr);
    // Without an auth in the case the record keeps the anonymous actor it was made with.
    if (c.auth) opt = std::move(opt).with_auth(c.auth);
    opt.set_auth_enabled(c.auth_enabled);
    const auto r = opt.is_allowed(c.action, c.kind, c.base);
    if (!c.error) {
      // The message is built only when the check fails, so error() is not called on a result that
      // holds no error.
      EXPECT_TRUE(r.has_value()) << r.error().to_string();
    } else {
      // An ASSERT leaves the whole test, not just this pass of the loop: the cases after a wrongly
      // allowed one are not run.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind(), *c.error);
    }
  }
}

TEST(Options, ARefusalNamesTheActorActionAndResource) {
  // Authentication is on by default and the actor anonymous, so the policy is asked and refuses.
  Options opt = Options().with_ns(name("app")).with_db(name("main"));
  const auto r = opt.is_allowed(Action::View, ResourceKind::Table, sql::Base::Db{});
  ASSERT_FALSE(r.has_value());
  const auto* iam = r.error().get_if<err::IamError>();
  ASSERT_NE(iam, nullptr);
  // The resource ends in an empty id because is_allowed() asks about a kind at a level and names
  // no single table. The level supplies the path before it, here namespace and database.
  EXPECT_EQ(iam->error, err::AccessError::not_allowed("Actor::Anonymous", "View", "/ns:app/db:main/Table:\"\""));
  // The text leaves out the actor, action and resource, which only the error value carries.
  EXPECT_EQ(r.error().to_string(), "IAM error: Not enough permissions to perform this action");
}

// check_perms: permissions flag, authentication settings, actor, selection, action -> answer.
struct PermsCase {
  const char* name;
  bool perms;
  bool auth_enabled;
  std::shared_ptr<const iam::Auth> auth;  // null: anonymous
  const char* ns;
  const char* db;
  // The expected answers for the View and Edit actions. True means that permission clauses must
  // still be evaluated, not that the action is allowed.
  bool view;
  bool edit;
};

// Runs both actions on each case, as level and role decide separately. An editor of namespace "a"
// gets false twice with "a" selected but true twice with "b", where its level does not cover. A
// scope user gets true even as Owner, since a scope level covers nothing. Turning authentication
// off helps only the anonymous actor: the root viewer still gets true for Edit.
TEST(Options, CheckPerms) {
  const std::vector<PermsCase> cases = {
      {"ns editor in its namespace", true, true, auth_at(Level::Namespace{"a"}, {Role::Editor}), "a", "x", false, false},
      {"ns editor elsewhere", true, true, auth_at(Level::Namespace{"a"}, {Role::Editor}), "b", "x", true, true},
      {"root viewer", true, true, auth_at(Level::Root{}, {Role::Viewer}), "a", "x", false, true},
      {"root owner", true, true, auth_at(Level::Root{}, {Role::Owner}), "a", "x", false, false},
      {"db owner of the database", true, true, auth_at(Level::Database{"a", "x"}, {Role::Owner}), "a", "x", false, false},
      {"db owner of another database", true, true, auth_at(Level::Database{"a", "y"}, {Role::Owner}), "a", "x", true, true},
      {"db owner without a selection", true, true, auth_at(Level::Database{"a", "x"}, {Role::Owner}), nullptr, nullptr, true, true},
      {"ns viewer and editor", true, true, auth_at(Level::Namespace{"a"}, {Role::Viewer, Role::Editor}), "a", "x", false, false},
      {"no roles at root", true, true, auth_at(Level::Root{}, {}), "a", "x", true, true},
      {"scope user", true, true, auth_at(Level::Scope{"a", "x", "web"}, {Role::Owner}), "a", "x", true, true},
      {"anonymous, auth on", true, true, nullptr, "a", "x", true, true},
      {"anonymous, auth off", true, false, nullptr, "a", "x", false, false},
      {"viewer, auth off", true, false, auth_at(Level::Root{}, {Role::Viewer}), "a", "x", false, true},
      {"permissions off", false, true, nullptr, "a", "x", false, false},
      {"permissions off, scope user", false, true, auth_at(Level::Scope{"a", "x", "web"}, {}), "a", "x", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options opt = Options().with_ns(c.ns ? name(c.ns) : nullptr).with_db(c.db ? name(c.db) : nullptr);
    if (c.auth) opt = std::move(opt).with_auth(c.auth);
    opt.set_auth_enabled(c.auth_enabled);
    // Set last and on a copy, which keeps the selection, actor and authentication flag set above.
    opt = opt.with_perms(c.perms);
    EXPECT_EQ(opt.check_perms(Action::View), c.view);
    EXPECT_EQ(opt.check_perms(Action::Edit), c.edit);
  }
}

TEST(Options, CopiesChangeOneFlagAndShareTheRest) {
  const Options base = Options().with_ns(name("app")).with_db(name("main"));
  const Options no_perms = base.with_perms(false);
  const Options futures = base.with_futures(true);
  // Made from `futures`, not from `base`, so it must carry both flags; the checks below also show
  // that the later change did not reach back into `futures`.
  const Options projections = futures.with_projections(true);
  EXPECT_TRUE(base.perms());
  EXPECT_FALSE(no_perms.perms());
  EXPECT_FALSE(base.futures());
  EXPECT_TRUE(futures.futures());
  EXPECT_TRUE(projections.projections());
  EXPECT_TRUE(projections.futures());
  EXPECT_FALSE(futures.projections());
  for (const Options* o : {&no_perms, &futures, &projections}) {
    // These compare handles, so they show that a changed flag leaves the copies on the very same
    // names, actor and capabilities.
    EXPECT_EQ(o->selected_ns(), base.selected_ns());
    EXPECT_EQ(o->selected_db(), base.selected_db());
    EXPECT_EQ(o->auth(), base.auth());
    EXPECT_EQ(o->capabilities(), base.capabilities());
  }
}

TEST(Options, OptionForceTrueThenFalseLeavesNone) {
  Options opt;
  opt = std::move(opt).with_force(Force::All{});
  EXPECT_TRUE(opt.force().is_all());
  // None goes through the same path as any other force and takes the place of All, so nothing of
  // the earlier setting is left.
  opt = std::move(opt).with_force(Force::None{});
  EXPECT_TRUE(opt.force().is_none());
}

TEST(Options, ForceListsAreSharedByCopies) {
  auto tables = std::make_shared<const std::vector<sql::DefineTableStatement>>();
  const Options base;
  // The argument's handle is moved into the new part, so once the call has returned only `tables`
  // and that part hold the list.
  const Options forced = base.new_with_force(Force::Table{tables});
  EXPECT_TRUE(base.force().is_none());
  ASSERT_EQ(forced.force().index(), 2u);
  EXPECT_EQ(std::get<Force::Table>(forced.force()).tables, tables);
  const Options copy = forced.with_perms(false);
  // Here, and in the one part forced and copy share: a copy makes no copy of the list.
  EXPECT_EQ(tables.use_count(), 2);
  EXPECT_EQ(std::get<Force::Table>(copy.force()).tables.get(), tables.get());
  EXPECT_EQ(copy.force(), forced.force());
}

TEST(Options, ARecordWithoutSenderHoldsOnlyAuthAndCapabilities) {
  const Options opt;
  // The one count is that of the record's shared part. auth() and capabilities() return
  // references, so asking does not raise it.
  EXPECT_EQ(opt.auth().use_count(), 1);
  EXPECT_EQ(opt.capabilities().use_count(), 1);
  {
    // A copy shares the part that holds them: neither is copied nor counted again.
    const Options copy = opt.with_futures(true);
    EXPECT_EQ(copy.auth().get(), opt.auth().get());
    EXPECT_EQ(copy.capabilities().get(), opt.capabilities().get());
    EXPECT_EQ(opt.auth().use_count(), 1);
    EXPECT_EQ(opt.capabilities().use_count(), 1);
  }
  // Releasing the copy let go of its hold on the part, not of the Auth, so the count is the same
  // as before the block.
  EXPECT_EQ(opt.auth().use_count(), 1);
  EXPECT_EQ(opt.capabilities().use_count(), 1);
}

// A change on a record's own copy (USE, OPTION, the sender) leaves every record that shared its
// part as it was.
TEST(Options, AChangeLeavesTheRecordsThatSharedItsPart) {
  Options own = Options().with_ns(std::make_shared<const std::string>("n"));
  // Made while `own` still has its first part, so the two share it until the next line changes
  // `own`.
  const Options kept = own.with_perms(false);
  // Moves `own` to a new part; `kept` stays on the old one, which has a namespace but no database.
  own.set_db(std::make_shared<const std::string>("d"));
  own = std::move(own).with_force(Force::All{});
  // The sink puts into a hold, so no channel is needed. Only the copy gets it, and `own` stays
  // without a sender.
  const Options sent = own.with_sender(NotificationSink(std::make_shared<NotificationHold>(8)));
  EXPECT_EQ(own.db().value(), "d");
  EXPECT_TRUE(own.force().is_all());
  EXPECT_FALSE(own.sender().has_value());
  EXPECT_TRUE(sent.sender().has_value());
  EXPECT_EQ(kept.ns().value(), "n");
  EXPECT_FALSE(kept.db().has_value());
  EXPECT_TRUE(kept.force().is_none());
  // The replaced parts were copied handle by handle, so after all these changes both records still
  // point to the same Auth.
  EXPECT_EQ(kept.auth().get(), own.auth().get());
}

TEST(Options, EveryCopyIsOneSenderAndTheLastClosesTheChannel) {
  auto [tx, rx] = rt::Channel<Notification>::unbounded();
  // Held in optionals so that each record can be released at a chosen line. The sender moves into
  // the first record's part, and the two copies below share that part.
  std::optional<Options> first = Options().with_sender(std::move(tx));
  std::optional<Options> perms = first->with_perms(false);
  std::optional<Options> deeper = perms->dive(1).value();
  first.reset();
  perms.reset();
  // `deeper` still holds the part with the sender, though the record that was given the channel is
  // gone.
  EXPECT_FALSE(rx.is_closed());
  {
    // A copied sink is a sender in its own right. The block ends its life before `deeper` is
    // released; otherwise the channel would stay open past that point.
    NotificationSink copy = *deeper->sender();
    ASSERT_TRUE(copy.send(Notification{{}, NotificationAction::Create, sql::Value()}));
  }
  deeper.reset();
  // Closed means that no sender is left, not that the channel is empty: the notification sent
  // above is still delivered, and only the next receive reports the end.
  EXPECT_TRUE(rx.is_closed());
  EXPECT_TRUE(rx.recv().has_value());
  EXPECT_EQ(rx.recv().error(), rt::Status::Closed);
}

TEST(Options, WithAuthOfNothingIsAnonymous) {
  const Options opt = Options().with_auth(nullptr);
  // A null handle must become an Auth, as the permission checks dereference it without a test.
  ASSERT_NE(opt.auth(), nullptr);
  EXPECT_TRUE(opt.auth()->actor.is_anonymous());
}

TEST(Options, TheDatastoresSetUpOrder) {
  // Defaults, then the node id, the session's selection, live flag and actor, then the datastore's
  // strict and authentication settings.
  const sql::Uuid node{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  const auto actor = auth_at(Level::Root{}, {Role::Owner});
  // One record goes through plain setters and handed-over builders in turn. Id and flags live in
  // the record, the names and the actor in its shared part, so each move has to carry both.
  Options opt;
  opt.set_id(node);
  opt = std::move(opt).with_ns(name("tolvane_ns")).with_db(name("tolvane_db"));
  opt.set_live(true);
  opt = std::move(opt).with_auth(actor);
  opt.set_strict(true);
  opt.set_auth_enabled(false);
  // Read back only after the last step, so a value lost in any later move would show here, such as
  // the id set first or the live flag set before the actor.
  EXPECT_EQ(opt.id().value(), node);
  EXPECT_EQ(opt.ns().value(), "tolvane_ns");
  EXPECT_EQ(opt.db().value(), "tolvane_db");
  EXPECT_TRUE(opt.live());
  EXPECT_EQ(opt.auth(), actor);
  EXPECT_TRUE(opt.strict());
  EXPECT_FALSE(opt.auth_enabled());
  opt.set_import(true);
  EXPECT_TRUE(opt.import());
}

}  // namespace engine_dbs_options_test
}  // namespace tolvane::dbs
