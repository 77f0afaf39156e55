// EngineError: the one error type of the engine. Every fallible engine operation ends with its
// value or one EngineError (see result.h); four variants (Ignore, Break, Continue, RetryWithId)
// are control signals that travel the same path and are consumed inside the engine.
//
// The error is a closed tagged union of 158 payload structs, one per variant, in a fixed order
// (engine_error_variants.def): index() is the variant's number, to_string() its message text,
// debug() its diagnostic form, is<P>() and get_if<P>() reach the payload. Raise one with its
// payload:
//     return fail(err::TbNotFound{"person"});
//
// An error owns its payload outright and is a plain value: copy, move, compare. Thread-compatible.
//
// The error depends on nothing above the base layer. A payload part of a higher type is a Held
// (held.h), made from the value itself where the owning layer's HeldText is included:
//   Value, Thing, Idiom    engine/sql/value/error_payloads.h
//   VectorHandle, Distance engine/idx/trees/vector.h
//   KeyCategory            engine/key/category.h
// Vectors, distances and key categories are held like the values rather than moved down: they
// are the index's and the keys' own types (the trees store the vectors, every key type names its
// category), and one way of carrying higher types is simpler to follow than several. The parse
// error's rendered form is the error's own business and lives here (rendered_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/err/held.h"
#include "engine/err/inner.h"
#include "engine/err/rendered_error.h"

namespace tolvane {

namespace err {

#define ERR_UNIT(N) \
  struct N {        \
    friend bool operator==(const N&, const N&) = default; \
  };
#define ERR_TUP1(N, T0, m0) \
  struct N {                \
    T0 m0{};                \
    friend bool operator==(const N&, const N&) = default; \
  };
#define ERR_TUP2(N, T0, m0, T1, m1) \
  struct N {                        \
    T0 m0{};                        \
    T1 m1{};                        \
    friend bool operator==(const N&, const N&) = default; \
  };
#define ERR_REC1 ERR_TUP1
#define ERR_REC2 ERR_TUP2
#define ERR_REC3(N, T0, f0, T1, f1, T2, f2) \
  struct N {                                \
    T0 f0{};                                \
    T1 f1{};                                \
    T2 f2{};                                \
    friend bool operator==(const N&, const N&) = default; \
  };
#define ERR_REC4(N, T0, f0, T1, f1, T2, f2, T3, f3) \
  struct N {                                        \
    T0 f0{};                                        \
    T1 f1{};                                        \
    T2 f2{};                                        \
    T3 f3{};                                        \
    friend bool operator==(const N&, const N&) = default; \
  };
#define ERR_HAND_REC3(...)
#include "engine/err/engine_error_variants.def"

// The two vectors are shared, never copied; equal errors hold equal vectors, and the distance is
// compared bit for bit so that an error holding NaN equals its own copy.
struct InvalidVectorDistance {
  Held left;  // idx::VectorHandle
  Held right;
  double dist = 0;
  friend bool operator==(const InvalidVectorDistance& a, const InvalidVectorDistance& b);
};

}  // namespace err

// The variants by name; the enumerator's value is the variant's number.
enum class EngineErrorKind : std::uint8_t {
#define ERR_CASE(N) N,
#include "engine/err/engine_error_each.def"
#undef ERR_CASE
};

namespace detail {

// The variant number of each payload type.
template <class P>
inline constexpr std::size_t kPayloadIndex = static_cast<std::size_t>(-1);
#define ERR_CASE(N) \
  template <>       \
  inline constexpr std::size_t kPayloadIndex<err::N> = static_cast<std::size_t>(EngineErrorKind::N);
#include "engine/err/engine_error_each.def"
#undef ERR_CASE
static_assert(kPayloadIndex<err::Ignore> == 0 && kPayloadIndex<err::ChangeSetTooLarge> == 157);

template <class P>
concept EnginePayload = kPayloadIndex<P> != static_cast<std::size_t>(-1);

// Payloads without parts are not allocated; their accessor hands out this one instance.
template <class P>
inline P kUnitPayload{};

}  // namespace detail

// The payload is held behind an owned pointer with its variant number beside it (a tagged union
// without the compile cost of a 158-way std::variant); the operations on it are dispatched by
// number in engine_error.cpp. Payloads without parts are not allocated.
class EngineError {
 public:
  static constexpr std::size_t kVariantCount = 158;

  // From any payload: EngineError(err::Tx{"..."}). Implicit so that fail() and returns read short.
  template <class P>
    requires detail::EnginePayload<std::remove_cvref_t<P>>
  EngineError(P&& payload)  // NOLINT: implicit by design
      : index_(static_cast<std::uint8_t>(detail::kPayloadIndex<std::remove_cvref_t<P>>)) {
    using Q = std::remove_cvref_t<P>;
    if constexpr (!std::is_empty_v<Q>) payload_ = new Q(std::forward<P>(payload));
  }

  EngineError(const EngineError& other);
  // A moved-from error holds Ignore.
  EngineError(EngineError&& other) noexcept : index_(other.index_), payload_(other.payload_) {
    other.index_ = 0;
    other.payload_ = nullptr;
  }
  EngineError& operator=(const EngineError& other);
  EngineError& operator=(EngineError&& other) noexcept;
  ~EngineError();

  // The variant's number, 0 to 157.
  std::size_t index() const noexcept { return index_; }
  EngineErrorKind kind() const noexcept { return static_cast<EngineErrorKind>(index_); }
  // The variant's name ("TbNotFound").
  std::string_view name() const noexcept;
  // The name of the variant with number `index` (empty past the last one).
  static std::string_view variant_name(std::size_t index) noexcept;
  // The message text: the variant's fixed sentence with its payload filled in.
  std::string to_string() const;
  // Diagnostic form: TxFinished, Tx("..."), TbNotFound { value: "person" }.
  std::string debug() const;

  template <detail::EnginePayload P>
  bool is() const noexcept {
    return index_ == detail::kPayloadIndex<P>;
  }
  template <detail::EnginePayload P>
  const P* get_if() const noexcept {
    if (!is<P>()) return nullptr;
    if constexpr (std::is_empty_v<P>) return &detail::kUnitPayload<P>;
    else return static_cast<const P*>(payload_);
  }
  template <detail::EnginePayload P>
  P* get_if() noexcept {
    if (!is<P>()) return nullptr;
    if constexpr (std::is_empty_v<P>) return &detail::kUnitPayload<P>;
    else return static_cast<P*>(payload_);
  }

  friend bool operator==(const EngineError& a, const EngineError& b);

 private:
  std::uint8_t index_;
  void* payload_ = nullptr;  // owned; null for payloads without parts
};

// Lets test frameworks print an error by its debug form.
void PrintTo(const EngineError& error, std::ostream* out);

}  // namespace tolvane
