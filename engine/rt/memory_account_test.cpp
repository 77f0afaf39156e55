#include "engine/rt/memory_account.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "engine/err/within_memory.h"
#include "engine/sql/value/value.h"

namespace tolvane::rt {
namespace engine_rt_memory_account_test {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A block taken by a call of operator new itself: unlike a new-expression's, the compiler may
// not leave such a call out when the block goes unused.
struct Block {
  explicit Block(std::size_t n) : p(::operator new(n)) {}
  ~Block() { ::operator delete(p); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  void* p;
};

TEST(MemoryAccount, ChargesWhatTheThreadTakesAndCreditsWhatItGivesBack) {
  MemoryAccount account(64 * kMiB);
  ASSERT_TRUE(account.owns());
  const std::int64_t before = account.held();
  auto block = std::make_unique<Block>(kMiB);
  EXPECT_GE(account.held() - before, static_cast<std::int64_t>(kMiB));
  block.reset();
  EXPECT_EQ(account.held(), before);
  EXPECT_GE(account.peak(), static_cast<std::int64_t>(kMiB));
}

TEST(MemoryAccount, RefusesBeforeTakingPastItsLimitAndAllowsUpToIt) {
  MemoryAccount account(4 * kMiB);
  const Block within(2 * kMiB);  // let through
  EXPECT_THROW(Block(3 * kMiB), MemoryLimitPassed);
  // The refusal took nothing: the account holds what it held.
  EXPECT_LT(account.held(), static_cast<std::int64_t>(3 * kMiB));
  // Growing step by step is refused at the step that passes the limit.
  std::vector<std::unique_ptr<Block>> grown;
  EXPECT_THROW(
      {
        for (int i = 0; i < 64; ++i) grown.push_back(std::make_unique<Block>(kMiB / 8));
      },
      MemoryLimitPassed);
  EXPECT_LE(account.held(), static_cast<std::int64_t>(4 * kMiB));
  EXPECT_GE(grown.size(), 8u);
  grown.clear();
  const Block again(kMiB);  // memory given back can be taken again
  EXPECT_NE(again.p, nullptr);
}

TEST(MemoryAccount, NothrowNewAnswersNullPastTheLimit) {
  MemoryAccount account(kMiB);
  void* p = ::operator new(2 * kMiB, std::nothrow);
  EXPECT_EQ(p, nullptr);
  ::operator delete(p);
}

TEST(MemoryAccount, OtherThreadsAreNeverCharged) {
  MemoryAccount account(kMiB);
  const std::int64_t before = account.held();
  std::unique_ptr<Block> taken;
  std::thread other([&] { taken = std::make_unique<Block>(8 * kMiB); });  // past the limit: not this account's
  other.join();
  EXPECT_NE(taken, nullptr);
  // The thread object's own bookkeeping is this thread's; the 8 MiB are not.
  EXPECT_LT(account.held() - before, static_cast<std::int64_t>(kMiB));
  // Released here, a block taken elsewhere is credited: the account answers what the process
  // grew by since it opened.
  taken.reset();
  EXPECT_LT(account.held(), before);
}

// Freeing a block taken before the account opened leaves the account below zero: that much more
// may be taken, and no more.
TEST(MemoryAccount, MemoryFreedThatWasTakenBeforeLeavesOnlyThatMuchMoreRoom) {
  auto earlier = std::make_unique<Block>(2 * kMiB);
  MemoryAccount account(kMiB);
  earlier.reset();
  ASSERT_LT(account.held(), 0);
  const Block within(2 * kMiB);  // the freed 2 MiB and part of the limit: let through
  EXPECT_THROW(Block(2 * kMiB), MemoryLimitPassed);
  EXPECT_THROW(Block(64 * kMiB), MemoryLimitPassed);
}

TEST(MemoryAccount, OutsideAccountNeitherChargesNorRefusesAndInsideReopensIt) {
  MemoryAccount account(kMiB);
  const std::int64_t before = account.held();
  {
    const OutsideAccount outside;
    EXPECT_EQ(MemoryAccount::current(), nullptr);
    const Block library(4 * kMiB);
    EXPECT_EQ(account.held(), before);
    {
      const InsideAccount inside;
      EXPECT_EQ(MemoryAccount::current(), &account);
      EXPECT_THROW(Block(2 * kMiB), MemoryLimitPassed);
    }
    // Inside reopens only the stretch it stands in: the store's, within a caller's own stretch
    // outside the account (the definition cache's fill), leaves the caller outside.
    {
      const OutsideAccount store;
      const InsideAccount inside;
      EXPECT_EQ(MemoryAccount::current(), nullptr);
      const Block kept(4 * kMiB);
      EXPECT_EQ(account.held(), before);
    }
  }
  EXPECT_EQ(MemoryAccount::current(), &account);
}

TEST(MemoryAccount, WithoutRefusalChargesButNeverRefuses) {
  MemoryAccount account(kMiB);
  const std::int64_t before = account.held();
  {
    const WithoutRefusal releasing;
    const Block past(2 * kMiB);
    EXPECT_GE(account.held() - before, static_cast<std::int64_t>(2 * kMiB));
  }
  EXPECT_EQ(account.held(), before);
  EXPECT_THROW(Block(2 * kMiB), MemoryLimitPassed);
}

TEST(MemoryAccount, ANestedValueIsReleasedAtTheLimit) {
  // A value's release keeps a list of its parts: freeing a deep value at the limit must not throw.
  sql::Value deep(sql::Array{});
  for (int i = 0; i < 2000; ++i) {
    sql::Array wrap;
    wrap.values.push_back(std::move(deep));
    wrap.values.push_back(sql::Value(sql::Array{{sql::Value(sql::Array{})}}));
    deep = sql::Value(std::move(wrap));
  }
  MemoryAccount account(0);  // every allocation is past it
  deep = sql::Value();
  EXPECT_LT(account.held(), 0);  // released and credited
}

TEST(MemoryAccount, AStatementInsideAnotherKeepsTheOuterAccount) {
  MemoryAccount outer(8 * kMiB);
  {
    MemoryAccount inner(kMiB);
    EXPECT_FALSE(inner.owns());
    EXPECT_EQ(MemoryAccount::current(), &outer);
    const Block fits_the_outer(2 * kMiB);
  }
  EXPECT_EQ(MemoryAccount::current(), &outer);
}

TEST(MemoryAccount, NoAccountAfterItCloses) {
  { MemoryAccount account(kMiB); }
  EXPECT_EQ(MemoryAccount::current(), nullptr);
  const Block free_to_grow(4 * kMiB);
  EXPECT_NE(free_to_grow.p, nullptr);
}

TEST(WithinBudget, PassingTheLimitIsTheValueTooLargeErrorAndEverythingElsePasses) {
  const Result<int> refused = err::within_budget(kMiB, []() -> Result<int> {
    const Block big(2 * kMiB);
    return 1;
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "Record or value is too large");
  const Result<int> fits = err::within_budget(4 * kMiB, []() -> Result<int> {
    const Block small(kMiB);
    return 2;
  });
  EXPECT_EQ(fits, Result<int>(2));
  const Result<int> out = err::within_budget(kMiB, []() -> Result<int> { throw std::bad_alloc(); });
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().to_string(), "Internal database error: the statement ran out of memory");
  EXPECT_EQ(MemoryAccount::current(), nullptr);
}

// The test hook: the n-th allocation asked for while a statement is open within the account is
// refused, once; work outside a statement is neither counted nor refused.
TEST(MemoryAccount, RefusesTheNthAllocationOfAStatementOnce) {
  MemoryAccount account(64 * kMiB);
  account.refuse_nth(3);
  { const Block outside(64); }  // no statement open: not counted
  {
    const MemoryAccount statement(64 * kMiB);
    EXPECT_FALSE(statement.owns());
    const Block first(64);
    const Block second(64);
    EXPECT_THROW(Block(64), MemoryLimitPassed);
    EXPECT_TRUE(account.refused_nth());
    const Block after(64);  // once only
  }
  account.refuse_nth(1);
  EXPECT_FALSE(account.refused_nth());
  const Block still_outside(64);
  EXPECT_FALSE(account.refused_nth());
  EXPECT_EQ(account.counted(), 0u);
  // Disarmed, the limit alone refuses.
  account.refuse_nth(0);
  const MemoryAccount statement(64 * kMiB);
  const Block within(kMiB);
  EXPECT_THROW(Block(65 * kMiB), MemoryLimitPassed);
}

}  // namespace engine_rt_memory_account_test
}  // namespace tolvane::rt
