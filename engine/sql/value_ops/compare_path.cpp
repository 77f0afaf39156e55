#include "engine/sql/value_ops/compare_path.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utrans.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/object.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::sql {
namespace {

using Path = std::span<const Part>;

// ---- texts ----

// The code points of a text; a malformed byte counts as U+FFFD.
std::vector<UChar32> code_points(std::string_view s) {
  std::vector<UChar32> out;
  out.reserve(s.size());
  const auto n = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c = 0;
    U8_NEXT(s.data(), i, n, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

bool is_ascii_digit(UChar32 c) { return c >= '0' && c <= '9'; }

bool is_letter_or_digit(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_combining_accent(UChar32 c) { return c >= 0x300 && c <= 0x36F; }

UChar32 ascii_lower(UChar32 c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Appends the ASCII letters and digits of a UTF-16 text to `out`, lower-cased and without
// combining marks; false when anything else is left.
bool append_ascii(const UChar* text, std::int32_t len, std::vector<UChar32>& out) {
  for (std::int32_t i = 0; i < len;) {
    UChar32 d = 0;
    U16_NEXT(text, i, len, d);
    if (u_getCombiningClass(d) != 0 || is_combining_accent(d)) continue;
    if (d >= 0x80) return false;
    out.push_back(ascii_lower(d));
  }
  return true;
}

// This thread's transliterator from any script to ASCII; null when it cannot be opened.
const UTransliterator* to_ascii() {
  struct Holder {
    UTransliterator* t = nullptr;
    Holder() {
      static constexpr UChar kId[] = u"Any-Latin; Latin-ASCII";
      UErrorCode status = U_ZERO_ERROR;
      t = utrans_openU(kId, -1, UTRANS_FORWARD, nullptr, 0, nullptr, &status);
      if (U_FAILURE(status)) t = nullptr;
    }
    ~Holder() {
      if (t != nullptr) utrans_close(t);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
  };
  thread_local Holder holder;
  return holder.t;
}

// The ASCII transliteration of one non-ASCII letter or digit, lower-cased, or empty when it has
// none; the compatibility decomposition serves when no transliterator is at hand.
std::vector<UChar32> transliterate(UChar32 c) {
  std::vector<UChar32> out;
  UErrorCode status = U_ZERO_ERROR;
  if (const UTransliterator* t = to_ascii()) {
    UChar buffer[64];
    std::int32_t len = 0;
    U16_APPEND_UNSAFE(buffer, len, c);
    std::int32_t limit = len;
    utrans_transUChars(t, buffer, &len, 64, 0, &limit, &status);
    if (U_SUCCESS(status) && len > 0 && len <= 64 && append_ascii(buffer, len, out) && !out.empty()) return out;
    out.clear();
    status = U_ZERO_ERROR;
  }
  const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status) || nfkd == nullptr) return {};
  UChar buffer[32];
  const std::int32_t len = unorm2_getDecomposition(nfkd, c, buffer, 32, &status);
  if (U_FAILURE(status) || len <= 0 || !append_ascii(buffer, len, out)) return {};
  return out;
}

// Transliterations are looked up per character, many times in one sort: keep them per thread.
const std::vector<UChar32>& ascii_form(UChar32 c) {
  static constexpr std::size_t kCacheLimit = 1 << 16;
  thread_local std::unordered_map<UChar32, std::vector<UChar32>> cache;
  if (auto it = cache.find(c); it != cache.end()) return it->second;
  if (cache.size() >= kCacheLimit) cache.clear();
  return cache.emplace(c, transliterate(c)).first->second;
}

std::vector<UChar32> folded(std::string_view s) {
  std::vector<UChar32> out;
  out.reserve(s.size());
  for (const UChar32 c : code_points(s)) {
    if (c < 0x80) {
      out.push_back(ascii_lower(c));
    } else if (is_combining_accent(c)) {
      continue;
    } else if (is_letter_or_digit(c)) {
      const auto& ascii = ascii_form(c);
      if (ascii.empty()) {
        out.push_back(c);
      } else {
        out.insert(out.end(), ascii.begin(), ascii.end());
      }
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Two differing characters under the lexical rule: no letter or digit first, then code point.
std::strong_ordering class_cmp(UChar32 a, UChar32 b) {
  const bool ka = is_letter_or_digit(a);
  const bool kb = is_letter_or_digit(b);
  if (ka != kb) return ka ? std::strong_ordering::greater : std::strong_ordering::less;
  return a <=> b;
}

std::strong_ordering bytes_cmp(std::string_view a, std::string_view b) {
  const int r = a.compare(b);  // char_traits<char> compares as unsigned char
  return r < 0 ? std::strong_ordering::less : r > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// The natural walk over two character sequences; `differ` orders two characters that are not
// both digits.
template <class Differ>
std::strong_ordering natural_walk(const std::vector<UChar32>& a, const std::vector<UChar32>& b, Differ differ) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_ascii_digit(a[i]) && is_ascii_digit(b[j])) {
      std::size_t ei = i;
      std::size_t ej = j;
      while (ei < a.size() && is_ascii_digit(a[ei])) ++ei;
      while (ej < b.size() && is_ascii_digit(b[ej])) ++ej;
      if (ei - i != ej - j) return ei - i < ej - j ? std::strong_ordering::less : std::strong_ordering::greater;
      // Runs of the same length compare by value digit by digit, with no overflow on long runs.
      for (std::size_t k = 0; k < ei - i; ++k) {
        if (a[i + k] != b[j + k]) return a[i + k] <=> b[j + k];
      }
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return differ(a[i], b[j]);
    ++i;
    ++j;
  }
  if (i < a.size()) return std::strong_ordering::greater;
  if (j < b.size()) return std::strong_ordering::less;
  return std::strong_ordering::equal;
}

std::partial_ordering final_cmp(const Value& a, const Value& b, bool collate, bool numeric) {
  const auto* sa = std::get_if<Strand>(&a.variant());
  const auto* sb = std::get_if<Strand>(&b.variant());
  if (sa != nullptr && sb != nullptr) {
    if (collate && numeric) return text_natural_lexical_cmp(sa->value, sb->value);
    if (collate) return text_lexical_cmp(sa->value, sb->value);
    if (numeric) return text_natural_cmp(sa->value, sb->value);
  }
  return value_partial_cmp(a, b);
}

// An element-wise comparison in progress: the two arrays, the path each pair is compared with
// and the next position.
struct Frame {
  const std::vector<Value>* xs;
  const std::vector<Value>* ys;
  Path path;
  std::size_t next = 0;
};

bool decided(std::partial_ordering r) {
  return r == std::partial_ordering::less || r == std::partial_ordering::greater;
}

// Presence of an element on both sides: both go on, or the side that has one is greater.
struct Pick {
  const Value* x = nullptr;
  const Value* y = nullptr;
};

}  // namespace

std::strong_ordering text_lexical_cmp(std::string_view a, std::string_view b) {
  const auto fa = folded(a);
  const auto fb = folded(b);
  const std::size_t n = std::min(fa.size(), fb.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (fa[i] != fb[i]) return class_cmp(fa[i], fb[i]);
  }
  if (fa.size() != fb.size()) return fa.size() <=> fb.size();
  return bytes_cmp(a, b);
}

std::strong_ordering text_natural_cmp(std::string_view a, std::string_view b) {
  return natural_walk(code_points(a), code_points(b), [](UChar32 x, UChar32 y) { return x <=> y; });
}

std::strong_ordering text_natural_lexical_cmp(std::string_view a, std::string_view b) {
  const auto r = natural_walk(folded(a), folded(b), class_cmp);
  if (r != 0) return r;
  return bytes_cmp(a, b);
}

std::partial_ordering value_compare_at_path(const Value& a, const Value& b, Path path, bool collate, bool numeric) {
  std::vector<Frame> stack;
  const Value* x = &a;
  const Value* y = &b;
  Path p = path;
  std::partial_ordering result = std::partial_ordering::equivalent;
  enum class Mode { Descend, Next, Ascend } mode = Mode::Descend;
  for (;;) {
    if (mode == Mode::Descend) {
      const auto* ox = std::get_if<Object>(&x->variant());
      const auto* oy = std::get_if<Object>(&y->variant());
      const auto* ax = std::get_if<Array>(&x->variant());
      const auto* ay = std::get_if<Array>(&y->variant());
      if (p.empty() || !((ox && oy) || (ax && ay))) {
        result = final_cmp(*x, *y, collate, numeric);
        mode = Mode::Ascend;
      } else if (ox != nullptr) {
        const auto* f = std::get_if<Part::Field>(&p.front());
        if (f == nullptr) {
          result = std::partial_ordering::unordered;
          mode = Mode::Ascend;
        } else {
          const auto ix = ox->entries.find(f->name.value);
          const auto iy = oy->entries.find(f->name.value);
          const bool hx = ix != ox->entries.end();
          const bool hy = iy != oy->entries.end();
          if (hx && hy) {
            x = &ix->second;
            y = &iy->second;
            p = p.subspan(1);
          } else {
            result = hx ? std::partial_ordering::greater
                        : hy ? std::partial_ordering::less : std::partial_ordering::equivalent;
            mode = Mode::Ascend;
          }
        }
      } else {
        const auto& xs = ax->values;
        const auto& ys = ay->values;
        const Part& step = p.front();
        std::optional<Pick> pick;
        if (std::holds_alternative<Part::All>(step)) {
          stack.push_back(Frame{&xs, &ys, p.subspan(1)});
          mode = Mode::Next;
        } else if (std::holds_alternative<Part::First>(step)) {
          pick = Pick{xs.empty() ? nullptr : &xs.front(), ys.empty() ? nullptr : &ys.front()};
        } else if (std::holds_alternative<Part::Last>(step)) {
          pick = Pick{xs.empty() ? nullptr : &xs.back(), ys.empty() ? nullptr : &ys.back()};
        } else if (const auto* ix = std::get_if<Part::Index>(&step)) {
          const std::uint64_t at = number_as_usize(ix->value);
          pick = Pick{at < xs.size() ? &xs[static_cast<std::size_t>(at)] : nullptr,
                      at < ys.size() ? &ys[static_cast<std::size_t>(at)] : nullptr};
        } else {
          // Any other step applies to each pair of elements, the step itself included.
          stack.push_back(Frame{&xs, &ys, p});
          mode = Mode::Next;
        }
        if (pick) {
          if (pick->x != nullptr && pick->y != nullptr) {
            x = pick->x;
            y = pick->y;
            p = p.subspan(1);
          } else {
            result = pick->x != nullptr   ? std::partial_ordering::greater
                     : pick->y != nullptr ? std::partial_ordering::less
                                          : std::partial_ordering::equivalent;
            mode = Mode::Ascend;
          }
        }
      }
      continue;
    }
    if (mode == Mode::Next) {
      Frame& f = stack.back();
      if (f.next < f.xs->size() && f.next < f.ys->size()) {
        x = &(*f.xs)[f.next];
        y = &(*f.ys)[f.next];
        p = f.path;
        ++f.next;
        mode = Mode::Descend;
      } else {
        result = f.xs->size() <=> f.ys->size();
        stack.pop_back();
        mode = Mode::Ascend;
      }
      continue;
    }
    // Ascend: `result` answers the innermost open comparison.
    if (stack.empty()) return result;
    if (decided(result)) {
      stack.pop_back();
    } else {
      mode = Mode::Next;
    }
  }
}

namespace {

// Past this many steps into a value the rest is kept whole: as exact, and the recursion stays
// shallow whatever the nesting.
constexpr int kKeyDepth = 32;

Value compare_key(const Value& v, Path p, int depth) {
  if (p.empty() || depth >= kKeyDepth) return v;
  if (const auto* o = std::get_if<Object>(&v.variant())) {
    Object out;
    if (const auto* f = std::get_if<Part::Field>(&p.front())) {
      const auto at = o->entries.find(f->name.value);
      if (at != o->entries.end()) out.entries.try_emplace(at->first, compare_key(at->second, p.subspan(1), depth + 1));
    }
    return Value(std::move(out));
  }
  const auto* a = std::get_if<Array>(&v.variant());
  if (a == nullptr) return v;
  const std::vector<Value>& xs = a->values;
  const Part& step = p.front();
  Array out;
  // The one element picked, at `at`, with NONE before it: which elements exist is all the walk
  // asks of the others.
  const auto picked = [&](std::size_t at) {
    if (at >= xs.size()) return;
    out.values.resize(at);
    out.values.push_back(compare_key(xs[at], p.subspan(1), depth + 1));
  };
  if (std::holds_alternative<Part::First>(step)) {
    picked(0);
  } else if (std::holds_alternative<Part::Last>(step)) {
    if (!xs.empty()) out.values.push_back(compare_key(xs.back(), p.subspan(1), depth + 1));
  } else if (const auto* ix = std::get_if<Part::Index>(&step)) {
    const std::uint64_t at = number_as_usize(ix->value);
    if (at < xs.size()) picked(static_cast<std::size_t>(at));
  } else {
    // All reads each element with the rest of the path; any other step with the step itself.
    const Path rest = std::holds_alternative<Part::All>(step) ? p.subspan(1) : p;
    out.values.reserve(xs.size());
    for (const Value& x : xs) out.values.push_back(compare_key(x, rest, depth + 1));
  }
  return Value(std::move(out));
}

}  // namespace

Value value_compare_key_at_path(const Value& v, std::span<const Part> path) { return compare_key(v, path, 0); }

}  // namespace tolvane::sql
