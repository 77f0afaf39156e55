/*
 * Parses geometry values from query text, either a parenthesised pair of numbers or a braced
 * object with a type member and a content member. The object form tries one rule per type name;
 * each pairs the name with a content rule, and the nested coordinate lists share one
 * bracketed-list helper. A recoverable miss lets the next alternative start again from the same
 * input, while a final failure stops them all. Rings are closed in the content rules, after the
 * coordinates are read. Collections call the top rule again for each member, so nesting is bounded
 * by the depth guard there.
 */
#include "engine/syn/literal/geometry_literal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace geometry_forms {

using sql::geo::Line;
using sql::geo::Point;
using sql::geo::Polygon;

// Passes the alternative (a point, line, polygon and so on) to the outcome's in-place constructor,
// so content rules need not build a Geometry first.
template <class A>
Outcome<sql::Geometry> geometry_success(Input rest, A&& alternative) {
  return Outcome<sql::Geometry>(std::in_place, rest, std::forward<A>(alternative));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Counts the digits from pos on. A pos equal to the input size is fine and gives 0, which callers
// rely on after a final "." or "e".
std::size_t digits_at(Input in, std::size_t pos) {
  std::size_t n = pos;
  while (n < in.size() && is_digit(in[n])) ++n;
  return n - pos;
}

// A bracketed list of items: "[", items separated by commas (one before "]" allowed), "]". With
// `first_required` the "]" check is skipped before the first item. A missing "," or "]" after an
// item ends the parse with the missing-delimiter error.
template <class Item>
auto bracketed_list(Input in, Item&& item, bool first_required = false)
    -> Outcome<std::vector<rule_value_t<Item>>> {
  // The position of "[" is kept for the missing-delimiter error below.
  auto [after_open, opened] = PARSE(open_bracket(in));
  std::vector<rule_value_t<Item>> items;
  Input at = after_open;
  bool first = true;
  for (;;) {
    // This check also runs after each comma, which is what permits "[a, b,]". With first_required,
    // "[]" goes to the item rule instead and becomes its miss, so a successful result then holds
    // at least one item.
    if (!(first && first_required) && at.starts_with(']')) return success(at.substr(1), std::move(items));
    first = false;
    auto [after_item, value] = PARSE(item(at));
    items.push_back(std::move(value));
    // A comma rule that does not match is no error yet: the list may simply end here.
    if (auto sep = comma_sep(after_item); sep.has_value()) {
      at = sep->rest;
      continue;
    }
    // No space is skipped before this test, so an item rule has to consume the space behind its
    // item. With one that does not, "[a ]" would be reported as unclosed.
    if (after_item.starts_with(']')) return success(after_item.substr(1), std::move(items));
    // Final, not recoverable: once an item has been read, no other geometry shape is tried. The
    // error points past the space, at the text found in place of the separator.
    return failure(ParseError::UnclosedDelimiter{opened, optional_space(after_item)});
  }
}

// A member key, then optional space, ":" and optional space.
Outcome<Unit> member_key(Input in, std::string_view key) {
  auto [after_key, k] = PARSE(geo_key(in, key));
  (void)k;
  const Input at = optional_space(after_key);
  // The colon also finishes the key check. A bare key matches as a prefix, so "types: 1" gets past
  // geo_key with "s" left and is turned away here.
  if (!at.starts_with(':')) return plain(at);
  return success(optional_space(at.substr(1)));
}

// A different type name is a recoverable miss, which is how the object form moves on to its next
// type.
Outcome<Unit> type_member(Input in, std::string_view name) {
  auto [after_key, k] = PARSE(member_key(in, "type"));
  (void)k;
  return geo_type_name(after_key, name);
}

// Appends the first point unless the ring already ends on it. A ring of one point stays as it is,
// since its first and last are the same. NaN is unequal to itself, so a ring starting with a NaN
// coordinate gets the copy even if its points look alike: two points (NaN, 0) become three.
void close_ring(Line& ring) {
  // front() and back() are undefined on an empty vector, and "[[]]" does produce an empty ring.
  if (ring.points.empty()) return;
  const Point first = ring.points.front();
  const Point last = ring.points.back();
  if (first.x != last.x || first.y != last.y) ring.points.push_back(first);
}

Polygon closed(Polygon p) {
  close_ring(p.exterior);
  for (Line& ring : p.interiors) close_ring(ring);
  return p;
}

// The content member of one geometry type, as a Geometry.
using ContentRule = Outcome<sql::Geometry> (*)(Input);

// type member and content member in either order, separated by a comma.
Outcome<sql::Geometry> typed_object(Input in, std::string_view name, ContentRule content) {
  // When the content misses after a matching type, the other order is tried next and misses at the
  // first member, so the reported position is the start of the members, not the bad coordinate.
  auto type_first = [&](Input i) -> Outcome<sql::Geometry> {
    auto [after_type, t] = PARSE(type_member(i, name));
    (void)t;
    auto [after_sep, s] = PARSE(comma_sep(after_type));
    (void)s;
    return content(after_sep);
  };
  // Here the content is read before the type is known. "[[0, 0], [1, 1]]" suits both LineString
  // and MultiPoint, so it is read under the first, dropped when the type name differs, and read
  // again under the second.
  auto content_first = [&](Input i) -> Outcome<sql::Geometry> {
    auto [after_content, g] = PARSE(content(i));
    auto [after_sep, s] = PARSE(comma_sep(after_content));
    (void)s;
    auto [rest, t] = PARSE(type_member(after_sep, name));
    (void)t;
    return success_assigned(rest, std::move(g));
  };
  return alt(in, type_first, content_first);
}

Outcome<sql::Geometry> point_content(Input in) {
  auto [after_key, k] = PARSE(member_key(in, "coordinates"));
  (void)k;
  auto [rest, p] = PARSE(point_coordinates(after_key));
  return geometry_success(rest, p);
}

Outcome<sql::Geometry> line_content(Input in) {
  auto [after_key, k] = PARSE(member_key(in, "coordinates"));
  (void)k;
  auto [rest, line] = PARSE(line_coordinates(after_key));
  return geometry_success(rest, std::move(line));
}

// Closing happens on the finished polygon, because polygon_coordinates returns rings as written:
// (0, 0), (1, 0), (1, 1) gains a last (0, 0).
Outcome<sql::Geometry> polygon_content(Input in) {
  auto [after_key, k] = PARSE(member_key(in, "coordinates"));
  (void)k;
  auto [rest, polygon] = PARSE(polygon_coordinates(after_key));
  return geometry_success(rest, closed(std::move(polygon)));
}

// The written form equals that of a line, so the line rule is reused and only its points are kept.
// They are not closed, and an empty list is accepted.
Outcome<sql::Geometry> multipoint_content(Input in) {
  auto [after_key, k] = PARSE(member_key(in, "coordinates"));
  (void)k;
  auto [rest, line] = PARSE(line_coordinates(after_key));
  return geometry_success(rest, sql::geo::MultiPoint{std::move(line.points)});
}

Outcome<sql::Geometry> multiline_content(Input in) {
  auto [after_key, k] = PARSE(member_key(in, "coordinates"));
  (void)k;
  // Empty lists are allowed at both levels, so "[]" and "[[]]" both read.
  auto [rest, lines] = PARSE(bracketed_list(after_key, line_coords_item));
  return geometry_success(rest, sql::geo::MultiLine{std::move(lines)});
}

Outcome<sql::Geometry> multipolygon_content(Input in) {
  auto [after_key, k] = PARSE(member_key(in, "coordinates"));
  (void)k;
  // The flag demands at least one polygon. Each polygon needs at least one ring in turn, though
  // that ring may be empty.
  auto [rest, polygons] = PARSE(bracketed_list(after_key, polygon_coords_item, true));
  sql::geo::MultiPolygon out;
  out.polygons.reserve(polygons.size());
  for (Polygon& p : polygons) out.polygons.push_back(closed(std::move(p)));
  return geometry_success(rest, std::move(out));
}

// Recursion point for collections: each member goes through geometry_literal and takes a depth
// level of its own. The trailing space is consumed because the list helper expects "]" directly
// after an item.
Outcome<sql::Geometry> geometry_item(Input in) {
  auto [after, g] = PARSE(geometry_literal(in));
  return success_assigned(optional_space(after), std::move(g));
}

Outcome<sql::Geometry> collection_content(Input in) {
  auto [after_key, k] = PARSE(member_key(in, "geometries"));
  (void)k;
  auto [rest, geometries] = PARSE(bracketed_list(after_key, geometry_item));
  return geometry_success(rest, sql::geo::Collection{std::move(geometries)});
}

// coordinate skips no space itself, so in "( -1.5 , 2e3 )" the parenthesis and comma rules have to
// take it.
Outcome<sql::Geometry> bare_point(Input in) {
  auto [after_open, opened] = PARSE(open_paren(in));
  (void)opened;
  auto [after_x, x] = PARSE(coordinate(after_open));
  auto [after_sep, s] = PARSE(comma_sep(after_x));
  (void)s;
  auto [after_y, y] = PARSE(coordinate(after_sep));
  auto [rest, close] = PARSE(close_paren(after_y));
  (void)close;
  return geometry_success(rest, Point{x, y});
}

Outcome<sql::Geometry> object_form(Input in) {
  auto [after_open, opened] = PARSE(open_brace(in));
  (void)opened;
  // Name matches are exact and include both quotes, so "Polygon" cannot match inside
  // "MultiPolygon".
  auto [after_members, g] = PARSE(alt(
      after_open, [](Input i) { return typed_object(i, "Point", point_content); },
      [](Input i) { return typed_object(i, "LineString", line_content); },
      [](Input i) { return typed_object(i, "Polygon", polygon_content); },
      [](Input i) { return typed_object(i, "MultiPoint", multipoint_content); },
      [](Input i) { return typed_object(i, "MultiLineString", multiline_content); }, multipolygon_object,
      [](Input i) { return typed_object(i, "GeometryCollection", collection_content); }));
  Input at = optional_space(after_members);
  // At most one trailing comma is taken. A further member such as "extra: 1" then misses at its
  // key, recoverably, so the caller may still read the braces as an ordinary object.
  if (at.starts_with(',')) at = optional_space(at.substr(1));
  if (!at.starts_with('}')) return plain(at);
  return success_assigned(at.substr(1), std::move(g));
}

// nan, infinity, inf in any letter case (the longer word first).
Outcome<double> special_coordinate(Input in) {
  if (tag_no_case(in, "nan").has_value()) return success(in.substr(3), std::numeric_limits<double>::quiet_NaN());
  // With "inf" tested first, "infinity" would succeed after three letters and leave "inity"
  // unread.
  if (tag_no_case(in, "infinity").has_value()) return success(in.substr(8), std::numeric_limits<double>::infinity());
  if (tag_no_case(in, "inf").has_value()) return success(in.substr(3), std::numeric_limits<double>::infinity());
  return plain(in);
}

}  // namespace geometry_forms
}  // namespace

// A bare key is matched as a prefix only, so "types" succeeds with "s" left over; callers must
// check what follows.
Outcome<Unit> geo_key(Input in, std::string_view key) {
  if (in.starts_with(key)) return success(in.substr(key.size()));
  for (const char quote : {'\'', '"'}) {
    // The size test comes first and keeps the index of the closing quote in range. Both ends are
    // compared with the same quote, so 'type" does not match.
    if (in.size() >= key.size() + 2 && in[0] == quote && in.substr(1, key.size()) == key && in[key.size() + 1] == quote)
      return success(in.substr(key.size() + 2));
  }
  return plain(in);
}

Outcome<Unit> geo_type_name(Input in, std::string_view name) {
  for (const char quote : {'\'', '"'}) {
    if (in.size() >= name.size() + 2 && in[0] == quote && in.substr(1, name.size()) == name &&
        in[name.size() + 1] == quote)
      return success(in.substr(name.size() + 2));
  }
  return plain(in);
}

// Scans the extent of the number by hand, then converts exactly that text. The scan decides what
// is accepted: digits are needed before or after the point, so "1." and ".5" pass while "." alone
// does not.
Outcome<double> coordinate(Input in) {
  std::size_t pos = 0;
  if (!in.empty() && (in[0] == '+' || in[0] == '-')) pos = 1;
  const std::size_t start = pos;
  const std::size_t whole = geometry_forms::digits_at(in, pos);
  pos += whole;
  std::size_t fraction = 0;
  if (pos < in.size() && in[pos] == '.') {
    fraction = geometry_forms::digits_at(in, pos + 1);
    // With no digit on either side the point is not consumed, and the check below treats the text
    // as having no number.
    if (whole > 0 || fraction > 0) pos += 1 + fraction;
  }
  if (whole == 0 && fraction == 0) {
    // The words are tried only when no sign was read, so "-inf" is a miss.
    if (start == 0) return geometry_forms::special_coordinate(in);
    return plain(in);
  }
  if (pos < in.size() && (in[pos] == 'e' || in[pos] == 'E')) {
    std::size_t exp = pos + 1;
    if (exp < in.size() && (in[exp] == '+' || in[exp] == '-')) ++exp;
    const std::size_t exp_digits = geometry_forms::digits_at(in, exp);
    // Final error: digits followed by "e" are taken as a number for certain. It points behind the
    // "e" and its optional sign, where the digits should start.
    if (exp_digits == 0) return failure(ParseError::Plain{in.substr(exp)});
    pos = exp + exp_digits;
  }
  // from_chars takes no leading "+".
  const Input text = in.substr(in[0] == '+' ? 1 : 0, in[0] == '+' ? pos - 1 : pos);
  double value = 0;
  // Works on a pointer range and ignores the locale, so the input needs no terminating zero and
  // "." is the decimal point everywhere.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range: the nearest double is an infinity or zero, as the text's magnitude says.
  if (ec == std::errc::result_out_of_range) {
    const bool negative = text.starts_with('-');
    const std::size_t e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && text.substr(e + 1).starts_with('-');
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) value = -value;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return plain(in);
  }
  return success(in.substr(pos), value);
}

// Takes exactly two numbers. Unlike the lists it allows no trailing comma, so "[1, 2, 3]" and "[1,
// 2,]" both miss at the second comma, and these misses are recoverable.
Outcome<sql::geo::Point> point_coordinates(Input in) {
  if (!in.starts_with('[')) return plain(in);
  auto [after_x, x] = PARSE(coordinate(optional_space(in.substr(1))));
  Input at = optional_space(after_x);
  if (!at.starts_with(',')) return plain(at);
  auto [after_y, y] = PARSE(coordinate(optional_space(at.substr(1))));
  at = optional_space(after_y);
  if (!at.starts_with(']')) return plain(at);
  return success(at.substr(1), sql::geo::Point{x, y});
}

Outcome<sql::geo::Line> line_coordinates(Input in) {
  // Adds the trailing space that the list helper leaves to its items.
  auto item = [](Input i) -> Outcome<sql::geo::Point> {
    auto [rest, p] = PARSE(point_coordinates(i));
    return success(optional_space(rest), p);
  };
  auto [rest, points] = PARSE(geometry_forms::bracketed_list(in, item));
  return success(rest, sql::geo::Line{std::move(points)});
}

Outcome<sql::geo::Line> line_coords_item(Input in) {
  auto [rest, line] = PARSE(line_coordinates(in));
  return success(optional_space(rest), std::move(line));
}

Outcome<sql::geo::Polygon> polygon_coordinates(Input in) {
  auto [rest, rings] = PARSE(geometry_forms::bracketed_list(in, line_coords_item, true));
  sql::geo::Polygon p;
  // front() is valid because the list was read with its first item required.
  p.exterior = std::move(rings.front());
  for (std::size_t i = 1; i < rings.size(); ++i) p.interiors.push_back(std::move(rings[i]));
  return success(rest, std::move(p));
}

Outcome<sql::geo::Polygon> polygon_coords_item(Input in) {
  auto [rest, polygon] = PARSE(polygon_coordinates(in));
  return success(optional_space(rest), std::move(polygon));
}

Outcome<sql::Geometry> multipolygon_object(Input in) {
  return geometry_forms::typed_object(in, "MultiPolygon", geometry_forms::multipolygon_content);
}

// Every nested geometry passes through this guard, which bounds the recursion of collections. The
// two forms begin with different characters, so when the point form misses after "(", the object
// form misses at the very start and that position is reported.
Outcome<sql::Geometry> geometry_literal(Input in) {
  return with_depth(in, [](Input i) { return alt(i, geometry_forms::bare_point, geometry_forms::object_form); });
}

}  // namespace tolvane::syn
