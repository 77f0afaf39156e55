// The walk behind structural equality and ordering (compare.cpp). Private to value_ops.
//
// One comparison is a list of pending steps, taken from the back. A step either compares one pair
// of "layer" objects (a Value, Kind, Geometry, Block or Idiom: the types through which the syntax
// tree nests) or carries a result already decided. Comparing a layer walks its fields by the field
// tables; a leaf (number, text, flag, length...) is compared on the spot, a nested layer becomes a
// new step. The steps of one layer go onto the list in field order, so the first difference in
// field order still decides, exactly as a recursive lexicographic comparison would; the depth of
// C++ recursion is bounded by the records between two layers, whatever the depth of the data.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/sql/describe/model.h"
#include "engine/sql/describe/traits.h"

namespace tolvane::sql::value_ops {

// kSame: equality of the stored form, where numbers meet only within their kind and by their
// exact representation (a float by its bits, a decimal by its digits and scale).
enum class Mode : std::uint8_t { kEq, kCmp, kSame };

using PO = std::partial_ordering;

template <class T>
inline constexpr bool kIsLayer = std::is_same_v<T, Value> || std::is_same_v<T, Kind> ||
                                 std::is_same_v<T, Geometry> || std::is_same_v<T, Block> ||
                                 std::is_same_v<T, Idiom>;

template <class A, class B>
PO to_po(A a, B b) {
  return a <=> b;
}

inline PO eq_po(bool equal) { return equal ? PO::equivalent : PO::unordered; }

template <Mode M>
class Walker {
 public:
  using LayerFn = void (*)(Walker&, const void*, const void*);
  struct Step {
    const void* a;
    const void* b;
    LayerFn layer;  // null: `decided` is the result
    PO decided;
  };

  // Compares one pair of any walkable type.
  template <class T>
  PO compare(const T& a, const T& b) {
    reset();
    walk(a, b);
    if (done_) return result_;
    flush();
    return run();
  }

  // Compares a pair of a type that nests no layer (a number, a text...) without pending lists.
  template <class T>
  PO compare_flat(const T& a, const T& b) {
    reset();
    walk_inner(a, b);
    return done_ ? result_ : PO::equivalent;
  }

  // ---- used by the type rules ----

  bool stopped() const { return stopped_; }

  // Records a leaf result: an equal one changes nothing, any other ends this layer's walk. When no
  // step of this layer comes before it, it is the next thing compared and so the answer (for
  // equality any difference is the answer).
  void leaf(PO r) {
    if (stopped_ || r == 0) return;
    stopped_ = true;
    if (M != Mode::kCmp || layer_.empty()) {
      done_ = true;
      result_ = r;
      return;
    }
    layer_.push_back({nullptr, nullptr, nullptr, r});
  }

  template <class T>
  void walk(const T& a, const T& b) {
    if (stopped_) return;
    if constexpr (kIsLayer<T>) {
      layer_.push_back({&a, &b, &layer_fn<T>, PO::equivalent});
    } else {
      walk_inner(a, b);
    }
  }

  // Walks the fields of a described record in declaration order.
  template <class T>
  void walk_fields(const T& a, const T& b) {
    boost::mp11::mp_for_each<describe::Members<T>>([&](auto d) { walk(a.*d.pointer, b.*d.pointer); });
  }

  // Lists: lengths first for equality (cheap), elements then lengths for ordering.
  template <class C>
  void walk_list(const C& a, const C& b) {
    if constexpr (M != Mode::kCmp) {
      if (a.size() != b.size()) return leaf(PO::unordered);
    }
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end() && !stopped_; ++ia, ++ib) walk(*ia, *ib);
    leaf(to_po(a.size(), b.size()));
  }

  template <class T>
  void walk_inner(const T& a, const T& b);

 private:
  std::vector<Step> stack_;
  std::vector<Step> layer_;
  bool stopped_ = false;  // this layer's walk met a difference
  bool done_ = false;     // the comparison is decided: result_
  PO result_ = PO::equivalent;

  void reset() {
    stack_.clear();
    layer_.clear();
    stopped_ = false;
    done_ = false;
    result_ = PO::equivalent;
  }

  template <class T>
  static void layer_fn(Walker& w, const void* a, const void* b) {
    w.walk_inner(*static_cast<const T*>(a), *static_cast<const T*>(b));
  }

  // Moves the steps of the layer just walked onto the pending list, first field on top.
  void flush() {
    for (auto it = layer_.rbegin(); it != layer_.rend(); ++it) stack_.push_back(*it);
    layer_.clear();
    stopped_ = false;
  }

  PO run() {
    while (!stack_.empty()) {
      const Step s = stack_.back();
      stack_.pop_back();
      if (s.layer == nullptr) return s.decided;
      s.layer(*this, s.a, s.b);
      if (done_) return result_;
      flush();
    }
    return PO::equivalent;
  }
};

}  // namespace tolvane::sql::value_ops
