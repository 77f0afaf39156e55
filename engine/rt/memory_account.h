// MemoryAccount: the memory one statement holds, counted where it is taken. While an account is
// open on a thread, every allocation of that thread through operator new is charged to it and
// every release through operator delete is credited back, by the block's usable size; other
// threads (the window, the maintenance agents) are never charged. An allocation that would take
// the account past its limit is refused before it is made: operator new throws
// MemoryLimitPassed (a std::bad_alloc), which err::within_budget turns into an error value at the
// statement's edge, so nothing is built past the limit whatever road builds it.
//
//   rt::MemoryAccount account(limit);   // opens, unless an account is open on this thread already
//   ...                                 // the statement's work
//
// Memory the statement frees that was taken before it is credited too: the account answers how
// much the process grew by since it opened, not what the statement owns.
//
// OutsideAccount: a stretch of work that is neither charged nor refused: the store library's calls,
// whose caches and buffers outlive the statement and whose code is not ready for a throw.
// InsideAccount reopens the charge within such a stretch (the store hands a pair to our visitor):
// it undoes the one stretch it stands in, so work its caller does outside the account (the
// definition cache's fill, whose entries outlive the statement) stays outside it.
//
// WithoutRefusal: a stretch whose allocations are charged and credited as ever but never refused:
// the work of a destructor, which may not throw (a value's release keeps a list of the parts it
// has yet to release).
//
// Work handed to another thread (the CPU executor's tasks) is credited back to the account that
// handed it over: the hand-off carries the account's Ledger, and the thread that runs and releases
// the work does so under a CreditBack, whose net (what it freed less what it took) the ledger
// returns to the account. The account folds what its ledger returned only when an allocation
// would pass its limit, so the charge of operator new stays a load and a compare.
// That hand-off is the one road by which a statement's memory reaches another thread while its
// account is open: a PARALLEL statement runs record after record on its own thread, live-query
// notifications wait in the statement's hold (its oldest go on its own thread) and are handed on
// once it has ended, and the router sends a reply once the statement that made it has ended. A new
// road of that kind carries the ledger as the CPU executor does. The one other road needs none: the
// pages of a whole-table read in the stored form (sql/stored/record_pages.h) reach their reader
// while the statement runs and are the reader's from then on (it writes its reply from them), so
// each is credited as it is handed over (handed_over): the read holds one page at a time against
// its account, and reads back whatever table the budget let be written.
//
// Fault injection (tests): refuse_nth(n) makes the account refuse the n-th allocation it is asked
// for while a statement is open within it (an account opened while it is open, as err::within_budget
// does for each statement), once; the armed account takes the slow road of every allocation, an
// unarmed one pays nothing for it.
//
// Threads: each thread has its own account slot; an account is used only by the thread that
// opened it; its ledger is shared with the threads its work was handed to.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace tolvane::rt {

// What operator new throws when an allocation would pass the open account's limit.
class MemoryLimitPassed : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "the statement's memory limit was passed"; }
};

class MemoryAccount {
 public:
  // What the threads an account's work was handed to give back to it (bytes freed less bytes
  // taken there), until the account folds it in.
  struct Ledger {
    std::atomic<std::int64_t> returned{0};
  };

  explicit MemoryAccount(std::uint64_t limit);
  ~MemoryAccount();
  MemoryAccount(const MemoryAccount&) = delete;
  MemoryAccount& operator=(const MemoryAccount&) = delete;

  // False when another account was open on the thread already: that one goes on counting.
  bool owns() const { return owns_; }
  // Bytes taken minus bytes given back since the account opened (negative when it freed more),
  // with what other threads returned to it.
  std::int64_t held() const {
    return held_ - (ledger_ ? ledger_->returned.load(std::memory_order_relaxed) : 0);
  }
  // The most it held at once.
  std::int64_t peak() const { return peak_; }
  std::uint64_t limit() const { return limit_; }

  // The account open on this thread and charging, or null.
  static MemoryAccount* current();

  // The ledger work handed to another thread carries (made on first use).
  std::shared_ptr<Ledger> ledger();

  // Tests: refuse the n-th allocation asked for from now on while a statement is open within this
  // account (n >= 1), once; 0 disarms. refused_nth: whether the armed refusal was made;
  // counted: how many allocations were counted since arming.
  void refuse_nth(std::uint64_t n);
  bool refused_nth() const { return refused_nth_; }
  std::uint64_t counted() const { return counted_; }

  // Called by operator new and delete only.
  void charge(std::uint64_t bytes) {
    held_ += static_cast<std::int64_t>(bytes);
    if (held_ > peak_) peak_ = held_;
  }
  void credit(std::uint64_t bytes) { held_ -= static_cast<std::int64_t>(bytes); }
  // The fast test: whether `bytes` more keep what the process grew by since the account opened
  // within the limit (memory freed that was taken before leaves that much more room, never
  // unbounded room). False for an armed account.
  bool admits(std::uint64_t bytes) const {
    const __int128 room = static_cast<__int128>(gate_) - held_;
    return room >= 0 && static_cast<__int128>(bytes) <= room;
  }
  // The slow test, when admits said no: folds in what the ledger returned, counts for an armed
  // account; whether the allocation is refused.
  bool refuses(std::uint64_t bytes);

 private:
  static constexpr std::int64_t kGateClosed = std::numeric_limits<std::int64_t>::min();

  std::uint64_t limit_;
  std::int64_t gate_;  // the limit admits compares with; kGateClosed while armed
  std::int64_t held_ = 0;
  std::int64_t peak_ = 0;
  std::shared_ptr<Ledger> ledger_;
  MemoryAccount* outer_ = nullptr;  // the open account this one was opened within
  int statements_ = 0;              // accounts open within this one
  std::uint64_t refuse_at_ = 0;
  std::uint64_t counted_ = 0;
  bool refused_nth_ = false;
  bool owns_ = false;
};

// The stretch of another thread that runs and releases work an account handed over: what it takes
// and frees is counted (never refused) and the net is returned to the account's ledger at its end.
class CreditBack {
 public:
  explicit CreditBack(std::shared_ptr<MemoryAccount::Ledger> ledger);
  ~CreditBack();
  CreditBack(const CreditBack&) = delete;
  CreditBack& operator=(const CreditBack&) = delete;

 private:
  std::shared_ptr<MemoryAccount::Ledger> ledger_;
  std::optional<MemoryAccount> counting_;
};

// The bytes a block taken through operator new is charged as (its usable size).
std::size_t charged_size(const void* block) noexcept;
// `bytes` (charged_size of each) of blocks the statement open on this thread has handed to a reader
// outside it, which keeps and releases them: no longer the statement's, so credited now, as a
// release would be. Their release on the reader's thread, outside any account, credits nothing.
void handed_over(std::size_t bytes) noexcept;

class OutsideAccount {
 public:
  OutsideAccount();
  ~OutsideAccount();
  OutsideAccount(const OutsideAccount&) = delete;
  OutsideAccount& operator=(const OutsideAccount&) = delete;

 private:
  int saved_;
};

class WithoutRefusal {
 public:
  WithoutRefusal();
  ~WithoutRefusal();
  WithoutRefusal(const WithoutRefusal&) = delete;
  WithoutRefusal& operator=(const WithoutRefusal&) = delete;
};

class InsideAccount {
 public:
  InsideAccount();
  ~InsideAccount();
  InsideAccount(const InsideAccount&) = delete;
  InsideAccount& operator=(const InsideAccount&) = delete;

 private:
  int saved_;
};

}  // namespace tolvane::rt
