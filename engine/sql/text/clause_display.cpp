// Text forms of the statement clauses that are not paths: data, RETURN, WITH, FETCH, VERSION,
// TIMEOUT, EXPLAIN, CHANGEFEED, table views, and the index and analyzer clauses of definitions.
#include <fmt/format.h>

#include <array>
#include <string_view>
#include <variant>

#include "engine/sql/ast/algorithm.h"
#include "engine/sql/ast/changefeed.h"
#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/data.h"
#include "engine/sql/ast/explain.h"
#include "engine/sql/ast/fetch.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/filter.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/ast/index.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/timeout.h"
#include "engine/sql/ast/tokenizer.h"
#include "engine/sql/ast/version.h"
#include "engine/sql/ast/view.h"
#include "engine/sql/ast/with.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::display_detail {
namespace {

// Shared by SET and ON DUPLICATE KEY UPDATE, so both lists read alike. Each tuple is taken by
// position: target path, operator, value, with one space on either side of the operator.
FmtResult clause_assignments(const std::vector<Assignment>& items, Formatter& f) {
  return write_joined(f, items, ", ", [](Formatter& g, const Assignment& a) -> FmtResult {
    TEXT_TRY(write_idiom(std::get<0>(a), g));
    TEXT_TRY(g.write(" "));
    TEXT_TRY(write_operator(std::get<1>(a), g));
    TEXT_TRY(g.write(" "));
    return write_value(std::get<2>(a), g);
  });
}

// The row whose fields name the columns: the longest, when every row's fields begin its fields
// (an earlier build paired a short row's values with the first fields only, and stored it so);
// else the first. None for a list without rows.
const Data::ValuesExpression::Row* column_row(const Data::ValuesExpression& v) {
  // This return also protects the call to front() below, which is undefined on an empty vector.
  if (v.rows.empty()) return nullptr;
  const Data::ValuesExpression::Row* longest = &v.rows.front();
  for (const auto& row : v.rows) {
    // The comparison is strict, so among rows of equal length the earliest one stays.
    if (row.size() > longest->size()) longest = &row;
  }
  // A second pass is needed because the longest row is known only once all rows have been
  // measured. Rows with fields (a) and (a, b) agree on their common start, so (a, b) names the
  // columns; rows (a) and (b, c) differ at index 0, so the first row, (a), does.
  for (const auto& row : v.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The index stays within the longest row, since no row has more fields than that one.
      if (!(row[i].first == (*longest)[i].first)) return &v.rows.front();
    }
  }
  return longest;
}

// One row names the columns (column_row); a row with fewer values than columns is written with
// NONE for the rest, so that the text reads back (a field set to NONE is stored as one left out).
// A list without rows writes "() VALUES " and no rows, the same text a reader would make of it.
FmtResult clause_value_rows(const Data::ValuesExpression& v, Formatter& f) {
  // The pointer refers to a row inside v, so it is good only while v is alive and unchanged.
  const Data::ValuesExpression::Row* columns = column_row(v);
  TEXT_TRY(f.write("("));
  if (columns != nullptr) {
    TEXT_TRY(write_joined(f, *columns, ", ", [](Formatter& g, const auto& cell) { return write_idiom(cell.first, g); }));
  }
  TEXT_TRY(f.write(") VALUES "));
  // Taken by value into the lambda below. Without rows it is 0, and the lambda has no row to run
  // on.
  const std::size_t width = columns == nullptr ? 0 : columns->size();
  return write_joined(f, v.rows, ", ", [width](Formatter& g, const auto& row) -> FmtResult {
    TEXT_TRY(g.write("("));
    TEXT_TRY(write_joined(g, row, ", ", [](Formatter& h, const auto& cell) { return write_value(cell.second, h); }));
    // Filling starts where the row's own values end. With three columns, a row of one value runs i
    // = 1 and 2 and gains ", NONE, NONE". The index is 0 only for a row without values, whose
    // first NONE has nothing before it and so takes no comma.
    for (std::size_t i = row.size(); i < width; ++i) TEXT_TRY(g.write(i == 0 ? "NONE" : ", NONE"));
    return g.write(")");
  });
}

// An entry's position is the number of its Language enumerator, so the order here has to follow
// the enum. An enumerator added in the middle needs its name at the same place, or the later ones
// print a neighbour's name.
constexpr std::array<std::string_view, 17> kLanguageNames = {
    "ARABIC",    "DANISH",     "DUTCH",    "ENGLISH", "FRENCH",  "GERMAN",
    "GREEK",     "HUNGARIAN",  "ITALIAN",  "NORWEGIAN", "PORTUGUESE", "ROMANIAN",
    "RUSSIAN",   "SPANISH",    "SWEDISH",  "TAMIL",   "TURKISH"};

// Indexed by the number of the Algorithm enumerator, under the same ordering rule as the language
// names.
constexpr std::array<std::string_view, 13> kAlgorithmNames = {
    "EDDSA", "ES256", "ES384", "ES512", "HS256", "HS384", "HS512",
    "PS256", "PS384", "PS512", "RS256", "RS384", "RS512"};

// Indexed by the number of the Tokenizer enumerator.
constexpr std::array<std::string_view, 4> kTokenizerNames = {"BLANK", "CAMEL", "CLASS", "PUNCT"};

// Indexed by the number of the VectorType enumerator. This list is not alphabetical, and sorting
// it would change the text written for existing values.
constexpr std::array<std::string_view, 5> kVectorTypeNames = {"F64", "F32", "I64", "I32", "I16"};

// The one lookup behind the four name tables. N is deduced from the array, so the bound follows
// the table when it grows.
template <std::size_t N>
FmtResult clause_enum_name(const std::array<std::string_view, N>& names, std::size_t i, Formatter& f) {
  // A number beyond the table writes "?" rather than reading past the array. A negative
  // enumerator, cast to size_t by the callers, becomes a very large index and ends here too.
  return f.write(i < N ? names[i] : std::string_view("?"));
}

// Writes every parameter, whether or not it holds a default, so the text doesn't depend on what
// the defaults are.
FmtResult clause_search(const SearchParams& p, Formatter& f) {
  TEXT_TRY(f.write("SEARCH ANALYZER "));
  TEXT_TRY(write_ident(p.az.value, f));
  TEXT_TRY(f.write(" "));
  TEXT_TRY(write_scoring(p.sc, f));
  // The text opens with its own space because write_scoring ends without one. The eight arguments
  // fill the placeholders by position, four orders and then four caches; two swapped numbers would
  // still compile and put a value under the wrong keyword.
  TEXT_TRY(f.write(fmt::format(
      " DOC_IDS_ORDER {} DOC_LENGTHS_ORDER {} POSTINGS_ORDER {} TERMS_ORDER {} DOC_IDS_CACHE {} "
      "DOC_LENGTHS_CACHE {} POSTINGS_CACHE {} TERMS_CACHE {}",
      p.doc_ids_order, p.doc_lengths_order, p.postings_order, p.terms_order, p.doc_ids_cache,
      p.doc_lengths_cache, p.postings_cache, p.terms_cache)));
  // The space belongs to the optional word, so the clause has no trailing space when the flag is
  // off.
  if (p.hl) TEXT_TRY(f.write(" HIGHLIGHTS"));
  return {};
}

// Distance and vector type have writers of their own, so the clause is built in pieces, and the
// literal pieces carry the spaces around them.
FmtResult clause_mtree(const MTreeParams& p, Formatter& f) {
  TEXT_TRY(f.write(fmt::format("MTREE DIMENSION {} DIST ", p.dimension)));
  TEXT_TRY(write_distance(p.distance, f));
  TEXT_TRY(f.write(" TYPE "));
  TEXT_TRY(write_vector_type(p.vector_type, f));
  // Arguments match the placeholders by position here as well.
  return f.write(fmt::format(" CAPACITY {} DOC_IDS_ORDER {} DOC_IDS_CACHE {} MTREE_CACHE {}", p.capacity,
                             p.doc_ids_order, p.doc_ids_cache, p.mtree_cache));
}

}  // namespace

// Picks the branch at compile time from the alternative's type. In each branch the keyword is
// written before the operand and brings the space between them.
FmtResult write_data(const Data& d, Formatter& f) {
  return std::visit(
      [&](const auto& x) -> FmtResult {
        using T = std::decay_t<decltype(x)>;
        // Success with no text at all. A caller that puts a space before the clause has to test
        // for this case itself.
        if constexpr (std::is_same_v<T, Data::EmptyExpression>) {
          return {};
        } else if constexpr (std::is_same_v<T, Data::SetExpression>) {
          TEXT_TRY(f.write("SET "));
          return clause_assignments(x.items, f);
        } else if constexpr (std::is_same_v<T, Data::UnsetExpression>) {
          TEXT_TRY(f.write("UNSET "));
          return write_idioms(x.idioms, f);
        } else if constexpr (std::is_same_v<T, Data::PatchExpression>) {
          TEXT_TRY(f.write("PATCH "));
          return write_value(x.value, f);
        } else if constexpr (std::is_same_v<T, Data::MergeExpression>) {
          TEXT_TRY(f.write("MERGE "));
          return write_value(x.value, f);
        } else if constexpr (std::is_same_v<T, Data::ReplaceExpression>) {
          TEXT_TRY(f.write("REPLACE "));
          return write_value(x.value, f);
        } else if constexpr (std::is_same_v<T, Data::ContentExpression>) {
          TEXT_TRY(f.write("CONTENT "));
          return write_value(x.value, f);
        } else if constexpr (std::is_same_v<T, Data::SingleExpression>) {
          // A lone value has no keyword in front.
          return write_value(x.value, f);
        } else if constexpr (std::is_same_v<T, Data::ValuesExpression>) {
          // No keyword here either: the text starts with the column list in parentheses.
          return clause_value_rows(x, f);
        } else {
          // This branch takes whatever alternative was not named above. A new one without an items
          // member fails to compile here, but one that has assignments as items would be written
          // with this keyword unless it gets its own branch.
          TEXT_TRY(f.write("ON DUPLICATE KEY UPDATE "));
          return clause_assignments(x.items, f);
        }
      },
      static_cast<const Data::variant&>(d));
}

// RETURN is followed either by a field list or by one fixed word.
FmtResult write_output(const Output& o, Formatter& f) {
  static constexpr std::array<std::string_view, 5> kWords = {"NONE", "NULL", "DIFF", "AFTER", "BEFORE"};
  TEXT_TRY(f.write("RETURN "));
  // Fields has to be handled before the table is used, since the table has no word for it.
  if (const auto* fields = std::get_if<Fields>(&o)) return write_fields(*fields, f);
  // The variant's index selects the word, so the other alternatives must stand at 0 to 4 in the
  // table's order: index 0 writes NONE and index 4 writes BEFORE. Reordering the variant changes
  // the text without a compile error.
  return f.write(kWords[o.index()]);
}

// The index names exactly as stored, joined by a bare comma.
FmtResult write_with(const With& w, Formatter& f) {
  if (std::holds_alternative<With::NoIndex>(w)) return f.write("WITH NOINDEX");
  TEXT_TRY(f.write("WITH INDEX "));
  return write_joined(f, std::get<With::Index>(w).names, ",",
                      [](Formatter& g, const std::string& n) { return g.write(n); });
}

// Each entry is written as a path, so nested fields can be fetched.
FmtResult write_fetchs(const Fetchs& x, Formatter& f) {
  TEXT_TRY(f.write("FETCH "));
  return write_joined(f, x.fetchs, ", ", [](Formatter& g, const Fetch& e) { return write_idiom(e.value, g); });
}

FmtResult write_version(const Version& v, Formatter& f) {
  TEXT_TRY(f.write("VERSION "));
  return write_datetime(v.value, f);
}

FmtResult write_timeout(const Timeout& t, Formatter& f) {
  TEXT_TRY(f.write("TIMEOUT "));
  return write_duration(t.value, f);
}

// The flag only adds FULL; false still writes the clause, so a statement without EXPLAIN must not
// call this.
FmtResult write_explain(const Explain& e, Formatter& f) { return f.write(e.value ? "EXPLAIN FULL" : "EXPLAIN"); }

FmtResult write_changefeed(const ChangeFeed& c, Formatter& f) {
  TEXT_TRY(f.write("CHANGEFEED "));
  return write_duration(c.expiry, f);
}

// The parts follow in fixed order: fields, tables, condition, grouping.
FmtResult write_view(const View& v, Formatter& f) {
  TEXT_TRY(f.write("AS SELECT "));
  TEXT_TRY(write_fields(v.expr, f));
  TEXT_TRY(f.write(" FROM "));
  // Table names pass through write_ident, unlike the index names in write_with, which go out as
  // they are.
  TEXT_TRY(write_joined(f, v.what.tables, ", ", [](Formatter& g, const Table& t) { return write_ident(t.value, g); }));
  // Each optional part brings its own leading space, so leaving one out leaves no double or
  // trailing space.
  if (v.cond) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_cond(*v.cond, f));
  }
  if (v.group) {
    TEXT_TRY(f.write(" "));
    TEXT_TRY(write_groups(*v.group, f));
  }
  return {};
}

// The enumerator's number is the table index, so 0 writes ARABIC and 16 writes TURKISH.
FmtResult write_language(Language l, Formatter& f) {
  return clause_enum_name(kLanguageNames, static_cast<std::size_t>(l), f);
}

// Tests the alternatives one after another; those with parameters write them in parentheses, as in
// EDGENGRAM(2,5) or SNOWBALL(ENGLISH).
FmtResult write_filter(const Filter& x, Formatter& f) {
  if (const auto* e = std::get_if<Filter::EdgeNgram>(&x)) return f.write(fmt::format("EDGENGRAM({},{})", e->min, e->max));
  if (const auto* n = std::get_if<Filter::Ngram>(&x)) return f.write(fmt::format("NGRAM({},{})", n->min, n->max));
  if (const auto* s = std::get_if<Filter::Snowball>(&x)) {
    TEXT_TRY(f.write("SNOWBALL("));
    TEXT_TRY(write_language(s->language, f));
    return f.write(")");
  }
  if (std::holds_alternative<Filter::Ascii>(x)) return f.write("ASCII");
  if (std::holds_alternative<Filter::Lowercase>(x)) return f.write("LOWERCASE");
  // Reached by any alternative not tested above, so a filter added to the variant prints as
  // UPPERCASE until it has a test of its own.
  return f.write("UPPERCASE");
}

FmtResult write_tokenizer(Tokenizer t, Formatter& f) {
  return clause_enum_name(kTokenizerNames, static_cast<std::size_t>(t), f);
}

FmtResult write_algorithm(Algorithm a, Formatter& f) {
  return clause_enum_name(kAlgorithmNames, static_cast<std::size_t>(a), f);
}

FmtResult write_vector_type(VectorType t, Formatter& f) {
  return clause_enum_name(kVectorTypeNames, static_cast<std::size_t>(t), f);
}

// Both parameters in their shortest float text: the defaults read BM25(1.2,0.75).
FmtResult write_scoring(const Scoring& s, Formatter& f) {
  if (const auto* bm = std::get_if<Scoring::Bm>(&s)) return f.write(fmt::format("BM25({},{})", bm->k1, bm->b));
  // Every alternative other than Bm is written as VS.
  return f.write("VS");
}

// A plain index writes nothing and still succeeds, so the caller decides whether a separating
// space is needed.
FmtResult write_index_kind(const Index& i, Formatter& f) {
  if (std::holds_alternative<Index::Idx>(i)) return {};
  if (std::holds_alternative<Index::Uniq>(i)) return f.write("UNIQUE");
  if (const auto* s = std::get_if<SearchParams>(&i)) return clause_search(*s, f);
  // std::get throws if the variant holds anything but MTreeParams, so a new index kind needs its
  // own test before this line.
  return clause_mtree(std::get<MTreeParams>(i), f);
}

}  // namespace tolvane::sql::display_detail

namespace tolvane::sql {

// These functions offer the writers above under names in the outer namespace. They add no text and
// hand back the writer's result unchanged, so any change of form belongs in the writer.
FmtResult data_display(const Data& d, Formatter& f) { return display_detail::write_data(d, f); }
FmtResult output_display(const Output& o, Formatter& f) { return display_detail::write_output(o, f); }
FmtResult with_display(const With& w, Formatter& f) { return display_detail::write_with(w, f); }
FmtResult fetchs_display(const Fetchs& x, Formatter& f) { return display_detail::write_fetchs(x, f); }
FmtResult version_display(const Version& v, Formatter& f) { return display_detail::write_version(v, f); }
FmtResult timeout_display(const Timeout& t, Formatter& f) { return display_detail::write_timeout(t, f); }
FmtResult explain_display(const Explain& e, Formatter& f) { return display_detail::write_explain(e, f); }
FmtResult changefeed_display(const ChangeFeed& c, Formatter& f) { return display_detail::write_changefeed(c, f); }
FmtResult view_display(const View& v, Formatter& f) { return display_detail::write_view(v, f); }
FmtResult filter_display(const Filter& x, Formatter& f) { return display_detail::write_filter(x, f); }
FmtResult language_display(Language l, Formatter& f) { return display_detail::write_language(l, f); }
FmtResult tokenizer_display(Tokenizer t, Formatter& f) { return display_detail::write_tokenizer(t, f); }
FmtResult algorithm_display(Algorithm a, Formatter& f) { return display_detail::write_algorithm(a, f); }
FmtResult vector_type_display(VectorType t, Formatter& f) { return display_detail::write_vector_type(t, f); }
FmtResult scoring_display(const Scoring& s, Formatter& f) { return display_detail::write_scoring(s, f); }
FmtResult index_kind_display(const Index& i, Formatter& f) { return display_detail::write_index_kind(i, f); }

}  // namespace tolvane::sql
