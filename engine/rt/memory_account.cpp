// The process's operator new and delete, which feed the account open on the calling thread.
//
// They allocate with the C library's malloc, as the library's own would; the usable size of a
// block (malloc_usable_size) is what is charged and credited, so a block released by another
// thread than the one that took it, or after its account closed, never unbalances an account.
#include "engine/rt/memory_account.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <algorithm>
#include <exception>
#include <limits>
#include <new>

namespace tolvane::rt {
namespace {

struct AccountSlot {
  MemoryAccount* account = nullptr;
  int outside = 0;    // open OutsideAccount stretches; the account charges only at zero
  int unrefused = 0;  // open WithoutRefusal stretches; the account refuses only at zero
};

constinit thread_local AccountSlot t_slot;

// A refusal is never thrown while an exception unwinds the statement: a destructor on the way
// out that allocates would end the process instead.
[[noreturn]] void refuse() { throw MemoryLimitPassed(); }

// The gate of an unarmed account: its limit, as far as the held count can reach.
std::int64_t open_gate(std::uint64_t limit) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max()));
}

void* take(std::size_t size, std::size_t align) noexcept {
  if (size == 0) size = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  const std::size_t rounded = (size + align - 1) / align * align;
  return std::aligned_alloc(align, rounded);
}

// Takes `size` bytes for operator new: charged to the thread's account, refused past its limit;
// the new-handler is asked as the standard's operator new asks it.
void* allocate(std::size_t size, std::size_t align) {
  AccountSlot& slot = t_slot;
  MemoryAccount* account = slot.outside == 0 ? slot.account : nullptr;
  if (account != nullptr && !account->admits(size) && slot.unrefused == 0 && std::uncaught_exceptions() == 0 &&
      account->refuses(size)) {
    refuse();
  }
  for (;;) {
    if (void* p = take(size, align)) {
      if (account != nullptr) account->charge(malloc_usable_size(p));
      return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_nothrow(std::size_t size, std::size_t align) noexcept {
  try {
    return allocate(size, align);
  } catch (...) {
    return nullptr;
  }
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  AccountSlot& slot = t_slot;
  if (slot.account != nullptr && slot.outside == 0) slot.account->credit(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

MemoryAccount::MemoryAccount(std::uint64_t limit)
    : limit_(limit), gate_(open_gate(limit)) {
  if (t_slot.account != nullptr) {
    outer_ = t_slot.account;
    ++outer_->statements_;
    return;
  }
  t_slot.account = this;
  owns_ = true;
}

MemoryAccount::~MemoryAccount() {
  if (outer_ != nullptr) --outer_->statements_;
  if (owns_) t_slot.account = nullptr;
}

std::shared_ptr<MemoryAccount::Ledger> MemoryAccount::ledger() {
  if (!ledger_) ledger_ = std::make_shared<Ledger>();
  return ledger_;
}

void MemoryAccount::refuse_nth(std::uint64_t n) {
  refuse_at_ = n;
  counted_ = 0;
  refused_nth_ = false;
  gate_ = n == 0 ? open_gate(limit_) : kGateClosed;
}

bool MemoryAccount::refuses(std::uint64_t bytes) {
  if (ledger_) held_ -= ledger_->returned.exchange(0, std::memory_order_relaxed);
  if (refuse_at_ != 0 && statements_ > 0 && ++counted_ == refuse_at_) {
    refuse_at_ = 0;
    gate_ = open_gate(limit_);
    refused_nth_ = true;
    return true;
  }
  const __int128 room = static_cast<__int128>(limit_) - held_;
  return !(room >= 0 && static_cast<__int128>(bytes) <= room);
}

CreditBack::CreditBack(std::shared_ptr<MemoryAccount::Ledger> ledger) : ledger_(std::move(ledger)) {
  ++t_slot.unrefused;
  if (ledger_ && t_slot.account == nullptr) counting_.emplace(std::numeric_limits<std::uint64_t>::max());
}

CreditBack::~CreditBack() {
  if (counting_) {
    const std::int64_t net = counting_->held();
    counting_.reset();
    ledger_->returned.fetch_add(-net, std::memory_order_relaxed);
  }
  --t_slot.unrefused;
}

std::size_t charged_size(const void* block) noexcept { return block == nullptr ? 0 : malloc_usable_size(const_cast<void*>(block)); }

void handed_over(std::size_t bytes) noexcept {
  if (MemoryAccount* account = MemoryAccount::current()) account->credit(bytes);
}

MemoryAccount* MemoryAccount::current() { return t_slot.outside == 0 ? t_slot.account : nullptr; }

OutsideAccount::OutsideAccount() : saved_(t_slot.outside) { ++t_slot.outside; }
OutsideAccount::~OutsideAccount() { t_slot.outside = saved_; }

WithoutRefusal::WithoutRefusal() { ++t_slot.unrefused; }
WithoutRefusal::~WithoutRefusal() { --t_slot.unrefused; }

// Only the stretch the store opened is reopened: a caller that works outside any account (the
// definition cache's fill) stays outside it.
InsideAccount::InsideAccount() : saved_(t_slot.outside) { t_slot.outside = saved_ > 0 ? saved_ - 1 : 0; }
InsideAccount::~InsideAccount() { t_slot.outside = saved_; }

}  // namespace tolvane::rt

// The replaceable allocation functions, every form.
void* operator new(std::size_t size) { return tolvane::rt::allocate(size, 0); }
void* operator new[](std::size_t size) { return tolvane::rt::allocate(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return tolvane::rt::allocate_nothrow(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return tolvane::rt::allocate_nothrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return tolvane::rt::allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return tolvane::rt::allocate(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return tolvane::rt::allocate_nothrow(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return tolvane::rt::allocate_nothrow(size, static_cast<std::size_t>(align));
}

void operator delete(void* p) noexcept { tolvane::rt::release(p); }
void operator delete[](void* p) noexcept { tolvane::rt::release(p); }
void operator delete(void* p, std::size_t) noexcept { tolvane::rt::release(p); }
void operator delete[](void* p, std::size_t) noexcept { tolvane::rt::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tolvane::rt::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tolvane::rt::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { tolvane::rt::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { tolvane::rt::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { tolvane::rt::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { tolvane::rt::release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { tolvane::rt::release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { tolvane::rt::release(p); }
