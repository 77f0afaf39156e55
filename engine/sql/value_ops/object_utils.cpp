/*
 * Gathers small helpers for objects, projections, LIVE statements and uuid texts. The two
 * validators only seed a list of pointers to their top-level values and leave the walk to
 * check_computed, which adds nested values to the same list. Those pointers refer into the
 * caller's object or array, which has to stay unchanged during the walk. The uuid parser reads its
 * text in one pass and turns each failure into an Encode error through bad_uuid.
 */
#include "engine/sql/value_ops/object_utils.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/fetch.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace {

// The check walks with a list of pending values, so nesting of any depth is fine.
Result<void> check_computed(std::vector<const Value*> pending) {
  // The list is used as a stack: the value taken is the last one pushed, and its children go on
  // top, so a nested value is finished before its next sibling is looked at.
  while (!pending.empty()) {
    const Value* v = pending.back();
    pending.pop_back();
    const bool ok = std::visit(
        [&](const auto& x) -> bool {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Array>) {
            // Pushed back to front so that they are popped front to back: for [a, b], b goes on
            // first and a is checked first. The error is the same either way, but the order of the
            // check follows the text.
            for (auto it = x.values.rbegin(); it != x.values.rend(); ++it) pending.push_back(&*it);
            return true;
          } else if constexpr (std::is_same_v<T, Object>) {
            for (auto it = x.entries.rbegin(); it != x.entries.rend(); ++it) pending.push_back(&it->second);
            return true;
          } else {
            // This is a list of what is accepted, so an alternative added to Value later is
            // refused until it is named here. A Thing passes as it stands, without a look at its
            // contents.
            return std::is_same_v<T, Value::None> || std::is_same_v<T, Value::Null> ||
                   std::is_same_v<T, bool> || std::is_same_v<T, Number> ||
                   std::is_same_v<T, Strand> || std::is_same_v<T, Duration> ||
                   std::is_same_v<T, Datetime> || std::is_same_v<T, Uuid> ||
                   std::is_same_v<T, Geometry> || std::is_same_v<T, Bytes> ||
                   std::is_same_v<T, Thing>;
          }
        },
        v->variant());
    // The first refusal ends the walk and leaves the remaining pending values unchecked.
    if (!ok) return fail(err::NonComputed{});
  }
  return {};
}

std::unexpected<EngineError> bad_uuid(std::string reason) {
  return fail(err::Encode{err::KeyEncodeError::message(std::move(reason))});
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // A negative result marks a character that is no hex digit, as 0 to 15 are all real digits.
  return -1;
}

}  // namespace

std::optional<Thing> object_id_entry(const Object& object) {
  const auto it = object.entries.find("id");
  if (it == object.entries.end()) return std::nullopt;
  // An "id" holding anything but a Thing gives the same empty result as a missing one.
  if (const auto* t = std::get_if<Thing>(&it->second.variant())) return *t;
  return std::nullopt;
}

Result<void> object_validate_computed(const Object& object) {
  std::vector<const Value*> pending;
  for (auto it = object.entries.rbegin(); it != object.entries.rend(); ++it) pending.push_back(&it->second);
  return check_computed(std::move(pending));
}

Result<void> array_validate_computed(const Array& array) {
  std::vector<const Value*> pending;
  for (auto it = array.values.rbegin(); it != array.values.rend(); ++it) pending.push_back(&*it);
  return check_computed(std::move(pending));
}

bool fields_contain_all(const Fields& fields) {
  for (const Field& f : fields.fields) {
    if (std::holds_alternative<Field::All>(f)) return true;
  }
  return false;
}

LiveStatement live_statement_build(Fields expr, Value what, std::optional<Cond> cond,
                                   std::optional<Fetchs> fetch) {
  LiveStatement s;
  // The id and the node are drawn by separate calls, so they are independent of each other.
  s.id = uuid_v4();
  s.node = uuid_v4();
  s.expr = std::move(expr);
  s.what = std::move(what);
  s.cond = std::move(cond);
  s.fetch = std::move(fetch);
  return s;
}

std::vector<Value> value_seq_begin(std::optional<std::size_t> hint) {
  std::vector<Value> out;
  // The hint comes from outside: never reserve more than a modest amount ahead on its word.
  if (hint) out.reserve(std::min<std::size_t>(*hint, 4096));
  return out;
}

Result<Uuid> uuid_from_text(std::string_view text) {
  // The length alone picks the form: 36 characters must have the separators, and 32 must be digits
  // throughout.
  const bool hyphenated = text.size() == 36;
  if (!hyphenated && text.size() != 32) {
    return bad_uuid("invalid uuid length: expected 32 or 36 characters, found " +
                    std::to_string(text.size()));
  }
  Uuid u;
  std::size_t byte = 0;
  // The step is left to the body, which advances by 1 over a separator and by 2 over a pair of
  // digits.
  for (std::size_t i = 0; i < text.size();) {
    // The groups before and between these positions have an even number of digits, so a pair never
    // straddles a separator.
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') {
        return bad_uuid("invalid uuid group separator at position " + std::to_string(i + 1));
      }
      ++i;
      continue;
    }
    const int hi = hex_digit(text[i]);
    const int lo = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) {
      // Positions are counted from 1 and the first bad digit of the pair is named: with a bad
      // character at index 1, i is 0 and the message says 2.
      return bad_uuid("invalid uuid character at position " +
                      std::to_string(hi < 0 ? i + 1 : i + 2));
    }
    // The first digit is the high half, so "af" gives 10 * 16 + 15 = 175. Both accepted lengths
    // hold 32 digits, which makes 16 bytes.
    u.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return u;
}

}  // namespace tolvane::sql
