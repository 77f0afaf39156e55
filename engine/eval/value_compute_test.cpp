/*
 * Checks how values are evaluated: plain data, constants, lists and objects, record ids, ranges,
 * futures, parameters, sub-queries and paths. Most tests hand a value to the fixture's eval and
 * compare the result, or the error's name or text, with the one expected. The parameter tests call
 * param_compute directly with a fake definition store, which lets them count fetches and see
 * whether the transaction's lock is held. That store keeps its state in static members, so it has
 * to be reset before each test. One test goes through real transactions instead and swaps the
 * fixture's own for one begun after its commit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/key/database.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/mock.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/uuid_gen.h"
#include "testing/compute_fixture.h"

namespace tolvane::eval {
namespace engine_eval_value_compute_test {

using namespace sql;  // the values and syntax trees under test

using test::arr;
using test::bin;
using test::failing;
using test::num;
using test::param;
using test::str;

// Adds nothing to the shared fixture: it names the suite and serves as the base of ParamCompute.
class ValueCompute : public test::ComputeTest {};

// A value nested `levels` arrays deep around the number 1.
Value nested_arrays(int levels) {
  // Built from the inside out: 0 levels give 1, 2 levels give [[1]]. The number is one more value
  // to compute, so n levels need n + 1 steps of depth.
  Value v = num(1);
  for (int i = 0; i < levels; ++i) v = arr({std::move(v)});
  return v;
}

// A case passes while start depth + arrays + 1 is at most 120: 100 + 19 + 1 = 120 computes, 100 +
// 20 + 1 = 121 is refused. The input is plain data, so compute's early return for such data has to
// respect the same limit as the walk node by node.
TEST_F(ValueCompute, DepthLimitCountsEveryLevelOfNesting) {
  struct Case {
    std::uint8_t start_depth;
    int arrays;
    bool ok;
  } cases[] = {
      {0, 0, true},     {119, 0, true},   {120, 0, false},
      {0, 119, true},   {0, 120, false},  {100, 19, true},  {100, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << int(c.start_depth) << ", arrays " << c.arrays);
    // The result of dive is used unchecked, so every start depth has to be allowed in itself. 120
    // still is; the refusal comes from the next level, inside eval.
    const dbs::Options opt = *opt_.dive(c.start_depth);
    const auto r = eval(nested_arrays(c.arrays), opt);
    if (c.ok) {
      ASSERT_TRUE(r.has_value()) << shown(r);
      EXPECT_EQ(*r, nested_arrays(c.arrays));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().name(), "ComputationDepthExceeded");
    }
  }
  EXPECT_EQ(opt_.depth(), 0) << "the caller's options keep their depth";
}

// These kinds leave compute either by its early return or by the last branch of its visit, which
// hands back the value itself. The result has to be equal whichever way is taken.
TEST_F(ValueCompute, PlainDataComesBackUnchanged) {
  Edges edges;
  edges.from = Thing{"person", Id(std::int64_t{1})};
  edges.what.tables.push_back(Table{"likes"});
  const std::vector<Value> values = {
      Value(),
      Value(Value::Null{}),
      Value(true),
      num(7),
      str("x"),
      Value(Duration{5, 1}),
      Value(Datetime{-5, 3}),
      Value(Uuid{}),
      Value(Geometry(geo::Point{1, 2})),
      Value(Bytes{{1, 2}}),
      Value(Table{"person"}),
      Value(Mock(Mock::Count{"t", 3})),
      Value(*Regex::compile("a+")),
      Value(edges),
  };
  for (const Value& v : values) {
    SCOPED_TRACE(display(v));
    const auto r = eval(v);
    ASSERT_TRUE(r.has_value()) << shown(r);
    EXPECT_EQ(*r, v);
  }
}

// constant_compute wraps a double in a Number and passes other constants on as they are, so
// infinity arrives as a Number holding a double and the epoch as a Datetime.
TEST_F(ValueCompute, ConstantsAndModels) {
  const auto inf = eval(Value(Constant::MathInf));
  ASSERT_TRUE(inf.has_value());
  const auto* n = std::get_if<Number>(&inf->variant());
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(std::holds_alternative<double>(*n));
  // isinf holds for negative infinity as well, so the sign is checked separately.
  EXPECT_TRUE(std::isinf(std::get<double>(*n)) && std::get<double>(*n) > 0);

  EXPECT_EQ(shown(eval(Value(Constant::MathPi))), "3.141592653589793f");
  EXPECT_EQ(*eval(Value(Constant::TimeEpoch)), Value(Datetime{0, 0}));

  // The arguments are not evaluated: the one below would fail with NsEmpty.
  const auto m = eval(Value(Model{"m", "1", {param("missing")}}));
  EXPECT_EQ(shown(m),
            "error InvalidModel: Problem with machine learning computation. Machine learning "
            "computation is not enabled.");
}

TEST_F(ValueCompute, ArraysStopAtTheFirstFailingElement) {
  // The third element would fail with NsEmpty; the second's error shows it was never reached.
  const auto r = eval(arr({num(1), failing(), param("missing")}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "InvalidModel");
  // With no element to compute, the loop in array_compute does not run and the result is an empty
  // list, not NONE.
  EXPECT_EQ(*eval(arr({})), arr({}));
}

TEST_F(ValueCompute, ObjectsEvaluateEachEntry) {
  Object o;
  o.entries.emplace("a", bin(num(1), Operator::Add{}, num(2)));
  // The expression sits inside a list inside the object, so 2 * 3 becomes 6 only if evaluation
  // goes down through both.
  o.entries.emplace("b", arr({bin(num(2), Operator::Mul{}, num(3))}));
  EXPECT_EQ(shown(eval(Value(o))), "{ a: 3, b: [6] }");
  // One failing entry is enough to lose the whole object: the results for a and b are dropped and
  // the entry's own error comes back.
  o.entries.emplace("c", failing());
  EXPECT_EQ(eval(Value(o)).error().name(), "InvalidModel");
}

TEST_F(ValueCompute, GeneratedRecordIdsAreNewEachTime) {
  // The value holds a request for an id, not an id. Evaluating it twice must give two ids, which
  // would break if compute took such a record for plain data and copied it.
  const Value rand(Thing{"person", Id(Gen::Rand)});
  const auto a = eval(rand);
  const auto b = eval(rand);
  ASSERT_TRUE(a && b);
  const auto& ida = std::get<Thing>(a->variant()).id;
  const auto& idb = std::get<Thing>(b->variant()).id;
  ASSERT_TRUE(std::holds_alternative<std::string>(ida));
  const auto& text = std::get<std::string>(ida);
  EXPECT_EQ(text.size(), 20u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_NE(ida, idb);
  EXPECT_EQ(std::get<Thing>(a->variant()).tb, "person");

  const auto ulid = std::get<std::string>(std::get<Thing>(eval(Value(Thing{"t", Id(Gen::Ulid)}))->variant()).id);
  EXPECT_EQ(ulid.size(), 26u);
  const auto uuid = std::get<std::string>(std::get<Thing>(eval(Value(Thing{"t", Id(Gen::Uuid)}))->variant()).id);
  ASSERT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid[8], '-');
  EXPECT_EQ(uuid[13], '-');
  // In the text form of a UUID, the character at index 14 is the version digit.
  EXPECT_EQ(uuid[14], '7');

  // Array and object ids are evaluated in place and keep their kind.
  const Value computed(Thing{"t", Id(Array{{bin(num(1), Operator::Add{}, num(1))}})});
  // id_compute sends the array through array_compute, so [1 + 1] becomes [2], and wraps the result
  // as an id again.
  EXPECT_EQ(*eval(computed), Value(Thing{"t", Id(Array{{num(2)}})}));
}

TEST_F(ValueCompute, RangesEvaluateBothBounds) {
  const Value open(Range{"t", Bound(Bound::Unbounded{}), Bound(Bound::Unbounded{})});
  EXPECT_EQ(*eval(open), open);
  // The lower bound's id [1 + 1] becomes [2], while the plain number 9 is handed back by
  // id_compute. Included and Excluded have to survive, because only that wrapper says whether the
  // end belongs to the range.
  const Value computed(Range{"t", Bound(Bound::Included{Id(Array{{bin(num(1), Operator::Add{}, num(1))}})}),
                             Bound(Bound::Excluded{Id(std::int64_t{9})})});
  EXPECT_EQ(*eval(computed), Value(Range{"t", Bound(Bound::Included{Id(Array{{num(2)}})}),
                                         Bound(Bound::Excluded{Id(std::int64_t{9})})}));
  // The failure lies three levels down, in an array that is the id of a bound, and must still come
  // out as the error of the whole range.
  const Value bad(Range{"t", Bound(Bound::Included{Id(Array{{failing()}})}), Bound(Bound::Unbounded{})});
  EXPECT_EQ(eval(bad).error().name(), "InvalidModel");
}

TEST_F(ValueCompute, FuturesRunOnlyWithTheFuturesFlag) {
  const Value future(Future{Block()});
  // Without the flag, compute returns the future as a value with its block not run.
  const auto off = eval(future);
  ASSERT_TRUE(off.has_value()) << shown(off);
  EXPECT_EQ(*off, future);
  // With the flag set the block runs: whatever it gives, it is no longer the future itself.
  const auto on = eval(future, opt_.with_futures(true));
  // An error also passes here; the only result ruled out is a future handed back unrun.
  EXPECT_FALSE(on.has_value() && std::holds_alternative<Box<Future>>(on->variant()));
}

// ---- parameters ----

// A stand-in for the definition store: one definition, and a count of the fetches.
struct FakeStore {
  // The members are static because StoredParamFetch is a plain function pointer and cannot carry
  // an object. One store therefore serves all the parameter tests, and reset keeps one test's
  // leftovers out of the next.
  static inline int fetches = 0;
  static inline bool locked_during_fetch = false;
  // Not owned. It must be the same transaction that the frame uses, or fetch would probe a lock
  // that the lookup never takes.
  static inline kvs::SharedTransaction* shared = nullptr;
  static inline std::shared_ptr<const DefineParamStatement> def;
  static inline std::optional<EngineError> failure;

  static void reset(kvs::SharedTransaction* txn) {
    fetches = 0;
    locked_during_fetch = false;
    shared = txn;
    def.reset();
    failure.reset();
  }
  static Result<StoredParam> fetch(kvs::Transaction&, std::string_view ns, std::string_view db,
                                   std::string_view name) {
    ++fetches;
    // A withdrawn wait is refused only while someone holds the lock.
    const rt::Cancellation cancelled = rt::Cancellation::create();
    cancelled.cancel();
    // No value means the lock was refused, so it is held. The wait has to be withdrawn beforehand:
    // the caller holds the lock until this function returns, so a real wait for it would never
    // end.
    locked_during_fetch = !shared->lock(cancelled).has_value();
    // A set failure wins over a definition. The fetch has been counted and the lock probed by
    // then, so both can be checked for failing fetches too.
    if (failure) return fail(*failure);
    // The namespace and database must both be "test", so a stored value that is found also shows
    // that the selected names reached the fetch.
    if (def && ns == "test" && db == "test" && name == def->name.value) return StoredParam(def);
    return StoredParam(std::nullopt);
  }
};

class ParamCompute : public ValueCompute {
 protected:
  void SetUp() override {
    // The base goes first, so that the store is given the transaction the fixture holds after its
    // own set-up. A test that replaced txn_ would have to reset the store again.
    ValueCompute::SetUp();
    FakeStore::reset(txn_.get());
  }
  // The store holds one definition: a second call replaces the first, and fetch finds it only
  // under exactly this name.
  static void define(std::string name, Value value, Permission perm) {
    auto d = std::make_shared<DefineParamStatement>();
    d->name = Ident{std::move(name)};
    d->value = std::move(value);
    d->permissions = std::move(perm);
    FakeStore::def = std::move(d);
  }
  Result<Value> lookup(const dbs::Context& ctx, std::string name, const dbs::Options& opt,
                       const CurrentDoc* doc = nullptr) {
    // Param lookups receive options already one level deeper, as compute hands them on.
    const dbs::Options inner = *opt.dive(1);
    // The fake serves only the parameter named here. For parameters inside its value, compute
    // calls param_compute without a fetch argument, so those should resolve from the context or
    // the document.
    return param_compute(Param{Ident{std::move(name)}}, dbs::Frame(ctx, inner, *txn_, doc), &FakeStore::fetch);
  }
  bool lock_is_free() {
    const rt::Cancellation cancelled = rt::Cancellation::create();
    cancelled.cancel();
    // A lock obtained by this probe lives in a temporary that ends with the statement, so asking
    // does not leave the lock taken.
    return txn_->lock(cancelled).has_value();
  }
};

TEST_F(ParamCompute, LookupPrecedence) {
  const dbs::Options selected = with_selection(opt_, true, true);
  define("x", str("stored"), Permission(Permission::Full{}));
  const Value doc_value = str("the record");
  const CurrentDoc doc = CurrentDoc::borrowed(doc_value);

  dbs::Context outer;
  outer.add_value("x", dbs::ContextValue::owned(str("outer")));
  outer.add_value("y", dbs::ContextValue::owned(str("outer y")));
  outer.add_value("this", dbs::ContextValue::owned(str("never used")));
  // The context holds the expression itself, not its result; param_compute evaluates it at each
  // lookup.
  outer.add_value("sum", dbs::ContextValue::owned(bin(num(1), Operator::Add{}, num(2))));
  dbs::Context inner = dbs::Context::new_child(outer);
  inner.add_value("y", dbs::ContextValue::owned(str("inner y")));

  // With no document, this and self give NONE even though the outer context holds a value called
  // this. Names are compared as written, so THIS is looked up like any other. The sum row has no
  // namespace selected: a context hit returns before stored_param_compute asks for one.
  struct Case {
    const char* name;
    const dbs::Context* ctx;
    const CurrentDoc* doc;
    const dbs::Options* opt;
    const char* want;
  } cases[] = {
      {"this", &outer, nullptr, &selected, "NONE"},
      {"self", &outer, nullptr, &selected, "NONE"},
      {"this", &outer, &doc, &selected, "'the record'"},
      {"self", &inner, &doc, &selected, "'the record'"},
      {"x", &outer, nullptr, &selected, "'outer'"},        // the context hides the stored one
      {"x", &inner, nullptr, &selected, "'outer'"},        // seen through the parent
      {"y", &inner, nullptr, &selected, "'inner y'"},      // the inner context wins
      {"sum", &inner, nullptr, &opt_, "3"},                // evaluated; needs no selection
      {"x", &ctx_, nullptr, &selected, "'stored'"},        // only stored
      {"THIS", &ctx_, nullptr, &selected, "NONE"},         // an ordinary name, stored nowhere
      {"nothing", &ctx_, nullptr, &selected, "NONE"},
      {"nothing", &ctx_, nullptr, &opt_, "error NsEmpty: Specify a namespace to use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(lookup(*c.ctx, c.name, *c.opt, c.doc)), c.want);
  }
  // The namespace is checked before the database, so DbEmpty appears only once a namespace is
  // selected.
  const dbs::Options ns_only = with_selection(opt_, true, false);
  EXPECT_EQ(shown(lookup(ctx_, "nothing", ns_only)), "error DbEmpty: Specify a database to use");
}

TEST_F(ParamCompute, ASelfReferenceEndsAtTheDepthLimit) {
  dbs::Context ctx;
  // The value refers to itself, so each round passes through compute again and adds to the depth
  // until dive refuses. It is found in the context each time, so no selection is needed.
  ctx.add_value("loop", dbs::ContextValue::owned(bin(param("loop"), Operator::Add{}, num(1))));
  const auto r = lookup(ctx, "loop", opt_);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "ComputationDepthExceeded");

  // A stored value is evaluated with the current document: $this inside it names the record.
  define("mine", param("this"), Permission(Permission::Full{}));
  const Value doc_value = str("record");
  const CurrentDoc doc = CurrentDoc::borrowed(doc_value);
  EXPECT_EQ(shown(lookup(ctx_, "mine", with_selection(opt_, true, true), &doc)), "'record'");
}

TEST_F(ParamCompute, ContextValuesNeverReachTheStore) {
  dbs::Context ctx;
  ctx.add_value("x", dbs::ContextValue::owned(num(1)));
  // A namespace and database are selected on purpose: a lookup that wrongly went on to the store
  // would then reach the fetch and be counted, not stop earlier with NsEmpty.
  ASSERT_TRUE(lookup(ctx, "x", with_selection(opt_, true, true)).has_value());
  ASSERT_TRUE(lookup(ctx, "this", with_selection(opt_, true, true)).has_value());
  EXPECT_EQ(FakeStore::fetches, 0);
}

TEST_F(ParamCompute, StoredPermissions) {
  const dbs::Options checked = with_selection(opt_, true, true);  // anonymous: permissions apply
  const dbs::Options unchecked = checked.with_perms(false);
  // The refusals below rest on this: where permissions are not checked, stored_param_compute skips
  // them and every row would give 21.
  ASSERT_TRUE(checked.check_perms(iam::Action::View));
  const Value value = bin(num(20), Operator::Add{}, num(1));  // the stored value is evaluated
  struct Case {
    const char* label;
    Permission perm;
    const dbs::Options* opt;
    const char* want;
  } cases[] = {
      {"full", Permission(Permission::Full{}), &checked, "21"},
      {"none", Permission(Permission::None{}), &checked,
       "error ParamPermissions: You don't have permission to view the $p parameter"},
      {"none, not checked", Permission(Permission::None{}), &unchecked, "21"},
      {"where true", Permission(Permission::Specific{bin(num(1), Operator::LessThan{}, num(2))}), &checked, "21"},
      {"where false", Permission(Permission::Specific{Value(false)}), &checked,
       "error ParamPermissions: You don't have permission to view the $p parameter"},
      {"where NONE", Permission(Permission::Specific{Value()}), &checked,
       "error ParamPermissions: You don't have permission to view the $p parameter"},
      {"where fails", Permission(Permission::Specific{failing()}), &checked,
       "error InvalidModel: Problem with machine learning computation. Machine learning computation is not enabled."},
      {"where false, not checked", Permission(Permission::Specific{Value(false)}), &unchecked, "21"},
  };
  // Not const, because define takes each permission by move; a row can be used only once.
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    define("p", value, std::move(c.perm));
    EXPECT_EQ(shown(lookup(ctx_, "p", *c.opt)), c.want);
    // fetch sets this flag anew on each call, so it speaks for the lookup just made and not for an
    // earlier row.
    EXPECT_TRUE(FakeStore::locked_during_fetch);
    EXPECT_TRUE(lock_is_free()) << "the lock is given back on every path";
  }
}

TEST_F(ParamCompute, AFailedFetchIsPassedOnNotReadAsNone) {
  // Even a failure has to leave fetch_param through its guard, so the lock is checked again after
  // the error.
  FakeStore::failure = EngineError(err::Tx{"disk on fire"});
  const auto r = lookup(ctx_, "p", with_selection(opt_, true, true));
  EXPECT_EQ(shown(r), "error Tx: There was a problem with a datastore transaction: disk on fire");
  EXPECT_TRUE(lock_is_free());
}

// Through the real store and the transaction's definition cache: a stored value, NONE for an
// absent one, and an error for a definition that does not decode.
TEST_F(ValueCompute, StoredParametersAreReadThroughTheTransaction) {
  DefineParamStatement limit;
  limit.name.value = "limit";
  limit.value = num(25);
  limit.permissions = Permission(Permission::Full{});
  const auto key_of = [](std::string_view name) { return key::DatabaseParameter{"test", "test", name}.encode().value(); };
  {
    // The block ends the writing transaction before the reading one begins. Both keys use
    // namespace and database "test", the names that the selected options carry.
    auto w = kvs::Transaction::begin(db_, true).value();
    ASSERT_TRUE(w.set(key_of("limit"), stored::param_definition_to_bytes(limit).value()).has_value());
    const std::vector<std::uint8_t> damaged = {0x02, 0xFF};
    ASSERT_TRUE(w.set(key_of("broken"), damaged).has_value());
    ASSERT_TRUE(w.commit().has_value());
  }
  // The fixture's transaction began before the commit above. It is cancelled and replaced, so the
  // reads do not depend on what an earlier transaction can see.
  ASSERT_TRUE(txn_->lock()->cancel().has_value());
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());

  const dbs::Options opt = with_selection(opt_, true, true);
  EXPECT_EQ(shown(eval(param("limit"), opt)), "25");
  EXPECT_EQ(shown(eval(param("absent"), opt)), "NONE");
  const auto broken = eval(param("broken"), opt);
  ASSERT_FALSE(broken.has_value());
  // fetch_stored_param turns PaNotFound into an absent definition, which reads as NONE. A damaged
  // definition must therefore fail with some other error, or it would look as if it had never been
  // stored.
  EXPECT_FALSE(broken.error().is<err::PaNotFound>()) << broken.error().to_string();
}

// ---- sub-queries and paths ----

TEST_F(ValueCompute, SubqueriesNameTheDocumentParent) {
  const Value sub(Subquery(param("parent")));
  const Value doc_value = num(42);
  const CurrentDoc doc = CurrentDoc::borrowed(doc_value);
  // The context has no parent of its own yet, so 42 can only come from the child context that
  // subquery_compute makes. The order matters: the outer value is added afterwards.
  EXPECT_EQ(shown(eval(sub, opt_, &doc)), "42");

  // Without a document, $parent resolves like any other name: here from the outer context.
  ctx_.add_value("parent", dbs::ContextValue::owned(str("outer")));
  EXPECT_EQ(shown(eval(sub)), "'outer'");
  // And a value set in the sub-query's own context does not leak out: the child is gone.
  EXPECT_EQ(shown(eval(param("parent"))), "'outer'");
}

TEST_F(ValueCompute, PathsIntoNoDocumentAreNone) {
  const Value field(Idiom(std::vector<Part>{Part(Part::Field{Ident{"name"}})}));
  EXPECT_EQ(shown(eval(field)), "NONE");
  // A path without parts stands for the document itself, so with no document it is NONE as well.
  EXPECT_EQ(shown(eval(Value(Idiom()))), "NONE");
  const std::vector<Idiom> list = {Idiom(std::vector<Part>{Part(Part::Field{Ident{"a"}})}), Idiom()};
  const auto all = idiom_compute_all(list, dbs::Frame(ctx_, opt_, *txn_));
  ASSERT_TRUE(all.has_value());
  // Each idiom keeps its place in the result even when it gives NONE, so results can be matched to
  // idioms by index.
  EXPECT_EQ(all->size(), 2u);
  EXPECT_TRUE(idiom_compute_all({}, dbs::Frame(ctx_, opt_, *txn_))->empty());
}

}  // namespace engine_eval_value_compute_test
}  // namespace tolvane::eval
