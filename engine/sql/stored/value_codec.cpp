#include "engine/sql/stored/value_codec.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/varint.h"
#include "engine/sql/value/value.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace direct {

// The direct reader of the kinds that stored records are made of (None, Null, Bool, Int and Float
// numbers, Strand, Array, Object, a Thing with a number or text id), over the layout of generic.h:
//
//   value := 01 variant payload         bool := 00 | 01        strand := 01 text
//   number := 01 00 zigzag | 01 01 f64  array := 01 count value*
//   object := 01 count (text value)*    thing := 01 tb:text id
//   id := 01 00 zigzag | 01 01 text
//
// It answers false instead of an error: then the field-table reader reads the same bytes again
// from the start and gives the answer (and the exact failure) that it always gave. A value of
// any other kind is handed to that reader where it begins, at the same nesting, so the answer is
// the same whichever reader makes it. Nesting is counted as that reader counts it.

constexpr std::uint8_t kRevision = 1;
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kNull = 1;
constexpr std::uint8_t kBool = 2;
constexpr std::uint8_t kNumber = 3;
constexpr std::uint8_t kStrand = 4;
constexpr std::uint8_t kArray = 8;
constexpr std::uint8_t kObject = 9;
constexpr std::uint8_t kThing = 12;
constexpr std::uint8_t kInt = 0;     // of Number and of Id
constexpr std::uint8_t kFloat = 1;   // of Number
constexpr std::uint8_t kString = 1;  // of Id
constexpr std::size_t kReserveBytes = std::size_t{1} << 20;

// The slots filled are None: replacing one in place saves the move of a finished value. A list
// or record is put in empty and then filled where it stays, so nothing of it moves again; a text
// is made from the input at its own size.
template <class P>
std::remove_cvref_t<P>& fill(Value& slot, P&& payload) {
  std::destroy_at(&slot);
  std::construct_at(&slot, std::forward<P>(payload));
  return std::get<std::remove_cvref_t<P>>(slot.variant());
}

// A cursor over the bytes the caller's reader has left, with that reader's nesting.
class Cursor {
 public:
  explicit Cursor(const StoredReader& origin)
      : origin_(origin), begin_(origin.rest().data()), at_(begin_), end_(begin_ + origin.remaining()),
        depth_(origin.depth()) {}

  std::size_t used() const { return static_cast<std::size_t>(at_ - begin_); }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - at_); }

  bool byte(std::uint8_t& b) {
    if (at_ == end_) return false;
    b = *at_++;
    return true;
  }
  // The varint forms up to 64 bits; the 128-bit and reserved ones are left to the other reader.
  bool varint(std::uint64_t& v) {
    std::uint8_t first = 0;
    if (!byte(first)) return false;
    if (first <= 250) {
      v = first;
      return true;
    }
    const std::size_t width = first == kVarint16 ? 2 : first == kVarint32 ? 4 : first == kVarint64 ? 8 : 0;
    if (width == 0 || remaining() < width) return false;
    v = 0;
    for (std::size_t i = width; i-- > 0;) v = (v << 8) | at_[i];
    at_ += width;
    return true;
  }
  bool zigzag(std::int64_t& n) {
    std::uint64_t v = 0;
    if (!varint(v)) return false;
    n = zigzag_decode(v);
    return true;
  }
  bool f64(double& d) {
    if (remaining() < sizeof d) return false;
    std::memcpy(&d, at_, sizeof d);
    at_ += sizeof d;
    return true;
  }
  // The text in the input, checked, for the caller to copy where it is kept.
  bool text(std::string_view& out) {
    std::uint64_t n = 0;
    if (!varint(n) || n > remaining()) return false;
    const std::string_view s(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(n));
    if (!util::is_ascii(s) && util::utf8_check(s)) return false;
    out = s;
    at_ += n;
    return true;
  }
  // A revisioned record opened: one more level, then its revision.
  bool open() {
    if (depth_ >= kMaxNesting) return false;
    ++depth_;
    std::uint8_t rev = 0;
    return byte(rev) && rev == kRevision;
  }
  void close() { --depth_; }

  // The value that began `used` bytes in, read by the field-table reader at `depth`; the cursor
  // then stands after it.
  bool other(std::size_t used, int depth, Value& slot) {
    StoredReader from = origin_;
    (void)from.take(used);
    for (int d = origin_.depth(); d < depth; ++d) (void)from.enter();
    auto v = stored_read<Value>(from);
    if (!v) return false;
    at_ = begin_ + (from.position() - origin_.position());
    slot = std::move(*v);
    return true;
  }
  int depth() const { return depth_; }

 private:
  const StoredReader& origin_;
  const std::uint8_t* begin_;
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  int depth_;
};

bool value(Cursor& c, Value& slot);

bool number(Cursor& c, Value& slot) {
  if (!c.open()) return false;
  std::uint8_t kind = 0;
  if (!c.byte(kind)) return false;
  if (kind == kInt) {
    std::int64_t n = 0;
    if (!c.zigzag(n)) return false;
    fill(slot, Number(n));
  } else if (kind == kFloat) {
    double d = 0;
    if (!c.f64(d)) return false;
    fill(slot, Number(d));
  } else {
    return false;
  }
  c.close();
  return true;
}

bool strand(Cursor& c, Value& slot) {
  if (!c.open()) return false;
  std::string_view s;
  if (!c.text(s)) return false;
  fill(slot, Strand{std::string(s)});  // made at its size: assign() would round the room up
  c.close();
  return true;
}

bool array(Cursor& c, Value& slot) {
  if (!c.open()) return false;
  std::uint64_t n = 0;
  if (!c.varint(n)) return false;
  Array& a = fill(slot, Array{});
  // Every value takes at least two bytes: a damaged count never reserves past the input (nor
  // past 1 MiB).
  const std::uint64_t room = std::min<std::uint64_t>(c.remaining() / 2, kReserveBytes / sizeof(Value));
  a.values.reserve(static_cast<std::size_t>(std::min(n, room)));
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!value(c, a.values.emplace_back())) return false;
  }
  c.close();
  return true;
}

bool object(Cursor& c, Value& slot) {
  if (!c.open()) return false;
  std::uint64_t n = 0;
  if (!c.varint(n)) return false;
  Object& o = fill(slot, Object{});
  // Every entry takes at least three bytes (a key's length, the value's two).
  const std::uint64_t room =
      std::min<std::uint64_t>(c.remaining() / 3, kReserveBytes / sizeof(Object::Entries::value_type));
  o.entries.reserve(static_cast<std::size_t>(std::min(n, room)));
  for (std::uint64_t i = 0; i < n; ++i) {
    std::string_view key;
    if (!c.text(key)) return false;
    // Keys come in order, so the end is the place; a repeated key takes the later value.
    const std::size_t before = o.entries.size();
    auto at = o.entries.try_emplace(o.entries.end(), key);
    if (o.entries.size() != before) {
      if (!value(c, at->second)) return false;
    } else {
      Value later;
      if (!value(c, later)) return false;
      at->second = std::move(later);
    }
  }
  c.close();
  return true;
}

// `start` and `depth`: where the value holding the Thing began, and its nesting there.
bool thing(Cursor& c, std::size_t start, int depth, Value& slot) {
  if (!c.open()) return false;
  std::string_view tb;
  if (!c.text(tb) || !c.open()) return false;
  std::uint8_t kind = 0;
  if (!c.byte(kind)) return false;
  if (kind == kInt) {
    std::int64_t n = 0;
    if (!c.zigzag(n)) return false;
    fill(slot, Thing{std::string(tb), Id(n)});
  } else if (kind == kString) {
    std::string_view id;
    if (!c.text(id)) return false;
    fill(slot, Thing{std::string(tb), Id(std::string(id))});
  } else {
    if (!c.other(start, depth, slot)) return false;
    c.close();
    c.close();
    return true;
  }
  c.close();
  c.close();
  return true;
}

bool value(Cursor& c, Value& slot) {
  const std::size_t start = c.used();
  const int depth = c.depth();
  if (!c.open()) return false;
  std::uint8_t kind = 0;
  if (!c.byte(kind)) return false;
  bool read = false;
  switch (kind) {
    case kNone: read = true; break;
    case kNull: fill(slot, Value::Null{}); read = true; break;
    case kBool: {
      std::uint8_t b = 0;
      if (!c.byte(b) || b > 1) return false;
      fill(slot, b == 1);
      read = true;
      break;
    }
    case kNumber: read = number(c, slot); break;
    case kStrand: read = strand(c, slot); break;
    case kArray: read = array(c, slot); break;
    case kObject: read = object(c, slot); break;
    case kThing: read = thing(c, start, depth, slot); break;
    default: read = c.other(start, depth, slot); break;
  }
  c.close();
  return read;
}

}  // namespace direct

namespace direct_write {

// The direct writer of the same kinds, in the same layout, with the same nesting count; any other
// kind is written by the field-table writer where it stands, at that nesting. It answers false
// when the value nests too deep: then the field-table writer writes the whole value again, which
// gives its exact failure.

// Bytes go straight into the buffer's room, which is made ahead (twice over when it runs out, but
// for one large chunk) and cut to what was written by finish().
class Sink {
 public:
  explicit Sink(StoredBytes& out) : out_(out), at_(out.size()) { out_.resize(std::max(out_.capacity(), at_ + 64)); }

  void finish() { out_.resize(at_); }

  [[gnu::always_inline]] void byte(std::uint8_t b) { *room(1) = b; }
  [[gnu::always_inline]] void varint(std::uint64_t v) {
    if (v <= 250) [[likely]] {
      *room(1) = static_cast<std::uint8_t>(v);
    } else if (v <= 0xFFFF) {
      prefixed(kVarint16, static_cast<std::uint16_t>(v));
    } else if (v <= 0xFFFFFFFF) {
      prefixed(kVarint32, static_cast<std::uint32_t>(v));
    } else {
      prefixed(kVarint64, v);
    }
  }
  [[gnu::always_inline]] void zigzag(std::int64_t n) { varint(zigzag_encode(n)); }
  [[gnu::always_inline]] void f64(double d) { std::memcpy(room(sizeof d), &d, sizeof d); }
  [[gnu::always_inline]] void text(std::string_view s) {
    varint(s.size());
    if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
  }
  // A revisioned record opened: one more level, then its revision.
  [[gnu::always_inline]] bool open() {
    if (depth_ >= kMaxNesting) return false;
    ++depth_;
    byte(direct::kRevision);
    return true;
  }
  [[gnu::always_inline]] void close() { --depth_; }

  // `v` written by the field-table writer at this nesting.
  bool other(const Value& v) {
    out_.resize(at_);
    StoredWriter w(out_);
    for (int d = 0; d < depth_; ++d) (void)w.enter();
    const bool written = stored_write(v, w).has_value();
    at_ = out_.size();
    out_.resize(std::max(out_.capacity(), at_ + 64));
    return written;
  }

 private:
  [[gnu::always_inline]] std::uint8_t* room(std::size_t n) {
    if (out_.size() - at_ < n) [[unlikely]]
      grow(n);
    std::uint8_t* p = out_.data() + at_;
    at_ += n;
    return p;
  }
  // Out of line, so that room() stays small enough to be inlined at every write. A chunk as large
  // as the room so far (a long text) gets what it needs and an eighth more: doubling past it would
  // leave the buffer up to twice the record, all of it charged to the statement writing it.
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t need = at_ + n;
    out_.resize(n >= out_.size() ? need + need / 8 : std::max(2 * out_.size(), need));
  }
  template <class T>
  [[gnu::always_inline]] void prefixed(std::uint8_t first, T v) {
    static_assert(std::endian::native == std::endian::little, "little-endian hosts only");
    std::uint8_t* p = room(1 + sizeof v);
    p[0] = first;
    std::memcpy(p + 1, &v, sizeof v);
  }

  StoredBytes& out_;
  std::size_t at_;
  int depth_ = 0;
};

// Whether the direct writer writes `v` itself (its own kinds; a number or id of another kind goes
// to the field-table writer whole, as the reader hands it on).
bool own_kind(const Value& v) {
  const auto& variant = v.variant();
  switch (variant.index()) {
    case direct::kNone:
    case direct::kNull:
    case direct::kBool:
    case direct::kStrand:
    case direct::kArray:
    case direct::kObject: return true;
    case direct::kNumber: return std::get<Number>(variant).index() <= direct::kFloat;
    case direct::kThing: return std::get<Thing>(variant).id.index() <= direct::kString;
    default: return false;
  }
}

bool value(Sink& s, const Value& v) {
  if (!own_kind(v)) return s.other(v);
  if (!s.open()) return false;
  const auto& variant = v.variant();
  const auto kind = static_cast<std::uint8_t>(variant.index());
  s.byte(kind);
  switch (kind) {
    case direct::kBool: s.byte(std::get<bool>(variant) ? 1 : 0); break;
    case direct::kNumber: {
      const Number& n = std::get<Number>(variant);
      if (!s.open()) return false;
      s.byte(static_cast<std::uint8_t>(n.index()));
      if (const auto* i = std::get_if<std::int64_t>(&n)) s.zigzag(*i);
      else s.f64(std::get<double>(n));
      s.close();
      break;
    }
    case direct::kStrand:
      if (!s.open()) return false;
      s.text(std::get<Strand>(variant).value);
      s.close();
      break;
    case direct::kArray: {
      const Array& a = std::get<Array>(variant);
      if (!s.open()) return false;
      s.varint(a.values.size());
      for (const Value& item : a.values) {
        if (!value(s, item)) return false;
      }
      s.close();
      break;
    }
    case direct::kObject: {
      const Object& o = std::get<Object>(variant);
      if (!s.open()) return false;
      s.varint(o.entries.size());
      for (const auto& [key, item] : o.entries) {
        s.text(key);
        if (!value(s, item)) return false;
      }
      s.close();
      break;
    }
    case direct::kThing: {
      const Thing& t = std::get<Thing>(variant);
      if (!s.open()) return false;
      s.text(t.tb);
      if (!s.open()) return false;
      s.byte(static_cast<std::uint8_t>(t.id.index()));
      if (const auto* i = std::get_if<std::int64_t>(&t.id)) s.zigzag(*i);
      else s.text(std::get<std::string>(t.id));
      s.close();
      s.close();
      break;
    }
    default: break;  // None, Null: the kind alone
  }
  s.close();
  return true;
}

}  // namespace direct_write
}  // namespace

RevisionResult<void> value_revisioned_write(const Value& value, StoredBytes& out) {
  const std::size_t start = out.size();
  direct_write::Sink sink(out);
  if (direct_write::value(sink, value)) {
    sink.finish();
    return {};
  }
  out.resize(start);
  return stored_write(value, out);
}

RevisionResult<Value> value_revisioned_read(StoredReader& in) {
  direct::Cursor cursor(in);
  Value out;
  if (direct::value(cursor, out)) {
    (void)in.take(cursor.used());
    return out;
  }
  return stored_read<Value>(in);
}

RevisionResult<void> object_revisioned_write(const Object& object, StoredBytes& out) {
  return stored_write(object, out);
}

RevisionResult<Object> object_revisioned_read(StoredReader& in) { return stored_read<Object>(in); }

RevisionResult<void> array_revisioned_write(const Array& array, StoredBytes& out) { return stored_write(array, out); }

RevisionResult<Array> array_revisioned_read(StoredReader& in) { return stored_read<Array>(in); }

Result<Value> value_from_stored_slice(std::span<const std::uint8_t> bytes) {
  StoredReader in(bytes);
  auto value = value_revisioned_read(in);
  if (!value) return fail(to_engine_error(std::move(value).error()));
  return std::move(*value);
}

Result<Value> value_from_stored_bytes(std::vector<std::uint8_t> bytes) {
  return value_from_stored_slice(bytes);
}

}  // namespace tolvane::sql::stored
