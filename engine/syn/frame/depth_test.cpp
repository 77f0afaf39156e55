// The nesting-depth limit and the per-parse session that resets it and holds the memo table.
#include "engine/syn/frame/depth.h"

#include <thread>

#include <gtest/gtest.h>

#include "engine/syn/frame/session.h"

namespace tolvane::syn {
namespace engine_syn_frame_depth_test {

TEST(Depth, ThirtyLevelsFitAndTheThirtyFirstFails) {
  // Tests on one thread share its counter; the session makes this one start at 0.
  ParseSession session("x");
  const std::string_view in = "x";
  EXPECT_EQ(parse_depth_limit(), 120);
  // 29 levels of weight 4 make 116. The 30th reaches 120, which still fits because only a weight
  // above the limit is refused; the 31st would make 124.
  for (int i = 0; i < 29; ++i) ASSERT_TRUE(parse_depth_enter(in).has_value()) << i;
  EXPECT_EQ(parse_depth(), 116);
  ASSERT_TRUE(parse_depth_enter(in).has_value());
  EXPECT_EQ(parse_depth(), 120);
  auto over = parse_depth_enter(in);
  ASSERT_FALSE(over.has_value());
  EXPECT_TRUE(over.error().is_failure());
  EXPECT_EQ(over.error().error.kind(), ParseErrorKind::DepthLimit);
  EXPECT_EQ(parse_depth(), 120);  // unchanged by the refused level
}

TEST(Depth, LeaveNeverGoesBelowZero) {
  ParseSession session("");
  parse_depth_leave();
  EXPECT_EQ(parse_depth(), 0);
  // 3 is less than the weight of one level, so the leave takes nothing off, rather than going down
  // to 0.
  parse_depth_set(3);
  parse_depth_leave();
  EXPECT_EQ(parse_depth(), 3);
}

TEST(Depth, EnterSaturates) {
  ParseSession session("");
  // 254 + 4 is held at 255 and refused. Wrapped to a byte it would be 2, and the level would be
  // let in.
  parse_depth_set(254);
  EXPECT_FALSE(parse_depth_enter("").has_value());
  EXPECT_EQ(parse_depth(), 254);
}

// A recursive rule: "(" rule ")" or "x".
Outcome<Unit> nested(Input in) {
  // The recursive call sits inside the guarded body, so each "(" keeps its level until its ")" has
  // been read.
  return with_depth(in, [](Input i) -> Outcome<Unit> {
    if (i.starts_with('x')) return success(i.substr(1));
    if (!i.starts_with('(')) return plain(i);
    auto [rest, none] = PARSE(nested(i.substr(1)));
    (void)none;
    if (!rest.starts_with(')')) return failure(ParseError::Plain{rest});
    return success(rest.substr(1));
  });
}

TEST(Depth, GuardedRulesLeaveTheirLevelOnEveryPath) {
  ParseSession session("");
  // 29 parentheses and the "x" inside them take 30 levels, exactly the limit.
  std::string ok = std::string(29, '(') + "x" + std::string(29, ')');
  ASSERT_TRUE(nested(ok).has_value());
  EXPECT_EQ(parse_depth(), 0);
  std::string deep = std::string(30, '(') + "x" + std::string(30, ')');
  auto r = nested(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().error.kind(), ParseErrorKind::DepthLimit);
  // The level is entered before the body looks at its input, so the error stands at the "x",
  // behind 30 accepted parentheses.
  EXPECT_EQ(r.error().error.position().data(), deep.data() + 30);  // where the 31st level would open
  EXPECT_EQ(parse_depth(), 0);
  // The closers are missing, so the failure passes up through five open levels, each of which must
  // still be left.
  std::string broken = std::string(5, '(') + "x";
  EXPECT_FALSE(nested(broken).has_value());
  EXPECT_EQ(parse_depth(), 0);
}

TEST(Depth, HostileNestingNeverRecursesPastTheLimit) {
  ParseSession session("");
  // About a million parentheses: without the limit each would add stack frames, whereas here the
  // parse ends when the 31st level is refused.
  const std::string hostile(1 << 20, '(');
  auto r = nested(hostile);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().error.kind(), ParseErrorKind::DepthLimit);
}

TEST(Depth, EverySessionStartsAtZeroAndGivesTheOuterStateBack) {
  {
    ParseSession first("");
    // Leaves the counter full when this session ends; the sessions after it must not notice.
    parse_depth_set(120);
    EXPECT_FALSE(parse_depth_enter("").has_value());
  }
  ParseSession outer("outer");
  parse_depth_set(8);
  {
    ParseSession inner("inner");
    EXPECT_EQ(parse_depth(), 0);
    EXPECT_EQ(ParseSession::current(), &inner);
  }
  // The inner session started at 0, and its end brings back both the weight and the current
  // session of the outer one.
  EXPECT_EQ(parse_depth(), 8);
  EXPECT_EQ(ParseSession::current(), &outer);
}

TEST(Depth, CountersArePerThread) {
  ParseSession session("");
  parse_depth_set(100);
  // Starts at a value the new thread would not report, so that a 0 must have come from there.
  std::uint8_t seen = 255;
  std::thread([&] { seen = parse_depth(); }).join();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(parse_depth(), 100);
}

TEST(Memo, ARuleRunsOncePerPositionAndDepthWithIdenticalResults) {
  static const MemoRule kRule{"test"};
  // Counts how often the rule really runs, which tells a kept result from a computed one.
  int runs = 0;
  auto rule = [&](Input i) -> Outcome<std::string> {
    ++runs;
    if (i.empty()) return plain(i);
    return success(i.substr(1), std::string(1, i[0]));
  };
  const std::string text = "ab";
  const Input in = text;

  // Outside a session nothing is kept.
  EXPECT_TRUE(memoised(kRule, in, rule).has_value());
  EXPECT_TRUE(memoised(kRule, in, rule).has_value());
  EXPECT_EQ(runs, 2);

  ParseSession session(text);
  runs = 0;
  auto a = memoised(kRule, in, rule);
  auto b = memoised(kRule, in, rule);
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->value, b->value);
  EXPECT_EQ(a->rest.data(), b->rest.data());
  EXPECT_EQ(session.memo_hits(), 1u);

  // Another position, another depth: computed again.
  (void)memoised(kRule, in.substr(1), rule);
  // The depth is part of the key because it can change the result: close to the limit the same
  // rule at the same place may end in DepthLimit.
  ASSERT_TRUE(parse_depth_enter(in).has_value());
  (void)memoised(kRule, in, rule);
  parse_depth_leave();
  // One run each for offset 0, offset 1 and offset 0 at weight 4.
  EXPECT_EQ(runs, 3);

  // Errors are kept as well, with their severity.
  auto e1 = memoised(kRule, in.substr(2), rule);
  auto e2 = memoised(kRule, in.substr(2), rule);
  EXPECT_EQ(runs, 4);
  ASSERT_FALSE(e2.has_value());
  EXPECT_EQ(e1.error().severity, e2.error().severity);
}

}  // namespace engine_syn_frame_depth_test
}  // namespace tolvane::syn
