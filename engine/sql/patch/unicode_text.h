// The texts a text patch works on: Unicode characters, one char32_t each. A byte that is not part
// of valid UTF-8 is kept as a character of its own and written back as the byte itself, so that
// decoding and encoding give back any text, and offsets count characters.
//
// Internal to the text patch (text_patch.h). Pure functions; thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::sql::text_patch_detail {

using Text = std::u32string;
using Index = std::int64_t;  // signed: hunk starts may be moved before the text's start

Text decode(std::string_view s);
void encode_to(char32_t cp, std::string& out);
std::string encode(const Text& t);

inline Index len(const Text& t) { return static_cast<Index>(t.size()); }

// The characters [from, to), both clamped to the text.
inline Text sub(const Text& t, Index from, Index to) {
  from = std::clamp<Index>(from, 0, len(t));
  to = std::clamp<Index>(to, from, len(t));
  return t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}
inline Text sub(const Text& t, Index from) { return sub(t, from, len(t)); }

// The first match at or after `from`, -1 when there is none.
inline Index find(const Text& t, const Text& pattern, Index from = 0) {
  if (from > len(t)) return -1;
  const auto at = t.find(pattern, static_cast<std::size_t>(std::max<Index>(from, 0)));
  return at == Text::npos ? -1 : static_cast<Index>(at);
}
// The last match that starts at or before `from`.
inline Index rfind(const Text& t, const Text& pattern, Index from) {
  if (from < 0) return -1;
  const auto at = t.rfind(pattern, static_cast<std::size_t>(from));
  return at == Text::npos ? -1 : static_cast<Index>(at);
}

inline bool ends_with(const Text& t, const Text& s) {
  return t.size() >= s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
}
inline bool starts_with(const Text& t, const Text& s) { return t.compare(0, s.size(), s) == 0; }

// How many characters both texts start with.
inline Index common_prefix(const Text& a, const Text& b) {
  const Index n = std::min(len(a), len(b));
  Index i = 0;
  while (i < n && a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(i)]) ++i;
  return i;
}

// How many characters both texts end with.
inline Index common_suffix(const Text& a, const Text& b) {
  const Index n = std::min(len(a), len(b));
  Index i = 0;
  while (i < n && a[a.size() - 1 - static_cast<std::size_t>(i)] == b[b.size() - 1 - static_cast<std::size_t>(i)]) ++i;
  return i;
}

// How many characters at the end of `a` equal the start of `b` (at most the shorter length): the
// prefix function of b followed by a, with the seam never matched, in linear time. Any texts
// that index by character (Text, or the bytes of an ASCII text).
template <class T>
Index longest_overlap(const T& a, const T& b) {
  const std::size_t la = a.size();
  const std::size_t lb = b.size();
  if (la == 0 || lb == 0) return 0;
  // Only the last min(la, lb) characters of a can take part.
  const std::size_t from = la > lb ? la - lb : 0;
  const std::size_t n = lb + 1 + (la - from);
  const auto at = [&](std::size_t i, bool& seam) {
    seam = i == lb;
    return i < lb ? b[i] : (i == lb ? b[0] : a[from + i - lb - 1]);
  };
  std::vector<std::uint32_t> pi(n, 0);
  for (std::size_t i = 1; i < n; ++i) {
    std::size_t k = pi[i - 1];
    bool seam_i = false;
    const auto ci = at(i, seam_i);
    for (;;) {
      bool seam_k = false;
      const auto ck = at(k, seam_k);
      if (!seam_i && !seam_k && ck == ci) {
        ++k;
        break;
      }
      if (k == 0) break;
      k = pi[k - 1];
    }
    pi[i] = seam_i ? 0 : static_cast<std::uint32_t>(k);
  }
  return static_cast<Index>(std::min<std::size_t>(pi[n - 1], std::min(la, lb)));
}

}  // namespace tolvane::sql::text_patch_detail
