// The text forms of values and their parts: the query-language text that the parser reads back as
// the same thing. They appear in error messages, INFO output, the export, record ids handed to the
// client, and wherever a value becomes a string.
//
// Each `*_display` writes into a Formatter (fmt.h) and returns the first refusal of its sink. The
// displays of values, arrays, objects, blocks and queries honour the formatter's request for the
// pretty form; the others only follow a pretty rendering they run inside.
//
// `to_text` collects the compact text into a new string. A string never refuses, so the only
// failure is a value nested too deep to write; `display` is the same for messages and puts the
// failure's own text in its place.
//
// Kept behind this small header (forward declarations only) so that error texts can render values
// without pulling the value headers in. Pure functions apart from the per-thread pretty state.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "engine/sql/value/constant.h"
#include "engine/sql/text/fmt.h"
#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Base;
struct Distance;
struct Idioms;
struct Start;
struct Entry;
struct Field;
struct Fields;
struct Orders;
struct Cond;
struct Limit;
struct Splits;
struct Groups;
struct Permission;
struct Permissions;
struct Version;
struct Timeout;
struct ChangeFeed;
struct View;

// While one lives on the calling thread, the text forms write the values whose short form reads
// back as something else in a computed form that reads back as themselves:
//   an infinity or NaN      math::INF, -math::INF, <float> 'NaN', <float> '-NaN' (not inf, -inf,
//                           NaN: fields);
//                           a geometry's negative infinity -1e999 (its coordinates read no -inf)
//   a point of a negative NaN <point> [<float> '-NaN', 1f] (its coordinates read NaN as positive)
//   a table value           type::table('name') (a bare name reads as a field)
//   a datetime past 9999 or before year 0   time::from::secs(s) + 5ns (its text is no datetime)
//   an object of a geometry's shape         object::from_entries([...]) (the literal is a geometry)
// For stored values in texts that are run again: the records of the export, and a parameter's
// value wherever its definition is written; other statements, messages and casts keep the short
// forms.
class ReadBackValues {
 public:
  ReadBackValues();
  ~ReadBackValues();
  ReadBackValues(const ReadBackValues&) = delete;
  ReadBackValues& operator=(const ReadBackValues&) = delete;
  static bool active();

 private:
  bool outer_;
};

// While one lives on the calling thread (and no ReadBackValues), a number without a literal of
// its own is written as the literal that parses to it, so that a definition read back holds the
// same number: an infinity 1e999 or -1e999, a geometry's coordinate likewise, a NaN as the cast
// above. For the definitions of the export, whose expressions are kept as written.
class ReadBackLiterals {
 public:
  ReadBackLiterals();
  ~ReadBackLiterals();
  ReadBackLiterals(const ReadBackLiterals&) = delete;
  ReadBackLiterals& operator=(const ReadBackLiterals&) = delete;
  static bool active();

 private:
  bool outer_;
};

// ---- values ----
FmtResult value_display(const Value& value, Formatter& f);
FmtResult array_display(const Array& array, Formatter& f);
FmtResult object_display(const Object& object, Formatter& f);
// The entries of an object (key, ": ", value), separated by ", " or, pretty, "," and a break.
FmtResult object_entries_display(const Object& object, Formatter& f);
FmtResult values_display(const std::vector<Value>& values, Formatter& f);  // joined by ", "

// ---- scalars and names ----
FmtResult number_display(const Number& n, Formatter& f);
FmtResult strand_display(const Strand& s, Formatter& f);
FmtResult duration_display(const Duration& d, Formatter& f);
FmtResult datetime_display(const Datetime& d, Formatter& f);
FmtResult uuid_display(const Uuid& u, Formatter& f);
FmtResult bytes_display(const Bytes& b, Formatter& f);
FmtResult ident_display(const Ident& ident, Formatter& f);
FmtResult table_display(const Table& table, Formatter& f);
FmtResult tables_display(const Tables& tables, Formatter& f);  // joined by ", "
FmtResult param_display(const Param& param, Formatter& f);
FmtResult regex_display(const Regex& regex, Formatter& f);
FmtResult kind_display(const Kind& kind, Formatter& f);
FmtResult mock_display(const Mock& mock, Formatter& f);
// "ROOT", "NAMESPACE", "DATABASE", or "SCOPE " and the scope's name as an identifier.
FmtResult base_display(const Base& base, Formatter& f);
FmtResult constant_display(Constant constant, Formatter& f);
FmtResult geometry_display(const Geometry& g, Formatter& f);

// ---- record ids, ranges, edges ----
FmtResult thing_display(const Thing& thing, Formatter& f);
FmtResult id_display(const Id& id, Formatter& f);
FmtResult range_display(const Range& range, Formatter& f);
FmtResult edges_display(const Edges& edges, Formatter& f);

// ---- paths ----
FmtResult part_display(const Part& part, Formatter& f);
FmtResult idiom_display(const Idiom& idiom, Formatter& f);
FmtResult idioms_display(const Idioms& idioms, Formatter& f);  // joined by ", "
FmtResult graph_display(const Graph& graph, Formatter& f);

// ---- expressions and calls ----
FmtResult operator_display(const Operator& op, Formatter& f);
FmtResult distance_display(const Distance& d, Formatter& f);
FmtResult expression_display(const Expression& e, Formatter& f);
FmtResult function_display(const Function& fn, Formatter& f);
FmtResult model_display(const Model& m, Formatter& f);
FmtResult cast_display(const Cast& c, Formatter& f);
FmtResult future_display(const Future& fu, Formatter& f);
FmtResult block_display(const Block& b, Formatter& f);
FmtResult entry_display(const Entry& e, Formatter& f);
FmtResult subquery_display(const Subquery& s, Formatter& f);
FmtResult query_display(const Query& q, Formatter& f);
FmtResult statement_display(const Statement& s, Formatter& f);

// ---- clauses that paths carry ----
FmtResult field_display(const Field& field, Formatter& f);
FmtResult fields_display(const Fields& fields, Formatter& f);
FmtResult cond_display(const Cond& cond, Formatter& f);
FmtResult splits_display(const Splits& splits, Formatter& f);
FmtResult groups_display(const Groups& groups, Formatter& f);
FmtResult orders_display(const Orders& orders, Formatter& f);
FmtResult limit_display(const Limit& limit, Formatter& f);
FmtResult start_display(const Start& start, Formatter& f);

// ---- definition clauses ----
// NONE, FULL or WHERE and the condition.
FmtResult permission_display(const Permission& p, Formatter& f);
// PERMISSIONS NONE | FULL | FOR actions perm, ...: actions sharing a permission share one FOR.
// Follows the pretty form (each FOR on its own line) when asked for or inside one.
FmtResult permissions_display(const Permissions& p, Formatter& f);

// ---- statement clauses ----
FmtResult data_display(const Data& d, Formatter& f);           // SET ..., CONTENT ..., (a) VALUES (1) ...
FmtResult output_display(const Output& o, Formatter& f);       // RETURN NONE | ... | fields
FmtResult with_display(const With& w, Formatter& f);           // WITH NOINDEX | WITH INDEX a,b
FmtResult fetchs_display(const Fetchs& x, Formatter& f);       // FETCH a, b
FmtResult version_display(const Version& v, Formatter& f);     // VERSION d'...'
FmtResult timeout_display(const Timeout& t, Formatter& f);     // TIMEOUT 5s
FmtResult explain_display(const Explain& e, Formatter& f);     // EXPLAIN [FULL]
FmtResult changefeed_display(const ChangeFeed& c, Formatter& f);  // CHANGEFEED 1d
FmtResult view_display(const View& v, Formatter& f);           // AS SELECT ... FROM ...

// ---- analyzer and index clauses ----
FmtResult filter_display(const Filter& x, Formatter& f);       // ASCII, EDGENGRAM(1,3), SNOWBALL(ENGLISH)
FmtResult language_display(Language l, Formatter& f);          // ENGLISH
FmtResult tokenizer_display(Tokenizer t, Formatter& f);        // BLANK
FmtResult algorithm_display(Algorithm a, Formatter& f);        // HS512
FmtResult vector_type_display(VectorType t, Formatter& f);     // F64
FmtResult scoring_display(const Scoring& s, Formatter& f);     // BM25(1.2,0.75) | VS
// Nothing for a plain index, UNIQUE, SEARCH ANALYZER ..., MTREE DIMENSION ...
FmtResult index_kind_display(const Index& i, Formatter& f);

// ---- definitions ----
// Secrets (PASSHASH, a token's VALUE) in clear unless the formatter asks for them redacted.
FmtResult define_statement_display(const DefineStatement& d, Formatter& f);
FmtResult remove_statement_display(const RemoveStatement& r, Formatter& f);
FmtResult info_statement_display(const InfoStatement& i, Formatter& f);
// The texts of each item, one per item: BLANK ...; ASCII, NGRAM(1,3) ...; roles in identifier
// form upper-cased over the whole of Unicode (owner -> OWNER).
std::vector<std::string> tokenizer_texts(const std::vector<Tokenizer>& tokenizers);
std::vector<std::string> filter_texts(const std::vector<Filter>& filters);
std::vector<std::string> role_names_upper(const std::vector<Ident>& roles);

// ---- into strings ----
// Compact text of each type above.
std::expected<std::string, FmtError> to_text(const Value& x);
std::expected<std::string, FmtError> to_text(const Array& x);
std::expected<std::string, FmtError> to_text(const Object& x);
std::expected<std::string, FmtError> to_text(const Number& x);
std::expected<std::string, FmtError> to_text(const Strand& x);
std::expected<std::string, FmtError> to_text(const Duration& x);
std::expected<std::string, FmtError> to_text(const Datetime& x);
std::expected<std::string, FmtError> to_text(const Uuid& x);
std::expected<std::string, FmtError> to_text(const Bytes& x);
std::expected<std::string, FmtError> to_text(const Ident& x);
std::expected<std::string, FmtError> to_text(const Table& x);
std::expected<std::string, FmtError> to_text(const Tables& x);
std::expected<std::string, FmtError> to_text(const Param& x);
std::expected<std::string, FmtError> to_text(const Regex& x);
std::expected<std::string, FmtError> to_text(const Kind& x);
std::expected<std::string, FmtError> to_text(const Mock& x);
std::expected<std::string, FmtError> to_text(const Constant& x);
std::expected<std::string, FmtError> to_text(const Geometry& x);
std::expected<std::string, FmtError> to_text(const Thing& x);
std::expected<std::string, FmtError> to_text(const Id& x);
std::expected<std::string, FmtError> to_text(const Range& x);
std::expected<std::string, FmtError> to_text(const Edges& x);
std::expected<std::string, FmtError> to_text(const Part& x);
std::expected<std::string, FmtError> to_text(const Idiom& x);
std::expected<std::string, FmtError> to_text(const Idioms& x);
std::expected<std::string, FmtError> to_text(const Graph& x);
std::expected<std::string, FmtError> to_text(const Operator& x);
std::expected<std::string, FmtError> to_text(const Distance& x);
std::expected<std::string, FmtError> to_text(const Expression& x);
std::expected<std::string, FmtError> to_text(const Function& x);
std::expected<std::string, FmtError> to_text(const Model& x);
std::expected<std::string, FmtError> to_text(const Cast& x);
std::expected<std::string, FmtError> to_text(const Future& x);
std::expected<std::string, FmtError> to_text(const Block& x);
std::expected<std::string, FmtError> to_text(const Entry& x);
std::expected<std::string, FmtError> to_text(const Subquery& x);
std::expected<std::string, FmtError> to_text(const Query& x);
std::expected<std::string, FmtError> to_text(const Statement& x);
std::expected<std::string, FmtError> to_text(const Field& x);
std::expected<std::string, FmtError> to_text(const Fields& x);
std::expected<std::string, FmtError> to_text(const Cond& x);
std::expected<std::string, FmtError> to_text(const Splits& x);
std::expected<std::string, FmtError> to_text(const Groups& x);
std::expected<std::string, FmtError> to_text(const Orders& x);
std::expected<std::string, FmtError> to_text(const Limit& x);
std::expected<std::string, FmtError> to_text(const Start& x);
std::expected<std::string, FmtError> to_text(const Base& x);
std::expected<std::string, FmtError> to_text(const Data& x);
std::expected<std::string, FmtError> to_text(const Output& x);
std::expected<std::string, FmtError> to_text(const With& x);
std::expected<std::string, FmtError> to_text(const Fetchs& x);
std::expected<std::string, FmtError> to_text(const Version& x);
std::expected<std::string, FmtError> to_text(const Timeout& x);
std::expected<std::string, FmtError> to_text(const Explain& x);
std::expected<std::string, FmtError> to_text(const ChangeFeed& x);
std::expected<std::string, FmtError> to_text(const View& x);
std::expected<std::string, FmtError> to_text(const Filter& x);
std::expected<std::string, FmtError> to_text(const Scoring& x);
std::expected<std::string, FmtError> to_text(const Index& x);
std::expected<std::string, FmtError> to_text(const DefineStatement& x);
std::expected<std::string, FmtError> to_text(const RemoveStatement& x);
std::expected<std::string, FmtError> to_text(const InfoStatement& x);
// The text of a statement for trace and log labels: secrets in it are written as '[REDACTED]'.
std::expected<std::string, FmtError> to_redacted_text(const Statement& statement);
// The pretty (multi-line) text of a statement and of a query.
std::expected<std::string, FmtError> to_pretty_text(const Statement& statement);
std::expected<std::string, FmtError> to_pretty_text(const Query& query);
// The pretty (multi-line) text of a value.
std::expected<std::string, FmtError> to_pretty_text(const Value& value);

// For messages: the text, or the failure's message where a text form is missing.
std::string display(const Value& value);
std::string display(const Thing& thing);  // table:id
std::string display(const Idiom& idiom);
std::string display(const Ident& ident);  // bare when plain, else `...`
std::string display(const Range& range);
std::string display(const Edges& edges);
std::string display(const Object& object);
std::string display(const Kind& kind);
std::string display(const Duration& duration);
std::string display(const Datetime& datetime);
std::string display(const Uuid& uuid);
std::string display(const Id& id);
std::string display(const Part& part);
std::string display(const Base& base);

}  // namespace tolvane::sql
