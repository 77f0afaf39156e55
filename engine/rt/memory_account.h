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
// InsideAccount reopens the charge within such a stretch (the store hands a pair to our visitor).
//
// WithoutRefusal: a stretch whose allocations are charged and credited as ever but never refused:
// the work of a destructor, which may not throw (a value's release keeps a list of the parts it
// has yet to release).
//
// Threads: each thread has its own account slot; an account is used only by the thread that opened it.
#pragma once

#include <cstdint>
#include <new>

namespace tolvane::rt {

// What operator new throws when an allocation would pass the open account's limit.
class MemoryLimitPassed : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "the statement's memory limit was passed"; }
};

class MemoryAccount {
 public:
  explicit MemoryAccount(std::uint64_t limit);
  ~MemoryAccount();
  MemoryAccount(const MemoryAccount&) = delete;
  MemoryAccount& operator=(const MemoryAccount&) = delete;

  // False when another account was open on the thread already: that one goes on counting.
  bool owns() const { return owns_; }
  // Bytes taken minus bytes given back since the account opened (negative when it freed more).
  std::int64_t held() const { return held_; }
  // The most it held at once.
  std::int64_t peak() const { return peak_; }
  std::uint64_t limit() const { return limit_; }

  // The account open on this thread and charging, or null.
  static MemoryAccount* current();

  // Called by operator new and delete only.
  void charge(std::uint64_t bytes) {
    held_ += static_cast<std::int64_t>(bytes);
    if (held_ > peak_) peak_ = held_;
  }
  void credit(std::uint64_t bytes) { held_ -= static_cast<std::int64_t>(bytes); }
  // Whether `bytes` more keep what the process grew by since the account opened within the limit
  // (memory freed that was taken before leaves that much more room, never unbounded room).
  bool admits(std::uint64_t bytes) const {
    const __int128 room = static_cast<__int128>(limit_) - held_;
    return room >= 0 && static_cast<__int128>(bytes) <= room;
  }

 private:
  std::uint64_t limit_;
  std::int64_t held_ = 0;
  std::int64_t peak_ = 0;
  bool owns_ = false;
};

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
