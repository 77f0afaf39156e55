// Text forms of paths and the clauses they carry: idiom parts, graph steps, fields, WHERE, SPLIT,
// GROUP, ORDER, LIMIT and START.
#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/idioms.h"
#include "engine/sql/ast/limit.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/ast/split.h"
#include "engine/sql/ast/start.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::display_detail {
namespace {

// Writes one sort key: the idiom, then its flags in a fixed order. Ascending is the unmarked
// default, so only a false direction adds a word: key age with collate set and direction false
// gives "age COLLATE DESC". RAND() follows the idiom with no space, so it stands alone only when
// the idiom has no parts, for which write_idiom writes nothing.
FmtResult write_order(const Order& o, Formatter& f) {
  TEXT_TRY(write_idiom(o.order, f));
  if (o.random) TEXT_TRY(f.write("RAND()"));
  if (o.collate) TEXT_TRY(f.write(" COLLATE"));
  if (o.numeric) TEXT_TRY(f.write(" NUMERIC"));
  if (!o.direction) TEXT_TRY(f.write(" DESC"));
  return {};
}

}  // namespace

// Picks the text by the variant's index, so the case numbers must follow the order of the
// alternatives in Part. Reordering them makes a case write the wrong text or makes std::get throw.
// The default branch takes Method, and an alternative added after it would land there too.
FmtResult write_part(const Part& part, Formatter& f) {
  switch (part.index()) {
    case 0:
      return f.write("[*]");
    case 1:
      return f.write("\u2026");
    case 2:
      return f.write("[$]");
    case 3:
      return f.write("[0]");
    case 4:
      TEXT_TRY(f.write("."));
      return write_ident(std::get<Part::Field>(part).name.value, f);
    case 5:
      TEXT_TRY(f.write("["));
      TEXT_TRY(write_number(std::get<Part::Index>(part).value, f));
      return f.write("]");
    case 6:
      TEXT_TRY(f.write("[WHERE "));
      TEXT_TRY(write_value(std::get<Part::Where>(part).value, f));
      return f.write("]");
    case 7:
      return write_graph(std::get<Graph>(part), f);
    case 8:
      // A plain value in brackets, told apart from the Where part only by the missing WHERE
      // keyword.
      TEXT_TRY(f.write("["));
      TEXT_TRY(write_value(std::get<Value>(part), f));
      return f.write("]");
    case 9:
      // The start value carries its own text, with no dot or brackets around it.
      return write_value(std::get<Part::Start>(part).value, f);
    default: {
      const auto& m = std::get<Part::Method>(part);
      TEXT_TRY(f.write("."));
      TEXT_TRY(f.write(m.name));
      TEXT_TRY(f.write("("));
      TEXT_TRY(write_values(m.args, f));
      return f.write(")");
    }
  }
}

// The first part: a field name alone, without its dot; then every part as it is.
FmtResult write_idiom(const Idiom& idiom, Formatter& f) {
  // Idioms and graph steps nest in each other: a step's alias, splits, groups and orders are
  // idioms, whose parts may be graph steps again. The guard has to stay a named local, so that
  // this level is counted until the function returns.
  DepthGuard depth;
  if (!depth.ok()) return fmt_beyond_limit(kTooDeep);
  bool first = true;
  for (const Part& part : idiom.parts) {
    // Only a leading field drops the dot: fields a and b give "a.b", while [*] followed by field b
    // gives "[*].b".
    if (first && part.index() == 4) {
      TEXT_TRY(write_ident(std::get<Part::Field>(part).name.value, f));
    } else {
      TEXT_TRY(write_part(part, f));
    }
    first = false;
  }
  return {};
}

FmtResult write_idioms(const std::vector<Idiom>& idioms, Formatter& f) {
  return write_joined(f, idioms, ", ", [](Formatter& g, const Idiom& i) { return write_idiom(i, g); });
}

FmtResult write_cond(const Cond& c, Formatter& f) {
  TEXT_TRY(f.write("WHERE "));
  return write_value(c.value, f);
}

// Unlike write_groups, this has no form of its own for an empty list: the keyword would stand with
// nothing after it.
FmtResult write_splits(const Splits& s, Formatter& f) {
  TEXT_TRY(f.write("SPLIT ON "));
  return write_joined(f, s.splits, ", ", [](Formatter& g, const Split& x) { return write_idiom(x.value, g); });
}

// An empty list is meaningful here and means one group over everything. A graph step with no group
// clause at all skips this call, so absent and empty give different texts.
FmtResult write_groups(const Groups& s, Formatter& f) {
  if (s.groups.empty()) return f.write("GROUP ALL");
  TEXT_TRY(f.write("GROUP BY "));
  return write_joined(f, s.groups, ", ", [](Formatter& g, const Group& x) { return write_idiom(x.value, g); });
}

FmtResult write_orders(const Orders& s, Formatter& f) {
  TEXT_TRY(f.write("ORDER BY "));
  return write_joined(f, s.orders, ", ", [](Formatter& g, const Order& o) { return write_order(o, g); });
}

FmtResult write_limit(const Limit& l, Formatter& f) {
  TEXT_TRY(f.write("LIMIT "));
  return write_value(l.value, f);
}

FmtResult write_start(const Start& s, Formatter& f) {
  TEXT_TRY(f.write("START "));
  return write_value(s.value, f);
}

// Short form (at most one table, no condition, no alias): the arrow and the table or "?"; the
// other clauses then go unwritten. Long form: the arrow and everything in parentheses.
FmtResult write_graph(const Graph& g, Formatter& f) {
  DepthGuard depth;
  if (!depth.ok()) return fmt_beyond_limit(kTooDeep);
  TEXT_TRY(f.write(arrow(g.dir)));
  // With no table this gives the arrow and "?", with one table the arrow and its name. Two tables
  // need the parentheses even without a condition or alias.
  if (g.what.tables.size() <= 1 && !g.cond && !g.alias) {
    if (g.what.tables.empty()) return f.write("?");
    return write_ident(g.what.tables.front().value, f);
  }
  TEXT_TRY(f.write("("));
  if (g.what.tables.empty()) {
    TEXT_TRY(f.write("?"));
  } else {
    TEXT_TRY(write_tables(g.what, f));
  }
  // From here each clause writer brings its own keyword and the caller adds only the separating
  // space. The clauses come out in one fixed order: WHERE, SPLIT, GROUP, ORDER, LIMIT, START, then
  // the alias.
  if (g.cond) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_cond(*g.cond, f));
  }
  if (g.split) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_splits(*g.split, f));
  }
  if (g.group) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_groups(*g.group, f));
  }
  if (g.order) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_orders(*g.order, f));
  }
  if (g.limit) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_limit(*g.limit, f));
  }
  if (g.start) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_start(*g.start, f));
  }
  if (g.alias) {
    TEXT_TRY(f.write(" AS "));
    TEXT_TRY(write_idiom(*g.alias, f));
  }
  return f.write(")");
}

FmtResult write_field(const Field& field, Formatter& f) {
  if (std::holds_alternative<Field::All>(field)) return f.write("*");
  const auto& s = std::get<Field::Single>(field);
  TEXT_TRY(write_value(s.expr, f));
  if (s.alias) {
    TEXT_TRY(f.write(" AS "));
    TEXT_TRY(write_idiom(*s.alias, f));
  }
  return {};
}

// VALUE is written only when the single flag is set, exactly one field is present and that field
// is not the star. A flagged star gives "*", and a flagged list of two fields gives the plain
// comma list, so the flag leaves no trace in either text.
FmtResult write_fields(const Fields& fields, Formatter& f) {
  if (fields.single && fields.fields.size() == 1 &&
      !std::holds_alternative<Field::All>(fields.fields.front())) {
    TEXT_TRY(f.write("VALUE "));
    return write_field(fields.fields.front(), f);
  }
  return write_joined(f, fields.fields, ", ", [](Formatter& g, const Field& x) { return write_field(x, g); });
}

}  // namespace tolvane::sql::display_detail

namespace tolvane::sql {

using namespace display_detail;

FmtResult part_display(const Part& part, Formatter& f) { return write_part(part, f); }
FmtResult idiom_display(const Idiom& idiom, Formatter& f) { return write_idiom(idiom, f); }
// Unwraps the list, since write_idioms takes the bare vector.
FmtResult idioms_display(const Idioms& idioms, Formatter& f) { return write_idioms(idioms.idioms, f); }
FmtResult graph_display(const Graph& graph, Formatter& f) { return write_graph(graph, f); }
FmtResult field_display(const Field& field, Formatter& f) { return write_field(field, f); }
FmtResult fields_display(const Fields& fields, Formatter& f) { return write_fields(fields, f); }
FmtResult cond_display(const Cond& cond, Formatter& f) { return write_cond(cond, f); }
FmtResult splits_display(const Splits& splits, Formatter& f) { return write_splits(splits, f); }
FmtResult groups_display(const Groups& groups, Formatter& f) { return write_groups(groups, f); }
FmtResult orders_display(const Orders& orders, Formatter& f) { return write_orders(orders, f); }
FmtResult limit_display(const Limit& limit, Formatter& f) { return write_limit(limit, f); }
FmtResult start_display(const Start& start, Formatter& f) { return write_start(start, f); }

}  // namespace tolvane::sql
