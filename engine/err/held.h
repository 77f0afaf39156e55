// Held: one value of a type from a layer above the error (a Value, a record id, a vector, a key
// category), carried inside an error payload without the error knowing the type.
//
// The layer that owns T says how a held T is shown by specialising HeldText<T> beside T:
//     template <> struct err::HeldText<Vector> {
//       static std::string display(const Vector&);
//       static std::string debug(const Vector&);
//       static bool equal(const Vector&, const Vector&);  // optional; T's own == otherwise
//     };
// A Held is then made implicitly from a T wherever that specialisation is visible, and read back
// with get<T>(). Making one builds the table of T's operations (copy, destroy, compare, display,
// debug) in the maker's code; the error's own code only calls through it, so the error library
// needs no header and no symbol of the layers above.
//
// A plain value: copies deep-copy, equality compares the held values (values of two different
// types are unequal). A default-made or moved-from Held is empty: it shows nothing and equals only
// another empty one. Thread-compatible.
#pragma once

#include <cassert>
#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

namespace tolvane::err {

// How a held T is shown (and, optionally, compared); specialised beside T, never defined here.
template <class T>
struct HeldText;

// What a Held can do with what it holds; one constant table per held type.
struct HeldOps {
  void* (*copy)(const void*);
  void (*destroy)(void*) noexcept;
  bool (*equal)(const void*, const void*);
  std::string (*display)(const void*);
  std::string (*debug)(const void*);
};

template <class T>
concept Holdable = std::copy_constructible<T> && requires(const T& t) {
  { HeldText<T>::display(t) } -> std::convertible_to<std::string>;
  { HeldText<T>::debug(t) } -> std::convertible_to<std::string>;
};

namespace detail {

template <class T>
const T& held_as(const void* p) {
  return *static_cast<const T*>(p);
}

template <class T>
void* held_copy(const void* p) {
  return new T(held_as<T>(p));
}

template <class T>
void held_destroy(void* p) noexcept {
  delete static_cast<T*>(p);
}

template <class T>
bool held_equal(const void* a, const void* b) {
  if constexpr (requires { HeldText<T>::equal(held_as<T>(a), held_as<T>(b)); }) {
    return HeldText<T>::equal(held_as<T>(a), held_as<T>(b));
  } else {
    return held_as<T>(a) == held_as<T>(b);
  }
}

template <class T>
std::string held_display(const void* p) {
  return HeldText<T>::display(held_as<T>(p));
}

template <class T>
std::string held_debug(const void* p) {
  return HeldText<T>::debug(held_as<T>(p));
}

// One table per type; its address also tells which type a Held holds.
template <class T>
inline constexpr HeldOps kHeldOps{&held_copy<T>, &held_destroy<T>, &held_equal<T>, &held_display<T>,
                                  &held_debug<T>};

}  // namespace detail

class Held {
 public:
  Held() noexcept = default;

  // From any value whose type has its HeldText. Implicit so that payloads are made from the value
  // itself: err::CoerceTo{value, "string"}.
  template <class U, class T = std::remove_cvref_t<U>>
    requires(!std::same_as<T, Held> && Holdable<T>)
  Held(U&& value)  // NOLINT: implicit by design
      : ops_(&detail::kHeldOps<T>), p_(new T(std::forward<U>(value))) {}

  Held(const Held& other);
  Held(Held&& other) noexcept : ops_(other.ops_), p_(other.p_) {
    other.ops_ = nullptr;
    other.p_ = nullptr;
  }
  Held& operator=(const Held& other);
  Held& operator=(Held&& other) noexcept;
  ~Held();

  bool empty() const noexcept { return p_ == nullptr; }

  // The held value; T must be the type it was made from.
  template <Holdable T>
  const T& get() const {
    assert(ops_ == &detail::kHeldOps<T> && "a held value read as another type");
    return detail::held_as<T>(p_);
  }

  std::string display() const;
  std::string debug() const;

  friend bool operator==(const Held& a, const Held& b);

 private:
  const HeldOps* ops_ = nullptr;
  void* p_ = nullptr;  // owned; null when empty
};

}  // namespace tolvane::err
