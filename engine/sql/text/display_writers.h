// The writers behind the text displays (display.h), shared by the files that hold them; nothing
// outside engine/sql/text/*_display.cpp includes this. Every writer returns the first refusal of
// its sink at once; every raised indentation is lowered again on every way out (PrettyIndent).
//
// Nesting: a value nested deeper than 256 levels is refused rather than followed (DepthGuard), so
// that no value, however it was built, can exhaust the stack here. The count is per thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/sql/ast/dir.h"
#include "engine/sql/text/escape.h"
#include "engine/sql/text/fmt.h"
#include "engine/sql/value/constant.h"
#include "engine/sql/fwd.h"

// Returns the writer's refusal from the enclosing writer.
#define TEXT_TRY(...)                                     \
  do {                                                    \
    if (auto text_try_r_ = (__VA_ARGS__); !text_try_r_)   \
      return text_try_r_;                                 \
  } while (false)

namespace tolvane::sql {

struct Base;
struct Distance;
struct Entry;
struct Field;
struct Fields;
struct Orders;
struct Cond;
struct Limit;
struct Splits;
struct Groups;
struct Start;
struct IfelseStatement;
struct Version;
struct Timeout;
struct ChangeFeed;
struct View;

namespace display_detail {

inline constexpr std::string_view kTooDeep = "values nested deeper than 256 levels";

// One level of value nesting, refused beyond the limit.
class DepthGuard {
 public:
  DepthGuard();
  ~DepthGuard();
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

inline FmtResult write_escaped(const Escaped& e, Formatter& f) { return f.write(e.text()); }
inline FmtResult write_ident(std::string_view name, Formatter& f) { return write_escaped(ident_text(name), f); }

// Runs a top-level display: claims the pretty state when asked for and free, writes through the
// claiming writer.
template <class Body>
FmtResult top_level(Formatter& f, Body&& body) {
  PrettyWriter w(f);
  Formatter g = w.inner();
  return body(g);
}

// A clause break before the clause `body` writes: one space, or in pretty form the clause on its
// own line one level deeper (the level lowered again on every way out).
template <class Body>
FmtResult clause_break(Formatter& f, Body&& body) {
  if (!f.pretty) {
    if (auto r = f.write(" "); !r) return r;
    return body();
  }
  PrettyIndent indent(f);
  return body();
}

// value_display.cpp
FmtResult write_value(const Value& v, Formatter& f);
FmtResult write_values(const std::vector<Value>& values, Formatter& f);  // joined by ", "
FmtResult write_array(const std::vector<Value>& values, Formatter& f);
FmtResult write_entries(const Object& object, Formatter& f);
// An object literal, or the object::from_entries call that makes it where no literal reads back as
// it (a key holding both quotes; in ReadBackValues, an object of a geometry's shape).
FmtResult write_object(const Object& object, Formatter& f);
// The braced literal alone (a record id's object).
FmtResult write_object_literal(const Object& object, Formatter& f);
bool holds_both_quotes_key(const Object& object);

// scalar_display.cpp
FmtResult write_number(const Number& n, Formatter& f);
FmtResult write_quoted(std::string_view text, Formatter& f);
// Quoted, with the s prefix when the quoted text would read back as something else.
FmtResult write_strand(std::string_view text, Formatter& f);
FmtResult write_duration(const Duration& d, Formatter& f);
FmtResult write_datetime(const Datetime& d, Formatter& f);
FmtResult write_uuid(const Uuid& u, Formatter& f);
FmtResult write_bytes(const Bytes& b, Formatter& f);
FmtResult write_kind(const Kind& kind, Formatter& f);
FmtResult write_base(const Base& base, Formatter& f);
FmtResult write_mock(const Mock& mock, Formatter& f);
FmtResult write_constant(Constant c, Formatter& f);

// geometry_display.cpp
FmtResult write_geometry(const Geometry& g, Formatter& f);

// thing_display.cpp
FmtResult write_id(const Id& id, Formatter& f);
FmtResult write_thing(const Thing& thing, Formatter& f);
FmtResult write_range(const Range& range, Formatter& f);
std::string_view arrow(Dir dir);
FmtResult write_tables(const Tables& tables, Formatter& f);
FmtResult write_edges(const Edges& e, Formatter& f);

// idiom_display.cpp
FmtResult write_part(const Part& part, Formatter& f);
FmtResult write_idiom(const Idiom& idiom, Formatter& f);
FmtResult write_idioms(const std::vector<Idiom>& idioms, Formatter& f);
FmtResult write_graph(const Graph& g, Formatter& f);
FmtResult write_cond(const Cond& c, Formatter& f);
FmtResult write_splits(const Splits& s, Formatter& f);
FmtResult write_groups(const Groups& s, Formatter& f);
FmtResult write_orders(const Orders& s, Formatter& f);
FmtResult write_limit(const Limit& l, Formatter& f);
FmtResult write_start(const Start& s, Formatter& f);
FmtResult write_field(const Field& field, Formatter& f);
FmtResult write_fields(const Fields& fields, Formatter& f);

// expression_display.cpp
FmtResult write_distance(const Distance& d, Formatter& f);
FmtResult write_operator(const Operator& op, Formatter& f);
FmtResult write_expression(const Expression& e, Formatter& f);
FmtResult write_function(const Function& fn, Formatter& f);
FmtResult write_model(const Model& m, Formatter& f);

// clause_display.cpp
FmtResult write_data(const Data& d, Formatter& f);
FmtResult write_output(const Output& o, Formatter& f);
FmtResult write_with(const With& w, Formatter& f);
FmtResult write_fetchs(const Fetchs& x, Formatter& f);
FmtResult write_version(const Version& v, Formatter& f);
FmtResult write_timeout(const Timeout& t, Formatter& f);
FmtResult write_explain(const Explain& e, Formatter& f);
FmtResult write_changefeed(const ChangeFeed& c, Formatter& f);
FmtResult write_view(const View& v, Formatter& f);
FmtResult write_language(Language l, Formatter& f);
FmtResult write_filter(const Filter& x, Formatter& f);
FmtResult write_tokenizer(Tokenizer t, Formatter& f);
FmtResult write_algorithm(Algorithm a, Formatter& f);
FmtResult write_vector_type(VectorType t, Formatter& f);
FmtResult write_scoring(const Scoring& s, Formatter& f);
FmtResult write_index_kind(const Index& i, Formatter& f);

// definition_display.cpp
FmtResult write_define(const DefineStatement& d, Formatter& f);
FmtResult write_remove(const RemoveStatement& r, Formatter& f);
FmtResult write_info(const InfoStatement& i, Formatter& f);

// statement_display.cpp
FmtResult write_entry(const Entry& e, Formatter& f);
FmtResult write_statement(const Statement& s, Formatter& f);
FmtResult write_block(const Block& block, Formatter& f);
FmtResult write_ifelse(const IfelseStatement& s, Formatter& f);
FmtResult write_subquery(const Subquery& s, Formatter& f);
FmtResult write_query(const Query& q, Formatter& f);

}  // namespace display_detail
}  // namespace tolvane::sql
