// VectorElements: the elements of a vector, contiguous, the first 32 bytes' worth held in place
// (4 F64, 8 F32, 16 I16 elements) and only a longer vector's in an allocation of their own. A
// vector index's vectors are mostly short, and every comparison and distance of a tree's objects
// reads them: in place they come with the vector, one block fewer per object to reach.
//
// The operations a vector needs of a std::vector, with their meaning (equal sizes and equal
// elements compare equal; -0.0 equals 0.0, NaN equals nothing). A growth refused its allocation
// leaves the elements as they were. A plain value; thread-compatible.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvane::idx {

template <class T>
class VectorElements {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  static constexpr std::size_t kInPlace = 32 / sizeof(T);

  VectorElements() noexcept {}
  VectorElements(const std::vector<T>& from) { assign(from.data(), from.size()); }  // NOLINT: a std::vector converts
  VectorElements(std::initializer_list<T> from) { assign(from.begin(), from.size()); }
  VectorElements(const VectorElements& other) { assign(other.data(), other.size_); }
  VectorElements(VectorElements&& other) noexcept { take(other); }
  VectorElements& operator=(const VectorElements& other) {
    if (this != &other) {
      VectorElements copy(other);
      release();
      take(copy);
    }
    return *this;
  }
  VectorElements& operator=(VectorElements&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~VectorElements() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  // The bytes of the elements' own allocation (0 while they are held in place).
  std::size_t allocated_bytes() const { return on_heap() ? capacity_ * sizeof(T) : 0; }
  T* data() { return on_heap() ? heap_ : in_place_; }
  const T* data() const { return on_heap() ? heap_ : in_place_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

  void reserve(std::size_t n) {
    if (n > capacity_) grow(n);
  }
  void push_back(T x) {
    if (size_ == capacity_) grow(std::max(2 * capacity_, kInPlace * 2));
    data()[size_++] = x;
  }

  friend bool operator==(const VectorElements& a, const VectorElements& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::size_t size_ = 0;
  std::size_t capacity_ = kInPlace;
  union {
    T in_place_[kInPlace];
    T* heap_;
  };

  bool on_heap() const { return capacity_ > kInPlace; }

  void assign(const T* from, std::size_t n) {
    reserve(n);
    std::copy(from, from + n, data());
    size_ = n;
  }
  // Allocated first: a refusal leaves the elements where they were.
  void grow(std::size_t n) {
    T* fresh = std::allocator<T>().allocate(n);
    std::copy(begin(), end(), fresh);
    release();
    heap_ = fresh;
    capacity_ = n;
  }
  void release() noexcept {
    if (on_heap()) std::allocator<T>().deallocate(heap_, capacity_);
    capacity_ = kInPlace;
  }
  // Takes `other`'s elements, leaving it empty; this one holds none.
  void take(VectorElements& other) noexcept {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.on_heap()) {
      heap_ = other.heap_;
    } else {
      std::copy(other.in_place_, other.in_place_ + other.size_, in_place_);
    }
    other.size_ = 0;
    other.capacity_ = kInPlace;
  }
};

}  // namespace tolvane::idx
