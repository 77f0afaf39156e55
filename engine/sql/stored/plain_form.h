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

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvane::sql::stored {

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
  bool key(std::string_view& k) { return text(k); }
  // A key's bytes, their UTF-8 not yet checked: for a reader that compares them with names of its
  // own first, and checks (text_is_plain) only a key that is none of them.
  bool unchecked_key(std::string_view& k) {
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
  bool at_end() const { return at_ == end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
  std::size_t used() const { return static_cast<std::size_t>(at_ - begin_); }

 private:
  bool byte(std::uint8_t& b) {
    if (at_ == end_) return false;
    b = *at_++;
    return true;
  }
  // A count or length below 251, nearly all of them, is its one byte.
  [[gnu::always_inline]] bool varint(std::uint64_t& v) {
    if (at_ != end_ && *at_ <= kOneByteVarint) [[likely]] {
      v = *at_++;
      return true;
    }
    return wide_varint(v);
  }
  bool wide_varint(std::uint64_t& v);
  static constexpr std::uint8_t kOneByteVarint = 250;
  bool text(std::string_view& out);
  // text() itself, put in place where this file reads a text's head: the common strand's read
  // without a call; `plain` as PlainHead::text_plain says.
  bool read_text(std::string_view& out, bool& plain);
  bool open();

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
