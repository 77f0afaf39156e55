// Box<T>: a value-semantic owner of one T on the heap, never null (until it is moved from).
//
// Recursive records (a Value holding an Array of Values, an expression holding its operands) keep
// their recursive members in a Box so that copying deep-copies, comparing compares the contents and
// the enclosing type stays a plain value. T may be incomplete where Box<T> is declared; it must be
// complete where a Box<T> is constructed, copied or destroyed.
#pragma once

#include <compare>
#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace tolvane {

template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  // Implicit from a T, and only from exactly a T: a converting constructor that accepted anything
  // convertible to T would make the constructibility checks of the variants that hold boxes of
  // themselves (a Value holding a Box<Expression> holding Values) recurse without end.
  template <class U>
    requires std::same_as<std::remove_cvref_t<U>, T>
  Box(U&& v) : p_(std::make_unique<T>(std::forward<U>(v))) {}  // NOLINT: implicit by design
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  // Moving hands the allocation over: the moved-from Box is empty and may only be destroyed or
  // assigned to (moves must stay noexcept and allocation-free for the containers that hold boxes).
  Box(Box&& o) noexcept : p_(std::move(o.p_)) {}
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Box& operator=(Box&& o) noexcept {
    p_.swap(o.p_);
    return *this;
  }
  ~Box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T& get() { return *p_; }
  const T& get() const { return *p_; }

  // Hands out the owned pointer (used by iterative destruction of deep values); leaves the Box empty,
  // which only a destructor may then see.
  std::unique_ptr<T> release_unique() { return std::move(p_); }
  bool empty() const { return p_ == nullptr; }

  friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }
  friend auto operator<=>(const Box& a, const Box& b) { return *a.p_ <=> *b.p_; }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace tolvane
