/*
 * Runs one grammar rule over a whole text through parse_to_end, which turns the outcome into a
 * Result. The query entries ask for the semicolon hint on text left over, the others for
 * QueryRemaining. parse_query, parse_json and parse_idiom add a ParserSpan around the matching
 * *_to_end function, and parse_query also checks the encoding before any rule runs. During static
 * initialisation parse_thing is installed as the record id reader of the sql layer, which can then
 * ask for a parse without calling this layer by name.
 */
#include "engine/syn/frame/entries.h"

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/record_id_reader.h"
#include "engine/sql/value/datetime.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/render.h"
#include "engine/syn/frame/to_end.h"
#include "engine/syn/lex/location.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_list.h"
#include "engine/util/encoding.h"
#include "engine/util/log.h"

namespace tolvane::syn {
namespace {

constexpr std::string_view kTarget = "syn::parser";

// The "parser" span: an event when it opens and one when it closes, at debug level.
class ParserSpan {
 public:
  explicit ParserSpan(std::size_t length) : length_(length) {
    // Asks for the level first, so that nothing is formatted when debug is off. The doubled braces
    // print as single ones: "parser{length=8}: enter".
    if (log::enabled(log::Level::Debug)) log::debug(kTarget, "parser{{length={}}}: enter", length_);
  }
  // Being a destructor, it reports the exit on every return path, the early one for bad UTF-8
  // included.
  ~ParserSpan() {
    if (log::enabled(log::Level::Debug)) log::debug(kTarget, "parser{{length={}}}: exit", length_);
  }
  ParserSpan(const ParserSpan&) = delete;
  ParserSpan& operator=(const ParserSpan&) = delete;

 private:
  std::size_t length_;
};

}  // namespace

Result<sql::Query> query_to_end(std::string_view text) {
  return parse_to_end<sql::Query>(text, Leftover::SemicolonHint, [](Input in) -> Outcome<sql::Query> {
    auto [rest, list] = PARSE(parse_statements(in));
    return success(rest, sql::Query{sql::Statements(std::move(list))});
  });
}

Result<sql::Query> query_to_end_noting_starts(std::string_view text, std::vector<std::size_t>& starts) {
  starts.clear();
  const auto noted = [&](Input in) -> Outcome<sql::Statement> {
    // Taken behind leading space and comments, so it marks the statement's first character:
    // "RETURN 1; RETURN 2" gives 0 and 10. The offset counts from the start of `text`, so `in`
    // must be a part of that same buffer.
    const std::size_t start = offset_in(text, optional_space(in));
    auto statement = parse_statement(in);
    // Noted only after success, so an attempt that fails adds no offset. If the query fails later,
    // `starts` still holds the statements read before the error.
    if (statement.has_value()) starts.push_back(start);
    return statement;
  };
  return parse_to_end<sql::Query>(text, Leftover::SemicolonHint, [&](Input in) -> Outcome<sql::Query> {
    auto [rest, list] = PARSE(statement_list(in, noted));
    return success(rest, sql::Query{sql::Statements(std::move(list))});
  });
}

Result<sql::Value> json_to_end(std::string_view text) {
  return parse_to_end<sql::Value>(text, Leftover::Remaining, json_value);
}

Result<sql::Idiom> idiom_to_end(std::string_view text) {
  return parse_to_end<sql::Idiom>(text, Leftover::Remaining, [](Input in) { return idiom(in, "a idiom"); });
}

Result<sql::Thing> parse_thing(std::string_view text) {
  return parse_to_end<sql::Thing>(text, Leftover::Remaining, record_id);
}

namespace {

// The model's text display asks whether a text reads back as a record id; this entry answers.
[[maybe_unused]] const bool kRecordIdReaderInstalled =
    (sql::install_record_id_reader([](std::string_view text) { return parse_thing(text).has_value(); }), true);

}  // namespace

Result<sql::Duration> parse_duration(std::string_view text) {
  return parse_to_end<sql::Duration>(text, Leftover::Remaining, duration_literal);
}

Result<sql::Datetime> parse_datetime(std::string_view text) {
  return parse_to_end<sql::Datetime>(text, Leftover::Remaining, datetime_text);
}

Result<sql::Query> parse_query(std::string_view text) {
  // Opened before the encoding check, so that rejected text is logged as well.
  ParserSpan span(text.size());
  // Text that is not UTF-8 would reach the store inside a string; the error is shown over the
  // valid part only, so that it can itself be printed.
  if (const auto bad = util::utf8_check(text)) {
    const std::string_view valid = text.substr(0, bad->valid_up_to);
    // The empty tail of `valid` marks the end of the good bytes and still points into the text,
    // which gives the line and column: after 18 good bytes on the first line the error stands at
    // column 19.
    return fail(err::InvalidQuery{parse_error_render(ParseError::Expectation{valid.substr(valid.size()), "valid UTF-8 text"}, valid)});
  }
  return query_to_end(text);
}

Result<sql::Value> parse_json(std::string_view text) {
  ParserSpan span(text.size());
  return json_to_end(text);
}

Result<sql::Idiom> parse_idiom(std::string_view text) {
  ParserSpan span(text.size());
  return idiom_to_end(text);
}

}  // namespace tolvane::syn
