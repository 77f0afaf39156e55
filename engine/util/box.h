// Box<T>: a value-semantic owner of one T on the heap, never null.
//
// Recursive records (a Value holding an Array of Values, an expression holding its operands) keep
// their recursive members in a Box so that copying deep-copies, comparing compares the contents and
// the enclosing type stays a plain value. T may be incomplete where Box<T> is declared; it must be
// complete where a Box<T> is constructed, copied or destroyed.
#pragma once

#include <compare>
#include <memory>
#include <utility>

namespace tolvane {

template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(const T& v) : p_(std::make_unique<T>(v)) {}              // NOLINT: implicit by design
  Box(T&& v) : p_(std::make_unique<T>(std::move(v))) {}         // NOLINT: implicit by design
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  // A moved-from Box keeps a default value so that it is never null.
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
