#include "engine/idx/entry_segments.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/key/index.h"
#include "engine/key/ordered/datetime_key.h"
#include "engine/key/ordered/reader.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/key/ordered/writer.h"
#include "engine/sql/value/regex.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::idx {
namespace {

using sql::Decimal;
using sql::Number;
using sql::Value;

constexpr std::uint8_t kFloat = 1;
constexpr std::uint8_t kDecimal = 2;
constexpr std::size_t kVariantBytes = 4;  // a value's variant index, u32 BE
constexpr std::size_t kSecondChars = 19;  // "YYYY-MM-DDThh:mm:ss" of a four-digit year

bool is_open(const RangeBound& b) { return std::holds_alternative<Value::None>(b.value.variant()); }

std::size_t number_variant() {
  static const std::size_t i = Value(Number(std::int64_t{0})).variant().index();
  return i;
}
std::size_t datetime_variant() {
  static const std::size_t i = Value(sql::Datetime{}).variant().index();
  return i;
}

// The kinds a stored regular expression is equal to when it matches them (their texts).
bool regex_may_equal(const Value& v) {
  return std::holds_alternative<sql::Strand>(v.variant()) || std::holds_alternative<sql::Uuid>(v.variant()) ||
         std::holds_alternative<sql::Thing>(v.variant());
}

const Value& any_regex() {
  static const Value regex(*sql::Regex::compile("."));
  return regex;
}

// A list's key sorts after the keys of the lists it begins (`[1]` after `[1, 2]`, `[]` after every
// list), while value order puts it first; the same holds inside an object, a record id or a
// geometry that holds a list. A range bound of such a variant cannot be placed by its key, so the
// range reads the variant's whole part of the index and filters it.
bool bound_key_misplaced(const Value& v) {
  return std::holds_alternative<sql::Array>(v.variant()) || std::holds_alternative<sql::Object>(v.variant()) ||
         std::holds_alternative<sql::Thing>(v.variant()) || std::holds_alternative<sql::Geometry>(v.variant());
}

// The smallest key after every key that begins with `prefix`.
kvs::Key prefix_end(kvs::Key prefix) {
  while (!prefix.empty() && prefix.back() == 0xFF) prefix.pop_back();
  if (!prefix.empty()) ++prefix.back();
  return prefix;
}

// The keys of one index: its entries' common head, and the encoded value after it.
class EntryKeys {
 public:
  static Result<EntryKeys> of(const IndexPlace& at) {
    kvs::Key head = TRY(key::key_index_prefix(at.ns, at.db, at.ix.what.value, at.ix.name.value));
    head.pop_back();  // the range's start byte
    return EntryKeys(std::move(head));
  }
  // The keys that go on from `head` (the start of an entry's value) with a value.
  static EntryKeys at(kvs::Key head) { return EntryKeys(std::move(head)); }

  kvs::Key with_value(const Value& v) const {
    kvs::Key out = head_;
    // Numbers and datetimes always encode.
    (void)key::ordered::value_ordered_write(v, out);
    return out;
  }
  // What every value of v's variant begins with.
  kvs::Key variant_start(const Value& v) const {
    kvs::Key out = with_value(v);
    out.resize(head_.size() + kVariantBytes);
    return out;
  }
  // What every number of one kind begins with: the variant, then the kind as u32 BE.
  kvs::Key number_kind_head(std::uint8_t kind) const {
    kvs::Key out = with_value(Value(Number(std::int64_t{0})));
    out.resize(head_.size() + 2 * kVariantBytes);
    out.back() = kind;
    return out;
  }
  kvs::Key with_text(kvs::Key head, std::string_view text) const {
    head.insert(head.end(), text.begin(), text.end());
    return head;
  }
  const kvs::Key& head() const { return head_; }

 private:
  explicit EntryKeys(kvs::Key head) : head_(std::move(head)) {}
  kvs::Key head_;
};

EntrySegment whole(const kvs::Key& head) { return EntrySegment{head, prefix_end(head), true}; }
// Taken by value: a caller that moves its prefix in holds it twice at most (it and its end), the
// one of a value near the record bound included.
EntrySegment starting_with(kvs::Key prefix, bool filtered) {
  kvs::Key end = prefix_end(prefix);
  return EntrySegment{std::move(prefix), std::move(end), filtered};
}

// --- numbers ---

constexpr std::int64_t kIntMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int64_t>::max();

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b < 0 ? kIntMin : kIntMax;
  return out;
}

// An integral double as an Int, held within the Int range [-2^63, 2^63).
std::int64_t clamp_to_int(double d) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (d <= -kTwoTo63) return kIntMin;
  if (d >= kTwoTo63) return kIntMax;
  return static_cast<std::int64_t>(d);
}

// Ints from 2^52 on meet a float only near it: their conversion rounds by up to 1024.
std::int64_t float_slack(double d) { return std::fabs(d) < 4503599627370496.0 ? 0 : 4096; }

// The Ints that can lie on the upper side of `b` (inclusive either way) start at or after this.
std::int64_t int_at_or_below(const Number& b) {
  if (const auto* i = std::get_if<std::int64_t>(&b)) return *i;
  if (const auto* dec = std::get_if<Decimal>(&b)) {
    if (auto v = dec->floor().to_i64()) return *v;
    return dec->is_sign_negative() ? kIntMin : kIntMax;
  }
  const double d = std::get<double>(b);
  if (std::isnan(d)) return std::signbit(d) ? kIntMin : kIntMax;
  if (std::isinf(d)) return d < 0 ? kIntMin : kIntMax;
  return saturating_add(clamp_to_int(std::floor(d)), -float_slack(d));
}

// The Ints that can lie on the lower side of `b` end at or before this.
std::int64_t int_at_or_above(const Number& b) {
  if (const auto* i = std::get_if<std::int64_t>(&b)) return *i;
  if (const auto* dec = std::get_if<Decimal>(&b)) {
    if (auto v = dec->ceil().to_i64()) return *v;
    return dec->is_sign_negative() ? kIntMin : kIntMax;
  }
  const double d = std::get<double>(b);
  if (std::isnan(d)) return std::signbit(d) ? kIntMin : kIntMax;
  if (std::isinf(d)) return d < 0 ? kIntMin : kIntMax;
  return saturating_add(clamp_to_int(std::ceil(d)), float_slack(d));
}

// The Int entries between `lo` and `hi` (open when absent).
std::optional<EntrySegment> int_segment(const EntryKeys& keys, const Number* lo, const Number* hi) {
  const std::int64_t first = lo ? int_at_or_below(*lo) : kIntMin;
  const std::int64_t last = hi ? int_at_or_above(*hi) : kIntMax;
  if (first > last) return std::nullopt;
  return EntrySegment{keys.with_value(Value(Number(first))), prefix_end(keys.with_value(Value(Number(last)))), true};
}

// The Float entries between `lo` and `hi`: a Float meets any number as the float it converts to.
std::optional<EntrySegment> float_segment(const EntryKeys& keys, const Number* lo, const Number* hi) {
  const kvs::Key kind = keys.number_kind_head(kFloat);
  EntrySegment out{kind, prefix_end(kind), true};
  if (lo) {
    const double d = sql::number_as_float(*lo);
    if (!std::isnan(d)) out.lower = keys.with_value(Value(Number(d == 0 ? -0.0 : d)));
  }
  if (hi) {
    const double d = sql::number_as_float(*hi);
    if (!std::isnan(d)) out.upper = prefix_end(keys.with_value(Value(Number(d == 0 ? 0.0 : d))));
  }
  if (!(out.lower < out.upper)) return std::nullopt;
  return out;
}

// The Decimal entries that can equal `v`: their text sorts by characters, so an equal value with
// more fraction digits ("1.50" for 1.5) lies among the texts that begin with its shortest text.
std::vector<EntrySegment> decimal_equal_segments(const EntryKeys& keys, const Number& v) {
  const kvs::Key kind = keys.number_kind_head(kDecimal);
  if (std::holds_alternative<double>(v)) return {whole(kind)};  // met as a float: anywhere
  const Decimal d = std::holds_alternative<Decimal>(v) ? std::get<Decimal>(v) : Decimal::from_i64(std::get<std::int64_t>(v));
  const std::string text = d.normalize().to_string();
  if (text.find('.') != std::string::npos) return {starting_with(keys.with_text(kind, text), true)};
  // The text itself and the texts that go on with a point: no decimal text holds a byte that
  // sorts between its terminator and ".".
  kvs::Key exact = keys.with_text(kind, text);
  exact.push_back(key::ordered::kTextEnd);
  return {EntrySegment{std::move(exact), prefix_end(keys.with_text(kind, text + ".")), true}};
}

std::vector<EntrySegment> number_equal_segments(const EntryKeys& keys, const Number& v) {
  std::vector<EntrySegment> out;
  if (auto s = int_segment(keys, &v, &v)) {
    // An Int looked up by an Int finds only its equals.
    s->filtered = !std::holds_alternative<std::int64_t>(v);
    out.push_back(std::move(*s));
  }
  if (auto s = float_segment(keys, &v, &v)) {
    // So does the one float a number meets as (both zeros are equal), but NaN.
    s->filtered = std::isnan(sql::number_as_float(v));
    out.push_back(std::move(*s));
  }
  for (EntrySegment& s : decimal_equal_segments(keys, v)) out.push_back(std::move(s));
  return out;
}

// The Number part of a range whose ends lie in it or beyond it.
std::vector<EntrySegment> number_range_segments(const EntryKeys& keys, const Number* lo, const Number* hi) {
  std::vector<EntrySegment> out;
  if (auto s = int_segment(keys, lo, hi)) out.push_back(std::move(*s));
  if (auto s = float_segment(keys, lo, hi)) out.push_back(std::move(*s));
  out.push_back(whole(keys.number_kind_head(kDecimal)));
  return out;
}

// --- datetimes ---

enum class Era : std::uint8_t { kBefore, kFourDigits, kAfter };  // years below 0, 0..9999, above

Era era_of(const std::string& text) {
  if (text.front() == '-') return Era::kBefore;
  if (text.front() == '+') return Era::kAfter;
  return Era::kFourDigits;
}

// The Datetime part of a range whose ends lie in it or beyond it: the four-digit years sort by
// their text to the second; the signed years, rare, are read whole.
std::vector<EntrySegment> datetime_range_segments(const EntryKeys& keys, const sql::Datetime* lo,
                                                  const sql::Datetime* hi) {
  const kvs::Key head = keys.variant_start(Value(sql::Datetime{}));
  const kvs::Key after_years = keys.with_text(head, "+");
  const kvs::Key before_years = keys.with_text(head, "-");
  const kvs::Key four_digits = keys.with_text(head, "0");
  std::vector<EntrySegment> out;
  const std::string lo_text = lo ? key::ordered::datetime_key_text(*lo) : std::string();
  const std::string hi_text = hi ? key::ordered::datetime_key_text(*hi) : std::string();
  const Era lo_era = lo ? era_of(lo_text) : Era::kBefore;
  const Era hi_era = hi ? era_of(hi_text) : Era::kAfter;
  if (hi_era == Era::kAfter) out.push_back(starting_with(after_years, true));
  if (lo_era == Era::kBefore) out.push_back(starting_with(before_years, true));
  if (lo_era == Era::kAfter || hi_era == Era::kBefore) return out;
  EntrySegment digits{four_digits, prefix_end(head), true};
  if (lo_era == Era::kFourDigits) digits.lower = keys.with_text(head, std::string_view(lo_text).substr(0, kSecondChars));
  if (hi_era == Era::kFourDigits) {
    digits.upper = prefix_end(keys.with_text(head, std::string_view(hi_text).substr(0, kSecondChars)));
  }
  if (digits.lower < digits.upper) out.push_back(std::move(digits));
  return out;
}

// The special part of variant `variant` within a range, with each end that lies in that variant.
std::vector<EntrySegment> variant_range_segments(const EntryKeys& keys, std::size_t variant, const RangeBound& from,
                                                 const RangeBound& to) {
  const bool lo_here = !is_open(from) && from.value.variant().index() == variant;
  const bool hi_here = !is_open(to) && to.value.variant().index() == variant;
  if (variant == number_variant()) {
    return number_range_segments(keys, lo_here ? &std::get<Number>(from.value.variant()) : nullptr,
                                 hi_here ? &std::get<Number>(to.value.variant()) : nullptr);
  }
  return datetime_range_segments(keys, lo_here ? &std::get<sql::Datetime>(from.value.variant()) : nullptr,
                                 hi_here ? &std::get<sql::Datetime>(to.value.variant()) : nullptr);
}

// --- lists and objects holding numbers ---

Result<void> write_value(const Value& v, kvs::Key& out) {
  auto written = key::ordered::value_ordered_write(v, out);
  if (!written) return fail(err::Encode{std::move(written).error()});
  return {};
}

// The first part of a value whose equals may be keyed apart: a number, or a zero coordinate of a
// shape (0.0 and -0.0 are equal, and their keys differ from their first byte on).
struct LoosePart {
  const Number* number = nullptr;
  bool zero_coordinate = false;
  explicit operator bool() const { return number != nullptr || zero_coordinate; }
};

// Calls `f` on every point of the shape `g` (const or not).
template <class G, class F>
void for_each_coordinate(G& g, F&& f) {
  using Shapes = std::conditional_t<std::is_const_v<G>, const sql::Geometry::variant, sql::Geometry::variant>;
  std::visit(
      [&](auto& shape) {
        using S = std::decay_t<decltype(shape)>;
        const auto line = [&](auto& l) {
          for (auto& p : l.points) f(p);
        };
        const auto polygon = [&](auto& p) {
          line(p.exterior);
          for (auto& l : p.interiors) line(l);
        };
        if constexpr (std::is_same_v<S, sql::geo::Point>) {
          f(shape);
        } else if constexpr (std::is_same_v<S, sql::geo::Line>) {
          line(shape);
        } else if constexpr (std::is_same_v<S, sql::geo::Polygon>) {
          polygon(shape);
        } else if constexpr (std::is_same_v<S, sql::geo::MultiPoint>) {
          for (auto& p : shape.points) f(p);
        } else if constexpr (std::is_same_v<S, sql::geo::MultiLine>) {
          for (auto& l : shape.lines) line(l);
        } else if constexpr (std::is_same_v<S, sql::geo::MultiPolygon>) {
          for (auto& p : shape.polygons) polygon(p);
        } else {
          for (auto& member : shape.geometries) for_each_coordinate(member, f);
        }
      },
      static_cast<Shapes&>(g));
}

bool has_zero_coordinate(const sql::Geometry& g) {
  bool zero = false;
  for_each_coordinate(g, [&](const sql::geo::Point& p) { zero = zero || p.x == 0 || p.y == 0; });
  return zero;
}

// The ids that hold values: a list or an object.
const sql::Array* id_array(const Value& v) {
  const auto* t = std::get_if<sql::Thing>(&v.variant());
  return t ? std::get_if<sql::Array>(&t->id) : nullptr;
}
const sql::Object* id_object(const Value& v) {
  const auto* t = std::get_if<sql::Thing>(&v.variant());
  return t ? std::get_if<sql::Object>(&t->id) : nullptr;
}

// Writes the key of a shape up to its first zero coordinate: the key with every zero's sign
// turned differs from it first there.
Result<void> write_until_zero(const Value& v, const sql::Geometry& g, kvs::Key& out) {
  kvs::Key own;
  TRY(write_value(v, own));
  sql::Geometry turned = g;
  for_each_coordinate(turned, [](sql::geo::Point& p) {
    if (p.x == 0) p.x = std::signbit(p.x) ? 0.0 : -0.0;
    if (p.y == 0) p.y = std::signbit(p.y) ? 0.0 : -0.0;
  });
  kvs::Key other;
  TRY(write_value(Value(std::move(turned)), other));
  const auto at = std::ranges::mismatch(own, other).in1;
  out.insert(out.end(), own.begin(), at);
  return {};
}

// Writes the key of `v` up to its first loose part (a list, an object or a record id holding
// values is its head, its parts' keys, then its end) and gives that part; writes all of it and
// gives none when it holds none.
Result<LoosePart> write_until_loose(const Value& v, kvs::Key& out) {
  if (const auto* n = std::get_if<Number>(&v.variant())) return LoosePart{.number = n};
  if (const auto* g = std::get_if<sql::Geometry>(&v.variant()); g && has_zero_coordinate(*g)) {
    TRY(write_until_zero(v, *g, out));
    return LoosePart{.zero_coordinate = true};
  }
  const sql::Array* a = std::get_if<sql::Array>(&v.variant());
  const sql::Object* o = std::get_if<sql::Object>(&v.variant());
  Value empty_head = a ? Value(sql::Array{}) : Value(sql::Object{});
  if (!a && !o) {
    a = id_array(v);
    o = id_object(v);
    if (!a && !o) {
      TRY(write_value(v, out));
      return LoosePart{};
    }
    const std::string& tb = std::get<sql::Thing>(v.variant()).tb;
    empty_head = a ? Value(sql::Thing{tb, sql::Id(sql::Array{})}) : Value(sql::Thing{tb, sql::Id(sql::Object{})});
  }
  TRY(write_value(empty_head, out));
  const std::uint8_t end = out.back();
  out.pop_back();
  if (a) {
    for (const Value& e : a->values) {
      if (const LoosePart part = TRY(write_until_loose(e, out))) return part;
    }
  } else {
    for (const auto& [name, e] : o->entries) {
      auto named = key::ordered::write_text(out, name);
      if (!named) return fail(err::Encode{std::move(named).error()});
      if (const LoosePart part = TRY(write_until_loose(e, out))) return part;
    }
  }
  out.push_back(end);
  return LoosePart{};
}

// The entries that can equal a value `v` holding a loose part: those that share its key up to
// that part and go on with a key of an equal number or either zero, each filtered for the rest.
Result<std::vector<EntrySegment>> holder_equal_segments(const EntryKeys& keys, const Value& v) {
  kvs::Key prefix = keys.head();
  const LoosePart first = TRY(write_until_loose(v, prefix));
  if (!first) return std::vector<EntrySegment>{starting_with(prefix, true)};
  std::vector<EntrySegment> out;
  if (first.number != nullptr) {
    out = number_equal_segments(EntryKeys::at(std::move(prefix)), *first.number);
  } else {
    for (const double zero : {-0.0, 0.0}) {
      kvs::Key at = prefix;
      key::ordered::write_f64(at, zero);
      out.push_back(starting_with(at, true));
    }
  }
  for (EntrySegment& s : out) s.filtered = true;
  return out;
}

Result<kvs::Key> bound_key(const IndexPlace& at, const sql::Value& v, bool before) {
  const sql::Value fd[] = {v};
  return before ? key::key_index_values_prefix(at.ns, at.db, at.ix.what.value, at.ix.name.value, fd)
                : key::key_index_values_suffix(at.ns, at.db, at.ix.what.value, at.ix.name.value, fd);
}

}  // namespace

bool value_keys_scattered(const sql::Value& v) {
  const std::size_t i = v.variant().index();
  return i == number_variant() || i == datetime_variant();
}

bool holds_number(const Value& v) {
  if (std::holds_alternative<Number>(v.variant())) return true;
  if (const auto* g = std::get_if<sql::Geometry>(&v.variant())) return has_zero_coordinate(*g);
  const sql::Array* a = std::get_if<sql::Array>(&v.variant());
  const sql::Object* o = std::get_if<sql::Object>(&v.variant());
  if (!a && !o) {
    a = id_array(v);
    o = id_object(v);
  }
  if (a) return std::ranges::any_of(a->values, holds_number);
  if (o) return std::ranges::any_of(o->entries, [](const auto& e) { return holds_number(e.second); });
  return false;
}

bool equal_keys_scattered(const sql::Value& v) {
  return value_keys_scattered(v) || holds_number(v) || regex_may_equal(v);
}

Result<std::vector<EntrySegment>> equal_segments(const IndexPlace& at, const sql::Value& v) {
  const EntryKeys keys = TRY(EntryKeys::of(at));
  if (const auto* n = std::get_if<Number>(&v.variant())) return number_equal_segments(keys, *n);
  // A datetime's text names its instant alone: its equals share its key.
  std::vector<EntrySegment> out =
      holds_number(v) ? TRY(holder_equal_segments(keys, v))
                      : std::vector<EntrySegment>{EntrySegment{TRY(bound_key(at, v, true)), TRY(bound_key(at, v, false)), false}};
  // A stored regular expression equals every text it matches: all of them are read, for the
  // record's own test to judge (few records hold one).
  if (regex_may_equal(v)) out.push_back(starting_with(keys.variant_start(any_regex()), false));
  return out;
}

Result<std::vector<EntrySegment>> first_column_equal_segments(const IndexPlace& at, const sql::Value& v) {
  const EntryKeys keys = TRY(EntryKeys::of(at));
  if (const auto* n = std::get_if<Number>(&v.variant())) return number_equal_segments(keys, *n);
  std::vector<EntrySegment> out;
  if (holds_number(v)) {
    out = TRY(holder_equal_segments(keys, v));
  } else {
    kvs::Key own = keys.head();
    auto written = key::ordered::value_ordered_write(v, own);
    if (!written) return fail(err::Encode{std::move(written).error()});
    out.push_back(starting_with(std::move(own), false));
  }
  // A regular expression equals the texts, uuids and record ids it matches: the entries of the
  // other side are all read, for the caller to judge.
  if (regex_may_equal(v)) out.push_back(starting_with(keys.variant_start(any_regex()), false));
  if (std::holds_alternative<sql::Regex>(v.variant())) {
    for (const Value& kind : {Value(sql::Strand{}), Value(sql::Uuid{}), Value(sql::Thing{"t", sql::Id(std::int64_t{0})})}) {
      out.push_back(starting_with(keys.variant_start(kind), false));
    }
  }
  return out;
}

Result<std::vector<EntrySegment>> range_segments(const IndexPlace& at, const RangeBound& from, const RangeBound& to) {
  const EntryKeys keys = TRY(EntryKeys::of(at));
  // The whole stretch in key order; an end in a scattered variant takes that variant whole.
  kvs::Key lower;
  if (is_open(from)) {
    lower = TRY(key::key_index_prefix(at.ns, at.db, at.ix.what.value, at.ix.name.value));
  } else if (value_keys_scattered(from.value) || bound_key_misplaced(from.value)) {
    lower = keys.variant_start(from.value);
  } else {
    lower = TRY(bound_key(at, from.value, from.inclusive));
  }
  kvs::Key upper;
  if (is_open(to)) {
    upper = TRY(key::key_index_suffix(at.ns, at.db, at.ix.what.value, at.ix.name.value));
  } else if (value_keys_scattered(to.value) || bound_key_misplaced(to.value)) {
    upper = prefix_end(keys.variant_start(to.value));
  } else {
    upper = TRY(bound_key(at, to.value, !to.inclusive));
  }
  std::vector<EntrySegment> out;
  if (!(lower < upper)) return out;
  // The scattered variants inside the stretch, in key order, each replaced by its own segments.
  std::vector<std::size_t> scattered{number_variant(), datetime_variant()};
  std::ranges::sort(scattered);
  kvs::Key next = std::move(lower);
  for (const std::size_t variant : scattered) {
    kvs::Key start = variant == number_variant() ? keys.variant_start(Value(Number(std::int64_t{0})))
                                                 : keys.variant_start(Value(sql::Datetime{}));
    kvs::Key end = prefix_end(start);
    if (!(start < upper) || !(next < end)) continue;  // the variant lies outside the stretch
    if (next < start) out.push_back(EntrySegment{next, start, true});
    for (EntrySegment& s : variant_range_segments(keys, variant, from, to)) out.push_back(std::move(s));
    next = std::move(end);
  }
  if (next < upper) out.push_back(EntrySegment{std::move(next), std::move(upper), true});
  return out;
}

bool value_meets(const sql::Value& v, const EntryCondition& cond) {
  if (!is_open(cond.from)) {
    const std::partial_ordering c = sql::value_partial_cmp(v, cond.from.value);
    if (!(c == std::partial_ordering::greater || (cond.from.inclusive && c == std::partial_ordering::equivalent))) {
      return false;
    }
  }
  if (!is_open(cond.to)) {
    const std::partial_ordering c = sql::value_partial_cmp(v, cond.to.value);
    if (!(c == std::partial_ordering::less || (cond.to.inclusive && c == std::partial_ordering::equivalent))) {
      return false;
    }
  }
  return true;
}

Result<std::size_t> entry_head_size(const IndexPlace& at) {
  const EntryKeys keys = TRY(EntryKeys::of(at));
  return keys.head().size();
}

Result<std::vector<sql::Value>> entry_key_values(std::size_t head_size, kvs::KeyRef key) {
  if (key.size() < head_size) return fail(err::Internal{"an index entry key is shorter than its index's head"});
  key::ordered::Reader in(key.subspan(head_size));
  std::vector<sql::Value> out;
  while (!in.empty() && !in.take_list_end()) {
    auto v = key::ordered::value_ordered_read(in);
    if (!v) return fail(err::Decode{std::move(v).error()});
    out.push_back(std::move(*v));
  }
  return out;
}

Result<bool> entry_value_meets(std::size_t head_size, kvs::KeyRef key, const EntryCondition& cond) {
  if (key.size() < head_size) return fail(err::Internal{"an index entry key is shorter than its index's head"});
  key::ordered::Reader in(key.subspan(head_size));
  if (in.take_list_end()) return false;
  auto v = key::ordered::value_ordered_read(in);
  if (!v) return fail(err::Decode{std::move(v).error()});
  return value_meets(*v, cond);
}

}  // namespace tolvane::idx
