#include "engine/sql/stored/plain_form.h"

#include <emmintrin.h>

#include <cstring>

#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/varint.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
namespace {

// The layout of generic.h, as value_codec.cpp's direct reader names it.
constexpr std::uint8_t kPlainRevision = 1;
constexpr std::uint8_t kPlainNone = 0;
constexpr std::uint8_t kPlainNull = 1;
constexpr std::uint8_t kPlainBool = 2;
constexpr std::uint8_t kPlainNumber = 3;
constexpr std::uint8_t kPlainStrand = 4;
constexpr std::uint8_t kPlainArray = 8;
constexpr std::uint8_t kPlainObject = 9;
constexpr std::uint8_t kPlainThing = 12;
constexpr std::uint8_t kPlainInt = 0;     // of Number and of Id
constexpr std::uint8_t kPlainFloat = 1;   // of Number
constexpr std::uint8_t kPlainString = 1;  // of Id

// What one look at a text's bytes finds: whether each is ASCII, and whether each is ASCII from the
// space up and neither a quote nor a backslash.
struct TextLook {
  bool ascii;
  bool plain;
};

constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kTops = 0x8080808080808080ULL;

// Whether a byte of `w` is past ASCII, below the space, a quote or a backslash: a byte from the
// space up to 0x7F and neither of those sets no top bit in any of the three differences, and
// every other sets one (a borrow running on from it may set more).
[[gnu::always_inline]] inline bool odd_bytes(std::uint64_t w) {
  const std::uint64_t quote = w ^ (kEachByte * '"');
  const std::uint64_t backslash = w ^ (kEachByte * '\\');
  return (((w - kEachByte * 0x20) | (quote - kEachByte) | (backslash - kEachByte)) & kTops) != 0;
}

// The bits of sixteen bytes (SSE2, which every x86-64 processor has): in `tops` those past ASCII,
// in `odd` those odd_bytes finds. As signed bytes, those past ASCII are negative, so one compare
// finds 0x20 to 0x7F.
[[gnu::always_inline]] inline void look_at_block(const char* p, unsigned& tops, unsigned& odd) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i printable = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F));
  const __m128i escaped =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
  tops = static_cast<unsigned>(_mm_movemask_epi8(bytes));
  odd = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(escaped, printable))) ^ 0xFFFFu;
}

// The text of `n` bytes at `p`, `room` bytes being readable from `p` on (n <= room). A text of up
// to sixteen bytes with sixteen readable is one block whose bits past the text are dropped; a
// longer one sixteen bytes a step, the last sixteen overlapping the step before; a short one at
// the end of the bytes a word at a time the same way (the first and last eight, or four,
// overlapping; of one to three, the first, middle and last), padded with a plain letter.
[[gnu::always_inline]] inline TextLook look_at(const char* p, std::size_t n, std::size_t room) {
  if (n <= 16 && room >= 16) {
    unsigned tops = 0;
    unsigned odd = 0;
    look_at_block(p, tops, odd);
    const unsigned text = (1u << n) - 1;
    return {(tops & text) == 0, (odd & text) == 0};
  }
  if (n >= 16) {
    unsigned any_tops = 0;
    unsigned any_odd = 0;
    unsigned tops = 0;
    unsigned odd = 0;
    for (std::size_t i = 0; i + 16 <= n; i += 16) {
      look_at_block(p + i, tops, odd);
      any_tops |= tops;
      any_odd |= odd;
    }
    look_at_block(p + n - 16, tops, odd);
    return {(any_tops | tops) == 0, (any_odd | odd) == 0};
  }
  std::uint64_t first;
  std::uint64_t last;
  if (n >= 8) {
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 8, sizeof last);
    if (!odd_bytes(first) && !odd_bytes(last)) return {true, true};
    return {((first | last) & kTops) == 0, false};
  }
  first = kEachByte * 'a';
  if (n >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&tail, p + n - 4, sizeof tail);
    first = head | (static_cast<std::uint64_t>(tail) << 32);
  } else if (n > 0) {
    first = (first & ~std::uint64_t{0xFFFFFF}) | static_cast<unsigned char>(p[0]) |
            (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
            (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
  }
  if (!odd_bytes(first)) return {true, true};
  return {(first & kTops) == 0, false};
}

}  // namespace

bool PlainCursor::wide_varint(std::uint64_t& v) { return varint_read_in_place(at_, end_, v); }

bool PlainCursor::text_is_plain(std::string_view s) { return util::is_ascii(s) || !util::utf8_check(s); }

[[gnu::always_inline]] inline bool PlainCursor::read_text(std::string_view& out, bool& plain) {
  std::uint64_t n = 0;
  if (!varint(n) || n > static_cast<std::uint64_t>(end_ - at_)) return false;
  const std::string_view s(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(n));
  if (plain_texts_) {
    const TextLook look = look_at(s.data(), s.size(), static_cast<std::size_t>(end_ - at_));
    if (!look.ascii && util::utf8_check(s)) return false;
    plain = look.plain;
  } else {
    if (!util::is_ascii(s) && util::utf8_check(s)) return false;
    plain = false;
  }
  out = s;
  at_ += n;
  return true;
}

// Keys and a Thing's table: nobody asks whether they are plain, so the ASCII check alone.
bool PlainCursor::text(std::string_view& out) {
  std::uint64_t n = 0;
  if (!varint(n) || n > static_cast<std::uint64_t>(end_ - at_)) return false;
  const std::string_view s(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(n));
  if (!util::is_ascii(s) && util::utf8_check(s)) return false;
  out = s;
  at_ += n;
  return true;
}

bool PlainCursor::open() {
  if (depth_ >= kMaxNesting) return false;
  ++depth_;
  std::uint8_t rev = 0;
  return byte(rev) && rev == kPlainRevision;
}

bool PlainCursor::head(PlainHead& h) {
  // The kinds nearly every value is, whose payload opens with its own revision byte: both
  // revisions and the kind in hand, and room for both levels, they are read without a check per
  // byte. Anything else (or a byte that differs) is read the long way below.
  if (end_ - at_ >= 4 && depth_ + 2 <= kMaxNesting && at_[0] == kPlainRevision && at_[2] == kPlainRevision) {
    switch (at_[1]) {
      case kPlainStrand:
        at_ += 3;
        h.kind = PlainKind::Strand;
        return read_text(h.text, h.text_plain);
      case kPlainArray:
      case kPlainObject:
        h.kind = at_[1] == kPlainArray ? PlainKind::Array : PlainKind::Object;
        at_ += 3;
        depth_ += 2;
        return varint(h.count);  // open until close()
      case kPlainNumber:
        if (at_[3] == kPlainInt) {
          at_ += 4;
          std::uint64_t v = 0;
          if (!varint(v)) return false;
          h.kind = PlainKind::Int;
          h.integer = zigzag_decode(v);
          return true;
        }
        break;
      default: break;
    }
  }
  // The value's record, then its payload's: two levels, as the decoder counts them.
  if (!open()) return false;
  std::uint8_t kind = 0;
  if (!byte(kind)) return false;
  switch (kind) {
    case kPlainNone: h.kind = PlainKind::None; --depth_; return true;
    case kPlainNull: h.kind = PlainKind::Null; --depth_; return true;
    case kPlainBool: {
      std::uint8_t b = 0;
      if (!byte(b) || b > 1) return false;
      h.kind = PlainKind::Bool;
      h.boolean = b == 1;
      --depth_;
      return true;
    }
    case kPlainNumber: {
      std::uint8_t n = 0;
      if (!open() || !byte(n)) return false;
      if (n == kPlainInt) {
        std::uint64_t v = 0;
        if (!varint(v)) return false;
        h.kind = PlainKind::Int;
        h.integer = zigzag_decode(v);
      } else if (n == kPlainFloat) {
        if (end_ - at_ < static_cast<std::ptrdiff_t>(sizeof h.real)) return false;
        std::memcpy(&h.real, at_, sizeof h.real);
        at_ += sizeof h.real;
        h.kind = PlainKind::Float;
      } else {
        return false;
      }
      depth_ -= 2;
      return true;
    }
    case kPlainStrand:
      if (!open() || !read_text(h.text, h.text_plain)) return false;
      h.kind = PlainKind::Strand;
      depth_ -= 2;
      return true;
    case kPlainArray:
    case kPlainObject:
      if (!open() || !varint(h.count)) return false;
      h.kind = kind == kPlainArray ? PlainKind::Array : PlainKind::Object;
      return true;  // open until close()
    case kPlainThing: {
      std::uint8_t id = 0;
      if (!open() || !text(h.table) || !open() || !byte(id)) return false;
      if (id == kPlainInt) {
        std::uint64_t v = 0;
        if (!varint(v)) return false;
        h.integer = zigzag_decode(v);
        h.text_id = false;
      } else if (id == kPlainString) {
        if (!read_text(h.text, h.text_plain)) return false;
        h.text_id = true;
      } else {
        return false;
      }
      h.kind = PlainKind::Thing;
      depth_ -= 3;
      return true;
    }
    default: return false;
  }
}

bool PlainCursor::skip(unsigned levels) {
  if (levels == 0) return false;
  PlainHead h;
  if (!head(h)) return false;
  if (h.kind == PlainKind::Array) {
    for (std::uint64_t i = 0; i < h.count; ++i) {
      if (!skip(levels - 1)) return false;
    }
    close();
  } else if (h.kind == PlainKind::Object) {
    std::string_view k;
    for (std::uint64_t i = 0; i < h.count; ++i) {
      if (!key(k) || !skip(levels - 1)) return false;
    }
    close();
  }
  return true;
}

bool plain_record_within(std::span<const std::uint8_t> bytes, unsigned levels, std::string_view refused) {
  if (levels == 0) return false;
  PlainCursor c(bytes);
  PlainHead h;
  if (!c.head(h) || h.kind != PlainKind::Object) return false;
  std::string_view k;
  for (std::uint64_t i = 0; i < h.count; ++i) {
    if (!c.key(k) || k == refused || !c.skip(levels - 1)) return false;
  }
  c.close();
  return c.at_end();
}

}  // namespace tolvane::sql::stored
