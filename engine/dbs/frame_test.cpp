/*
 * Checks at compile time which arguments a Frame accepts, and at run time that deriving a frame
 * swaps only the part asked for. The fixture supplies ctx_, opt_ and txn_ for a base frame. The
 * others are derived from it before the table is checked, so a helper that altered the base would
 * show.
 */
#include "engine/dbs/frame.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "engine/dbs/context.h"
#include "engine/dbs/options.h"
#include "engine/eval/current_doc.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "testing/compute_fixture.h"

namespace tolvane::dbs {
namespace engine_dbs_frame_test {

// A frame only borrows: a temporary context or options would be gone before the frame is used.
static_assert(!std::is_constructible_v<Frame, Context, const Options&, kvs::SharedTransaction&>);
static_assert(!std::is_constructible_v<Frame, const Context&, Options, kvs::SharedTransaction&>);
static_assert(!std::is_constructible_v<Frame, Context, Options, kvs::SharedTransaction&>);
// Shows that the refusals above come from the temporaries, since the same types are accepted as
// lvalues.
static_assert(std::is_constructible_v<Frame, const Context&, const Options&, kvs::SharedTransaction&>);
// With A = Options the cast yields an rvalue; with A = const Options& the reference collapses to
// an lvalue, so A alone picks the case.
template <class F, class A>
concept Withable = requires(const F& f, A&& a) { f.with(static_cast<A&&>(a)); };
static_assert(!Withable<Frame, Options>);
static_assert(!Withable<Frame, Context>);
static_assert(Withable<Frame, const Options&>);
static_assert(Withable<Frame, const Context&>);

class FrameTest : public test::ComputeTest {};

TEST_F(FrameTest, EachHelperChangesOnePartAndLeavesTheFrameItCameFrom) {
  const Frame base(ctx_, opt_, *txn_);
  EXPECT_EQ(base.doc(), nullptr);

  const Options other_opt = opt_.with_futures(true);
  const Context other_ctx = Context::new_child(ctx_);
  const auto doc = eval::CurrentDoc::owned(sql::Value());

  const Frame opt_changed = base.with(other_opt);
  const Frame ctx_changed = base.with(other_ctx);
  const Frame doc_changed = base.with_doc(&doc);
  const Frame all_changed = base.with(other_opt).with(other_ctx).with_doc(&doc);

  struct Case {
    const char* label;
    const Frame& frame;
    const Context* ctx;
    const Options* opt;
    const eval::CurrentDoc* doc;
  };
  const Case cases[] = {
      {"base", base, &ctx_, &opt_, nullptr},
      {"options", opt_changed, &ctx_, &other_opt, nullptr},
      {"context", ctx_changed, &other_ctx, &opt_, nullptr},
      {"document", doc_changed, &ctx_, &opt_, &doc},
      {"all three", all_changed, &other_ctx, &other_opt, &doc},
  };
  for (const Case& c : cases) {
    // Addresses are compared, because a copy with equal contents could pass a comparison by value.
    EXPECT_EQ(&c.frame.ctx(), c.ctx) << c.label;
    EXPECT_EQ(&c.frame.opt(), c.opt) << c.label;
    EXPECT_EQ(c.frame.doc(), c.doc) << c.label;
    EXPECT_EQ(&c.frame.txn(), txn_.get()) << c.label << ": the transaction is always the caller's";
  }
  // Passing null takes the document away again, even from a frame that had one.
  EXPECT_EQ(all_changed.with_doc(nullptr).doc(), nullptr);
}

}  // namespace engine_dbs_frame_test
}  // namespace tolvane::dbs
