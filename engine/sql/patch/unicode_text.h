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
// The characters of `s` appended to `out`.
void decode_to(std::string_view s, Text& out);

// The character that starts at byte `i` (< s.size()) of `s`, as decode reads it, and its bytes.
struct Decoded {
  char32_t cp;
  std::size_t bytes;
};
Decoded decode_one(std::string_view s, std::size_t i);

// Reading a text's bytes by its characters, without decoding it whole. Decoding is local (a
// character is told by at most its own four bytes and three before them), so a substring cut
// where characters start reads as the same characters.
// Whether a character of `s` starts at byte `at` (its start and end count as such).
bool starts_character(std::string_view s, std::size_t at);
// Where the character that ends at `at` (> 0, where one starts) begins.
std::size_t previous_character(std::string_view s, std::size_t at);
// How many characters `s` holds.
std::size_t characters(std::string_view s);
// The byte `n` characters after (before) `at`, which starts one, clamped to the text.
std::size_t advance(std::string_view s, std::size_t at, std::size_t n);
std::size_t retreat(std::string_view s, std::size_t at, std::size_t n);

// The characters of a text read by index as a search asks for them: decoded on demand from
// its start and from its end, where the searches of both ends look, so a search that stops
// early holds only what it looked at. Not thread-safe (the read fills it).
class CharactersOnDemand {
 public:
  explicit CharactersOnDemand(std::string_view s) : s_(s), total_(characters(s)), head_end_(0), tail_begin_(s.size()) {}
  std::size_t size() const { return total_; }
  char32_t operator[](std::size_t i) const {
    if (i < head_.size()) return head_[i];
    if (i >= total_ - tail_.size()) return tail_[total_ - 1 - i];
    // Grown from the nearer end.
    if (i - head_.size() <= total_ - tail_.size() - 1 - i) {
      while (head_.size() <= i) {
        const Decoded d = decode_one(s_, head_end_);
        head_.push_back(d.cp);
        head_end_ += d.bytes;
      }
      return head_[i];
    }
    while (total_ - tail_.size() > i) {
      tail_begin_ = previous_character(s_, tail_begin_);
      tail_.push_back(decode_one(s_, tail_begin_).cp);
    }
    return tail_[total_ - 1 - i];
  }

 private:
  std::string_view s_;
  std::size_t total_;
  mutable Text head_;  // the first characters
  mutable Text tail_;  // the last characters, the last first
  mutable std::size_t head_end_;
  mutable std::size_t tail_begin_;
};
// The characters of a text read by index from its bytes, anywhere in it: the byte of every 64th
// character is noted once, and a read steps from the nearest note or from the last read, so a
// search that walks along a long text holds a note per 64 characters, not the text decoded.
// Not thread-safe (a read moves its place).
class IndexedCharacters {
 public:
  explicit IndexedCharacters(std::string_view s);
  std::size_t size() const { return total_; }
  char32_t operator[](std::size_t i) const;
  // Where character `i` starts (the text's end for i == size()).
  std::size_t byte_of(std::size_t i) const;

 private:
  static constexpr std::size_t kEvery = 64;
  std::string_view s_;
  bool ascii_ = true;
  std::size_t total_ = 0;
  std::vector<std::size_t> notes_;  // the byte of character k * kEvery
  mutable std::size_t last_index_ = 0;
  mutable std::size_t last_byte_ = 0;
};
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
