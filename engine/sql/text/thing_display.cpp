// Text forms of record ids, id ranges and edges: table:id, table:from..to, from->table.
#include <fmt/format.h>

#include <string_view>

#include "engine/sql/text/display.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/text/escape.h"
#include "engine/sql/text/refuse_unreadable.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::display_detail {

// The variant index picks the text form: 0 goes through fmt, 1 is a name that is escaped, 2 and 3
// are an array and an object, and the rest is a Gen written as its call. Arrays and objects
// recurse into the value writers, so an id can hold nested values.
FmtResult write_id(const Id& id, Formatter& f) {
  switch (id.index()) {
    case 0:
      return f.write(fmt::format("{}", std::get<0>(id)));
    case 1:
      return write_escaped(record_name_text(std::get<1>(id)), f);
    case 2:
      return write_array(std::get<2>(id).values, f);
    case 3:
      // This calls write_object_literal and not write_object, which could switch to the
      // object::from_entries call in the middle of a table:id text. write_thing takes object ids
      // with a both-quotes key out before they reach this point.
      return write_object_literal(std::get<3>(id), f);
    default:
      switch (std::get<Gen>(id)) {
        case Gen::Rand:
          return f.write("rand()");
        case Gen::Ulid:
          return f.write("ulid()");
        case Gen::Uuid:
          return f.write("uuid()");
      }
      return f.write("rand()");
  }
}

FmtResult write_thing(const Thing& thing, Formatter& f) {
  // An object id whose key holds both quotes has no literal: the built-in makes the id.
  if (const auto* object = std::get_if<3>(&thing.id); object != nullptr && holds_both_quotes_key(*object)) {
    TEXT_TRY(f.write("type::thing("));
    TEXT_TRY(write_strand(thing.tb, f));
    TEXT_TRY(f.write(", "));
    // The key that led here also makes write_object choose its object::from_entries form, so the
    // second argument is a call as well.
    TEXT_TRY(write_object(*object, f));
    return f.write(")");
  }
  TEXT_TRY(write_escaped(record_name_text(thing.tb), f));
  TEXT_TRY(f.write(":"));
  return write_id(thing.id, f);
}

namespace {

// Whether the bound is an object with a key holding both quotes, which no range literal reads.
bool bound_without_literal(const Bound& bound) {
  // An unbounded bound leaves this null and the answer is false. Only the id's own keys are
  // tested: objects nested in its values are written by write_object, which has a call form for
  // them.
  const Id* id = nullptr;
  if (const auto* b = std::get_if<Bound::Included>(&bound)) id = &b->id;
  if (const auto* e = std::get_if<Bound::Excluded>(&bound)) id = &e->id;
  const auto* object = id != nullptr ? std::get_if<3>(id) : nullptr;
  return object != nullptr && holds_both_quotes_key(*object);
}

}  // namespace

FmtResult write_range(const Range& range, Formatter& f) {
  // The refusal comes before the first write, so no half-written range is left in the output.
  if (RefuseUnreadable::active() && (bound_without_literal(range.beg) || bound_without_literal(range.end))) {
    return fmt_beyond_limit(kRangeBoundWithoutLiteral);
  }
  TEXT_TRY(write_escaped(record_name_text(range.tb), f));
  TEXT_TRY(f.write(":"));
  // The start marks exclusion and the end marks inclusion: 1 excluded to 5 excluded gives 1>..5, 1
  // included to 5 included gives 1..=5, and two unbounded ends leave just the two dots.
  if (const auto* b = std::get_if<Bound::Included>(&range.beg)) {
    TEXT_TRY(write_id(b->id, f));
  } else if (const auto* e = std::get_if<Bound::Excluded>(&range.beg)) {
    TEXT_TRY(write_id(e->id, f));
    TEXT_TRY(f.write(">"));
  }
  if (const auto* b = std::get_if<Bound::Included>(&range.end)) {
    TEXT_TRY(f.write("..="));
    return write_id(b->id, f);
  }
  TEXT_TRY(f.write(".."));
  if (const auto* e = std::get_if<Bound::Excluded>(&range.end)) return write_id(e->id, f);
  return {};
}

std::string_view arrow(Dir dir) {
  switch (dir) {
    case Dir::In:
      return "<-";
    case Dir::Out:
      return "->";
    case Dir::Both:
      return "<->";
  }
  return "<-";
}

FmtResult write_tables(const Tables& tables, Formatter& f) {
  return write_joined(f, tables.tables, ", ",
                      [](Formatter& g, const Table& t) { return write_ident(t.value, g); });
}

FmtResult write_edges(const Edges& e, Formatter& f) {
  TEXT_TRY(write_thing(e.from, f));
  TEXT_TRY(f.write(arrow(e.dir)));
  // No table names means any table, written as ?. One name stands bare and several need
  // parentheses, as in person:1->(a, b).
  if (e.what.tables.empty()) return f.write("?");
  if (e.what.tables.size() == 1) return write_ident(e.what.tables.front().value, f);
  TEXT_TRY(f.write("("));
  TEXT_TRY(write_tables(e.what, f));
  return f.write(")");
}

}  // namespace tolvane::sql::display_detail

namespace tolvane::sql {

using namespace display_detail;

FmtResult tables_display(const Tables& tables, Formatter& f) { return write_tables(tables, f); }
FmtResult thing_display(const Thing& thing, Formatter& f) { return write_thing(thing, f); }
FmtResult id_display(const Id& id, Formatter& f) { return write_id(id, f); }
FmtResult range_display(const Range& range, Formatter& f) { return write_range(range, f); }
FmtResult edges_display(const Edges& edges, Formatter& f) { return write_edges(edges, f); }

}  // namespace tolvane::sql
