// Plain values read where they are stored, without a Value being built: the kinds records are
// made of (None, Null, Bool, Int and Float numbers, Strand, Array, Object, a Thing with a number
// or text id), in the layout value_codec.cpp reads, with its nesting count and its UTF-8 check
// of every text. Anything else (another kind, a damaged byte, nesting past kMaxNesting) answers
// false: the caller then decodes the bytes, which gives the value or the exact failure.
//
//   PlainCursor c(bytes);
//   PlainHead h;
//   if (c.head(h) && h.kind == PlainKind::Object) {
//     for (std::uint64_t i = 0; i < h.count; ++i) { c.key(k); c.head(item); ... }
//     c.close();
//   }
//
// Plain functions over borrowed bytes; thread-compatible.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "engine/sql/stored/varint.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
namespace plain_detail {

// The layout of generic.h, as value_codec.cpp's direct reader names it.
inline constexpr std::uint8_t kRevision = 1;
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kNull = 1;
inline constexpr std::uint8_t kBool = 2;
inline constexpr std::uint8_t kNumber = 3;
inline constexpr std::uint8_t kStrand = 4;
inline constexpr std::uint8_t kArray = 8;
inline constexpr std::uint8_t kObject = 9;
inline constexpr std::uint8_t kThing = 12;
inline constexpr std::uint8_t kInt = 0;     // of Number and of Id
inline constexpr std::uint8_t kFloat = 1;   // of Number
inline constexpr std::uint8_t kString = 1;  // of Id

// What one look at a text's bytes finds: whether each is ASCII, and whether each is ASCII from the
// space up and neither a quote nor a backslash.
struct TextLook {
  bool ascii;
  bool plain;
};

inline constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kTops = 0x8080808080808080ULL;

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

}  // namespace plain_detail

enum class PlainKind : std::uint8_t { None, Null, Bool, Int, Float, Strand, Array, Object, Thing };

// The head of one plain value; a list's or record's items follow it in the cursor.
struct PlainHead {
  PlainKind kind = PlainKind::None;
  bool boolean = false;
  std::int64_t integer = 0;  // Int, and a Thing's number id
  double real = 0;           // Float
  std::string_view text;     // Strand, and a Thing's text id
  // Strand, and a Thing's text id, from a cursor asked for it: every byte of `text` is ASCII from
  // the space up and neither a quote nor a backslash, so a quoted text form (JSON's) holds it as
  // it is. Found in the same look at the bytes as their ASCII check.
  bool text_plain = false;
  std::string_view table;    // Thing
  bool text_id = false;      // Thing: the id is a text
  std::uint64_t count = 0;   // Array items, Object entries
};

class PlainCursor {
 public:
  // `plain_texts`: whether each head says if its text is plain (PlainHead::text_plain), found in
  // the look that checks the text; a reader that writes texts out asks for it, others leave it
  // false (text_plain then stays false) and their look is the ASCII check alone.
  explicit PlainCursor(std::span<const std::uint8_t> bytes, bool plain_texts = false)
      : begin_(bytes.data()), at_(bytes.data()), end_(bytes.data() + bytes.size()), plain_texts_(plain_texts) {}

  // A place in the bytes with the nesting open there.
  struct Mark {
    const std::uint8_t* at = nullptr;
    int depth = 0;
  };
  Mark mark() const { return {at_, depth_}; }
  void seek(Mark m) {
    at_ = m.at;
    depth_ = m.depth;
  }

  // The next value's head. An Array or Object stays open: its items (an Object's each a key,
  // then a value) are read next, and close() ends it.
  bool head(PlainHead& h);
  // head() with its commonest kinds, a text and an integer in the usual layout, read in place
  // without a call: for the hot loops of a reader.
  [[gnu::always_inline]] bool quick_head(PlainHead& h) {
    bool read = false;
    if (usual_scalar_head(h, read)) return read;
    return head(h);
  }
  bool key(std::string_view& k) { return text(k); }
  // key() put in place, for the hot loops of a checker.
  [[gnu::always_inline]] bool quick_key(std::string_view& k) {
    std::uint64_t n = 0;
    if (!varint(n) || n > left()) return false;
    const std::string_view s(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(n));
    if (!plain_detail::look_at(s.data(), s.size(), left()).ascii && util::utf8_check(s)) return false;
    k = s;
    at_ += n;
    return true;
  }
  // A key's bytes, their UTF-8 not yet checked: for a reader that compares them with names of its
  // own first, and checks (text_is_plain) only a key that is none of them.
  [[gnu::always_inline]] bool unchecked_key(std::string_view& k) {
    std::uint64_t n = 0;
    if (!varint(n) || n > left()) return false;
    k = std::string_view(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(n));
    at_ += n;
    return true;
  }
  // Whether a text read unchecked is one that text() and key() take.
  static bool text_is_plain(std::string_view s);
  void close() { depth_ -= 2; }
  // One whole value passed over, checked as head() checks it; `levels` is how deep it may nest
  // (the value itself being one level; a Thing's id adds none), so 0 refuses any value.
  bool skip(unsigned levels = ~0u);
  // skip() with a text, an integer or a record id in the usual layout passed over in place.
  [[gnu::always_inline]] bool quick_skip(unsigned levels = ~0u) {
    if (levels == 0) return false;
    PlainHead h;
    bool read = false;
    if (usual_scalar_head(h, read) || usual_thing_head(h, read)) return read;
    return skip(levels);
  }
  bool at_end() const { return at_ == end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
  std::size_t used() const { return static_cast<std::size_t>(at_ - begin_); }

 private:
  bool byte(std::uint8_t& b) {
    if (at_ == end_) return false;
    b = *at_++;
    return true;
  }
  // A count or length below 251, nearly all of them, is its one byte; a number below 2^16 (a
  // port) its three, one below 2^32 (a count of records, their ids) its five.
  [[gnu::always_inline]] bool varint(std::uint64_t& v) {
    if (at_ != end_ && *at_ <= kOneByteVarint) [[likely]] {
      v = *at_++;
      return true;
    }
    if (end_ - at_ >= 3 && *at_ == kVarint16) {
      v = static_cast<std::uint64_t>(at_[1]) | (static_cast<std::uint64_t>(at_[2]) << 8);
      at_ += 3;
      return true;
    }
    if (end_ - at_ >= 5 && *at_ == kVarint32) {
      v = static_cast<std::uint64_t>(at_[1]) | (static_cast<std::uint64_t>(at_[2]) << 8) |
          (static_cast<std::uint64_t>(at_[3]) << 16) | (static_cast<std::uint64_t>(at_[4]) << 24);
      at_ += 5;
      return true;
    }
    return wide_varint(v);
  }
  bool wide_varint(std::uint64_t& v);
  static constexpr std::uint8_t kOneByteVarint = 250;
  bool text(std::string_view& out);
  // text() itself, put in place where a text's head is read: the common strand's read without a
  // call; `plain` as PlainHead::text_plain says.
  [[gnu::always_inline]] bool read_text(std::string_view& out, bool& plain) {
    std::uint64_t n = 0;
    if (!varint(n) || n > static_cast<std::uint64_t>(end_ - at_)) return false;
    const std::string_view s(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(n));
    if (plain_texts_) {
      const plain_detail::TextLook look = plain_detail::look_at(s.data(), s.size(), static_cast<std::size_t>(end_ - at_));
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
  bool open();
  // Whether the next head is in the usual layout: a value whose payload opens with its own
  // revision byte, both revisions and the kind in hand and room for both levels, so that it is
  // read without a check per byte.
  [[gnu::always_inline]] bool usual_layout() const {
    return end_ - at_ >= 4 && depth_ + 2 <= kMaxNesting && at_[0] == plain_detail::kRevision &&
           at_[2] == plain_detail::kRevision;
  }
  // A text or an integer in the usual layout: true when the head is one, `read` then whether it
  // read whole; false, nothing read, for any other head, which head() reads the long way.
  [[gnu::always_inline]] bool usual_scalar_head(PlainHead& h, bool& read) {
    namespace pd = plain_detail;
    if (!usual_layout()) return false;
    if (at_[1] == pd::kStrand) {
      at_ += 3;
      h.kind = PlainKind::Strand;
      read = read_text(h.text, h.text_plain);
      return true;
    }
    if (at_[1] == pd::kNumber && at_[3] == pd::kInt) {
      at_ += 4;
      std::uint64_t v = 0;
      read = varint(v);
      if (read) {
        h.kind = PlainKind::Int;
        h.integer = zigzag_decode(v);
      }
      return true;
    }
    return false;
  }

  // A record id in the usual layout (its three levels in hand, each opening with its revision): true
  // when the head is one, `read` then whether it read whole, as head() reads it; false, nothing
  // read, for any other head.
  [[gnu::always_inline]] bool usual_thing_head(PlainHead& h, bool& read) {
    namespace pd = plain_detail;
    if (end_ - at_ < 4 || depth_ + 3 > kMaxNesting || at_[0] != pd::kRevision || at_[1] != pd::kThing ||
        at_[2] != pd::kRevision) {
      return false;
    }
    at_ += 3;
    read = false;
    if (!quick_key(h.table) || end_ - at_ < 2 || at_[0] != pd::kRevision) return true;
    const std::uint8_t id = at_[1];
    at_ += 2;
    if (id == pd::kInt) {
      std::uint64_t v = 0;
      if (!varint(v)) return true;
      h.integer = zigzag_decode(v);
      h.text_id = false;
    } else if (id == pd::kString) {
      if (!read_text(h.text, h.text_plain)) return true;
      h.text_id = true;
    } else {
      return true;
    }
    h.kind = PlainKind::Thing;
    read = true;
    return true;
  }

  const std::uint8_t* begin_;
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  int depth_ = 0;
  bool plain_texts_;
};

// Whether `bytes` are exactly one plain Object nesting at most `levels` deep (the record itself
// at 1) and without the top-level key `refused` (the edge marker, which a read cuts).
bool plain_record_within(std::span<const std::uint8_t> bytes, unsigned levels, std::string_view refused);

// A whole-table read in the stored form hands over every record's bytes unread; a reader takes a
// record as the answer the ordinary read would give only where it is plain data nesting at most
// kStoredFormLevels deep (the record itself at 1) without the top-level key kStoredFormCutKey,
// which a read cuts (the edge marker). The engine answers in the stored form only where its depth
// limit leaves that much room, so a reader checking these while it reads needs no other bound.
inline constexpr unsigned kStoredFormLevels = 32;
inline constexpr std::string_view kStoredFormCutKey = "__";

// plain_record_within by those rules: whether the stored form's `bytes` are the record's answer.
inline bool stored_record_is_answer(std::span<const std::uint8_t> bytes) {
  return plain_record_within(bytes, kStoredFormLevels, kStoredFormCutKey);
}

}  // namespace tolvane::sql::stored
