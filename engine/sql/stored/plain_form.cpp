/*
 * Walks stored values in place, moving one cursor position and one nesting depth over borrowed
 * bytes. The head reader takes one value's head and leaves a container open; the skipper recurses
 * through it for the items, and the record check runs both over a whole record. A false answer can
 * leave position and depth partway through a value, so the caller must drop the cursor or seek to
 * an earlier mark.
 */
#include "engine/sql/stored/plain_form.h"

#include <cstring>

#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/varint.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
// Reached when varint() finds neither a one-byte value nor a complete 16- or 32-bit form, so also
// when no bytes are left.
bool PlainCursor::wide_varint(std::uint64_t& v) { return varint_read_in_place(at_, end_, v); }

bool PlainCursor::text_is_plain(std::string_view s) { return util::is_ascii(s) || !util::utf8_check(s); }

// Keys and a Thing's table: nobody asks whether they are plain, so the ASCII check alone.
bool PlainCursor::text(std::string_view& out) {
  std::uint64_t n = 0;
  // The length is compared with the bytes left, never added to at_ first, since a damaged length
  // could carry the pointer past the end.
  if (!varint(n) || n > static_cast<std::uint64_t>(end_ - at_)) return false;
  const std::string_view s(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(n));
  if (!util::is_ascii(s) && util::utf8_check(s)) return false;
  out = s;
  at_ += n;
  return true;
}

// The level is counted before the revision byte is read and is not given back on failure.
bool PlainCursor::open() {
  if (depth_ >= kMaxNesting) return false;
  ++depth_;
  std::uint8_t rev = 0;
  return byte(rev) && rev == plain_detail::kRevision;
}

// Sets only the fields of the kind found, so a reused head keeps older values in the others.
bool PlainCursor::head(PlainHead& h) {
  // The kinds nearly every value is, in the usual layout, without a check per byte; anything else
  // (or a byte that differs) is read the long way below.
  bool read = false;
  // A true result with `read` false means the bytes have been partly consumed, so the long way
  // must not be tried after it.
  if (usual_scalar_head(h, read)) return read;
  if (usual_layout() && (at_[1] == plain_detail::kArray || at_[1] == plain_detail::kObject)) {
    h.kind = at_[1] == plain_detail::kArray ? PlainKind::Array : PlainKind::Object;
    at_ += 3;
    // Stands for the two open() calls skipped here; usual_layout() has already checked that both
    // levels fit.
    depth_ += 2;
    return varint(h.count);  // open until close()
  }
  // The value's record, then its payload's: two levels, as the decoder counts them.
  if (!open()) return false;
  std::uint8_t kind = 0;
  if (!byte(kind)) return false;
  switch (kind) {
    // None and Null have no payload record, so just the value's own level is given back.
    case plain_detail::kNone: h.kind = PlainKind::None; --depth_; return true;
    case plain_detail::kNull: h.kind = PlainKind::Null; --depth_; return true;
    case plain_detail::kBool: {
      std::uint8_t b = 0;
      if (!byte(b) || b > 1) return false;
      h.kind = PlainKind::Bool;
      h.boolean = b == 1;
      --depth_;
      return true;
    }
    case plain_detail::kNumber: {
      std::uint8_t n = 0;
      if (!open() || !byte(n)) return false;
      if (n == plain_detail::kInt) {
        std::uint64_t v = 0;
        if (!varint(v)) return false;
        h.kind = PlainKind::Int;
        h.integer = zigzag_decode(v);
      } else if (n == plain_detail::kFloat) {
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
    case plain_detail::kStrand:
      if (!open() || !read_text(h.text, h.text_plain)) return false;
      h.kind = PlainKind::Strand;
      depth_ -= 2;
      return true;
    case plain_detail::kArray:
    case plain_detail::kObject:
      if (!open() || !varint(h.count)) return false;
      h.kind = kind == plain_detail::kArray ? PlainKind::Array : PlainKind::Object;
      // The count is not checked against the bytes left: one too large fails at the first missing
      // item.
      return true;  // open until close()
    case plain_detail::kThing: {
      std::uint8_t id = 0;
      if (!open() || !text(h.table) || !open() || !byte(id)) return false;
      if (id == plain_detail::kInt) {
        std::uint64_t v = 0;
        if (!varint(v)) return false;
        h.integer = zigzag_decode(v);
        h.text_id = false;
      } else if (id == plain_detail::kString) {
        if (!read_text(h.text, h.text_plain)) return false;
        h.text_id = true;
      } else {
        return false;
      }
      h.kind = PlainKind::Thing;
      // Three levels were opened: the value, the Thing and its id.
      depth_ -= 3;
      return true;
    }
    default: return false;
  }
}

// A list holding a list holding 5 needs levels of 3: the outer list takes 3, the inner 2, the
// number 1. An empty list passes with 1.
bool PlainCursor::skip(unsigned levels) {
  if (levels == 0) return false;
  PlainHead h;
  if (!head(h)) return false;
  if (h.kind == PlainKind::Array) {
    for (std::uint64_t i = 0; i < h.count; ++i) {
      if (!quick_skip(levels - 1)) return false;
    }
    // Without this, each sibling list would add two levels and a long flat list would run into
    // kMaxNesting.
    close();
  } else if (h.kind == PlainKind::Object) {
    std::string_view k;
    for (std::uint64_t i = 0; i < h.count; ++i) {
      if (!quick_key(k) || !quick_skip(levels - 1)) return false;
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
    // Only top-level keys are compared with `refused`; skipping a nested Object reads its keys
    // without comparing them.
    if (!c.quick_key(k) || k == refused || !c.quick_skip(levels - 1)) return false;
  }
  c.close();
  // Bytes left over after the Object make the answer false.
  return c.at_end();
}

}  // namespace tolvane::sql::stored
