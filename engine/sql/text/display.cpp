// The text forms of values and their parts: the shared nesting guard and the entries that collect
// a text into a string. The writers live beside their kinds: scalar_display.cpp,
// geometry_display.cpp, thing_display.cpp, idiom_display.cpp, expression_display.cpp,
// statement_display.cpp and value_display.cpp.
#include "engine/sql/text/display.h"

#include <expected>
#include <string>
#include <utility>

#include "engine/sql/text/display_writers.h"

namespace tolvane::sql {
namespace display_detail {
namespace {

// Turns values, statements and their clauses into strings, and keeps the per-thread state that
// writers consult on the way. An entry such as to_text hands its argument and a writer to collect,
// which runs the writer over a fresh string and returns either the whole text or the error. The
// display overloads go through to_text as well, but replace an error with its message. Nesting
// depth and the two read-back flags are thread-local and change only through scoped objects, so
// they return to their earlier values when a scope ends, on an early error return too.
constexpr int kMaxDepth = 256;

// Counts the admitted guards alive on this thread, so it stays between 0 and kMaxDepth.
thread_local int t_depth = 0;

}  // namespace

// The test runs before the increment: at depth 255 a guard is admitted and the count becomes 256,
// and the next one is refused. A refusal is only recorded in ok_, so the code that creates the
// guard has to look at it and stop.
DepthGuard::DepthGuard() : ok_(t_depth < kMaxDepth) {
  if (ok_) ++t_depth;
}

// Only an admitted guard gives its level back. If a refused one also decremented, the count would
// fall below the real depth and deeper nesting would be let in.
DepthGuard::~DepthGuard() {
  if (ok_) --t_depth;
}

}  // namespace display_detail

namespace {

// Per thread, so turning a form on for one thread's output leaves texts written on other threads
// unchanged.
thread_local bool t_read_back_values = false;
thread_local bool t_read_back_literals = false;

}  // namespace

// Saves the previous setting while switching the flag on. With two nested scopes the inner one
// saves true, so its end leaves the form on, and the outer one then restores false.
ReadBackValues::ReadBackValues() : outer_(std::exchange(t_read_back_values, true)) {}
ReadBackValues::~ReadBackValues() { t_read_back_values = outer_; }
bool ReadBackValues::active() { return t_read_back_values; }

// Uses its own flag, so it can overlap a ReadBackValues scope without either disturbing the
// other's saved setting.
ReadBackLiterals::ReadBackLiterals() : outer_(std::exchange(t_read_back_literals, true)) {}
ReadBackLiterals::~ReadBackLiterals() { t_read_back_literals = outer_; }
bool ReadBackLiterals::active() { return t_read_back_literals; }

namespace {

// The shared path of the entries below. With the default arguments the text is compact and secrets
// are not redacted. On a writer's error the partly filled string is dropped, so a caller never
// receives truncated text.
template <class T, class W>
std::expected<std::string, FmtError> collect(const T& x, W&& writer, bool alternate = false,
                                             bool redact = false) {
  std::string out;
  StringSink sink(out);
  Formatter f{sink, alternate, false, redact};
  if (auto r = writer(x, f); !r) return std::unexpected(r.error());
  return out;
}

// Cannot report failure: the error's message takes the place of the text, and the caller cannot
// tell the two apart.
template <class T>
std::string message_text(const T& x) {
  auto r = to_text(x);
  return r ? std::move(*r) : r.error().message();
}

}  // namespace

// to_text: one instantiation per type with a display.
#define TOLVANE_TO_TEXT(T, writer)                                         \
  std::expected<std::string, FmtError> to_text(const T& x) {               \
    return collect(x, [](const T& y, Formatter& f) { return writer(y, f); }); \
  }
TOLVANE_TO_TEXT(Value, value_display)
TOLVANE_TO_TEXT(Array, array_display)
TOLVANE_TO_TEXT(Object, object_display)
TOLVANE_TO_TEXT(Number, number_display)
TOLVANE_TO_TEXT(Strand, strand_display)
TOLVANE_TO_TEXT(Duration, duration_display)
TOLVANE_TO_TEXT(Datetime, datetime_display)
TOLVANE_TO_TEXT(Uuid, uuid_display)
TOLVANE_TO_TEXT(Bytes, bytes_display)
TOLVANE_TO_TEXT(Ident, ident_display)
TOLVANE_TO_TEXT(Table, table_display)
TOLVANE_TO_TEXT(Tables, tables_display)
TOLVANE_TO_TEXT(Param, param_display)
TOLVANE_TO_TEXT(Regex, regex_display)
TOLVANE_TO_TEXT(Kind, kind_display)
TOLVANE_TO_TEXT(Mock, mock_display)
TOLVANE_TO_TEXT(Constant, constant_display)
TOLVANE_TO_TEXT(Geometry, geometry_display)
TOLVANE_TO_TEXT(Thing, thing_display)
TOLVANE_TO_TEXT(Id, id_display)
TOLVANE_TO_TEXT(Range, range_display)
TOLVANE_TO_TEXT(Edges, edges_display)
TOLVANE_TO_TEXT(Part, part_display)
TOLVANE_TO_TEXT(Idiom, idiom_display)
TOLVANE_TO_TEXT(Idioms, idioms_display)
TOLVANE_TO_TEXT(Graph, graph_display)
TOLVANE_TO_TEXT(Operator, operator_display)
TOLVANE_TO_TEXT(Distance, distance_display)
TOLVANE_TO_TEXT(Expression, expression_display)
TOLVANE_TO_TEXT(Function, function_display)
TOLVANE_TO_TEXT(Model, model_display)
TOLVANE_TO_TEXT(Cast, cast_display)
TOLVANE_TO_TEXT(Future, future_display)
TOLVANE_TO_TEXT(Block, block_display)
TOLVANE_TO_TEXT(Entry, entry_display)
TOLVANE_TO_TEXT(Subquery, subquery_display)
TOLVANE_TO_TEXT(Query, query_display)
TOLVANE_TO_TEXT(Statement, statement_display)
TOLVANE_TO_TEXT(Field, field_display)
TOLVANE_TO_TEXT(Fields, fields_display)
TOLVANE_TO_TEXT(Cond, cond_display)
TOLVANE_TO_TEXT(Splits, splits_display)
TOLVANE_TO_TEXT(Groups, groups_display)
TOLVANE_TO_TEXT(Orders, orders_display)
TOLVANE_TO_TEXT(Limit, limit_display)
TOLVANE_TO_TEXT(Start, start_display)
TOLVANE_TO_TEXT(Base, base_display)
TOLVANE_TO_TEXT(Data, data_display)
TOLVANE_TO_TEXT(Output, output_display)
TOLVANE_TO_TEXT(With, with_display)
TOLVANE_TO_TEXT(Fetchs, fetchs_display)
TOLVANE_TO_TEXT(Version, version_display)
TOLVANE_TO_TEXT(Timeout, timeout_display)
TOLVANE_TO_TEXT(Explain, explain_display)
TOLVANE_TO_TEXT(ChangeFeed, changefeed_display)
TOLVANE_TO_TEXT(View, view_display)
TOLVANE_TO_TEXT(Filter, filter_display)
TOLVANE_TO_TEXT(Scoring, scoring_display)
TOLVANE_TO_TEXT(Index, index_kind_display)
TOLVANE_TO_TEXT(DefineStatement, define_statement_display)
TOLVANE_TO_TEXT(RemoveStatement, remove_statement_display)
TOLVANE_TO_TEXT(InfoStatement, info_statement_display)
#undef TOLVANE_TO_TEXT

std::expected<std::string, FmtError> to_redacted_text(const Statement& statement) {
  // The two flags are positional, first alternate and then redact. Swapping them would give pretty
  // text with the secrets in clear.
  return collect(statement, [](const Statement& s, Formatter& f) { return statement_display(s, f); }, false, true);
}

// Only alternate is set here, so this text is not redacted.
std::expected<std::string, FmtError> to_pretty_text(const Statement& statement) {
  return collect(statement, [](const Statement& s, Formatter& f) { return statement_display(s, f); }, true);
}

std::expected<std::string, FmtError> to_pretty_text(const Query& query) {
  return collect(query, [](const Query& q, Formatter& f) { return query_display(q, f); }, true);
}

std::expected<std::string, FmtError> to_pretty_text(const Value& value) {
  return collect(value, [](const Value& v, Formatter& f) { return value_display(v, f); }, true);
}

// The argument's type selects the matching to_text. A value nested too deep yields the error's
// message, so these strings suit messages but not text that will be parsed again.
std::string display(const Value& value) { return message_text(value); }
std::string display(const Thing& thing) { return message_text(thing); }
std::string display(const Idiom& idiom) { return message_text(idiom); }
std::string display(const Ident& ident) { return message_text(ident); }
std::string display(const Range& range) { return message_text(range); }
std::string display(const Edges& edges) { return message_text(edges); }
std::string display(const Object& object) { return message_text(object); }
std::string display(const Kind& kind) { return message_text(kind); }
std::string display(const Duration& duration) { return message_text(duration); }
std::string display(const Datetime& datetime) { return message_text(datetime); }
std::string display(const Uuid& uuid) { return message_text(uuid); }
std::string display(const Id& id) { return message_text(id); }
std::string display(const Part& part) { return message_text(part); }
std::string display(const Base& base) { return message_text(base); }

}  // namespace tolvane::sql

