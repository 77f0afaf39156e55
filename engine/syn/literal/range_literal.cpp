#include "engine/syn/literal/range_literal.h"

#include "engine/sql/value/range.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/literal/thing_literal.h"

namespace tolvane::syn {
namespace {

// A key directly followed by `marker`; the key alone when the marker does not follow is a
// recoverable Plain after the key.
Outcome<sql::Id> key_then_char(Input in, char marker) {
  auto [rest, id] = PARSE(record_id_key(in));
  if (!rest.starts_with(marker)) return plain(rest);
  return success_assigned(rest.substr(1), std::move(id));
}

// The bound is built in the result and the key assigned into it (see success_assigned).
template <class B>
Outcome<sql::Bound> bound_of(Outcome<sql::Id> r) {
  if (!r.has_value()) return pass(std::move(r).error());
  Outcome<sql::Bound> out(std::in_place, r->rest, sql::Bound(B{}));
  std::get<B>(out->value).id = std::move(r->value);
  return out;
}
Outcome<sql::Bound> excluded(Outcome<sql::Id> r) { return bound_of<sql::Bound::Excluded>(std::move(r)); }
Outcome<sql::Bound> included(Outcome<sql::Id> r) { return bound_of<sql::Bound::Included>(std::move(r)); }

// A recoverable miss of a bound leaves that side unbounded; a failure passes.
Outcome<sql::Bound> bound_or_unbounded(Outcome<sql::Bound> r, Input at) {
  if (r.has_value() || r.error().is_failure()) return r;
  return success_assigned(at, sql::Bound(sql::Bound::Unbounded{}));
}

}  // namespace

Outcome<sql::Id> inclusive_end_bound(Input in, char marker) {
  if (!in.starts_with(marker)) return plain(in);
  return record_id_key(in.substr(1));
}

Outcome<sql::Bound> range_start_bound(Input in) {
  return alt(
      in, [](Input i) { return excluded(key_then_char(i, '>')); },
      [](Input i) { return included(record_id_key(i)); });
}

Outcome<sql::Bound> range_end_bound(Input in) {
  return alt(
      in, [](Input i) { return included(inclusive_end_bound(i, '=')); },
      [](Input i) { return excluded(record_id_key(i)); });
}

Outcome<sql::Range> record_range(Input in) {
  auto [after_table, tb] = PARSE(ident_raw(in));
  if (!after_table.starts_with(':')) return plain(after_table);
  const Input after_colon = after_table.substr(1);
  auto [after_beg, beg] = PARSE(bound_or_unbounded(range_start_bound(after_colon), after_colon));
  if (!after_beg.starts_with('.')) return plain(after_beg);
  if (!after_beg.substr(1).starts_with('.')) return plain(after_beg.substr(1));
  const Input after_dots = after_beg.substr(2);
  auto [rest, end] = PARSE(bound_or_unbounded(range_end_bound(after_dots), after_dots));
  return success(rest, sql::Range{std::move(tb), std::move(beg), std::move(end)});
}

Outcome<sql::Value> range_value(Input in) {
  auto [rest, range] = PARSE(record_range(in));
  return success(rest, sql::Value(std::move(range)));
}

}  // namespace tolvane::syn
