/*
 * Parses the INFO, INSERT, RELATE, LIVE and SHOW statements into their sql nodes. The leading
 * keywords miss recoverably, so a caller can try another kind of statement; once the text can only
 * be this one, errors become failures. Optional clauses are read in a fixed order through
 * opt_spaced and opt_keyword, the rest of one being the input of the next, so a clause out of
 * order stays unread. The helpers ahead of the five statement functions read targets, rows and
 * endpoints and are grouped by the statement they serve.
 */
#include "engine/syn/stmt/statement_forms.h"

#include <utility>

#include "engine/sql/ast/base.h"
#include "engine/sql/ast/data.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/info.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/ast/statements/relate.h"
#include "engine/sql/ast/statements/show.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/param.h"
#include "engine/sql/value/table.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/value_alternatives.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/explanations.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/number_literal.h"
#include "engine/syn/stmt/list_rules.h"
#include "engine/syn/stmt/spaced_clause.h"
#include "engine/syn/stmt/statement_clauses.h"
#include "engine/syn/stmt/word_choices.h"

namespace tolvane::syn {
namespace {


// --- INFO ---------------------------------------------------------------------------------------

Outcome<sql::Base> base_keyword(Input in) {
  if (auto r = word_no_case(in, "NAMESPACE"); r.has_value()) return success(r->rest, sql::Base(sql::Base::Ns{}));
  if (auto r = word_no_case(in, "DATABASE"); r.has_value()) return success(r->rest, sql::Base(sql::Base::Db{}));
  if (auto r = word_no_case(in, "ROOT"); r.has_value()) return success(r->rest, sql::Base(sql::Base::Root{}));
  if (auto r = word_no_case(in, "NS"); r.has_value()) return success(r->rest, sql::Base(sql::Base::Ns{}));
  if (auto r = word_no_case(in, "DB"); r.has_value()) return success(r->rest, sql::Base(sql::Base::Db{}));
  // KV gives the same base as ROOT. As the last choice it also supplies the error when no word
  // matches, which base() replaces with the full list of names.
  auto [rest, kv] = PARSE(word_no_case(in, "KV"));
  (void)kv;
  return success(rest, sql::Base(sql::Base::Root{}));
}

Outcome<sql::Base> base(Input in) {
  // The expectation is set first; with_explanation then receives the failed result together with
  // scope_ahead, so that a scope written in this place can get the kNoScopes text.
  auto r = expect_as("a base, one of NAMESPACE, DATABASE, ROOT or KV", base_keyword(in));
  return with_explanation(std::move(r), scope_ahead, kNoScopes);
}

// Reads a keyword in its long form a or short form b, then a name. A miss of the keyword or its
// space is recoverable, so info_target can try the next kind; after the space a missing name is a
// failure.
template <class T>
Outcome<sql::InfoStatement> named_target(Input in, std::string_view a, std::string_view b) {
  auto [after_kw, kw] = PARSE(word_alt2(in, a, b));
  (void)kw;
  auto [after_space, s] = PARSE(required_space(after_kw));
  (void)s;
  auto [rest, name] = PARSE(cut(ident(after_space)));
  return success(rest, sql::InfoStatement(T{std::move(name)}));
}

Outcome<sql::InfoStatement> info_user_target(Input in) {
  auto [after_kw, kw] = PARSE(word_alt2(in, "USER", "US"));
  (void)kw;
  auto [after_space, s] = PARSE(required_space(after_kw));
  (void)s;
  auto [after_name, name] = PARSE(cut(ident(after_space)));
  sql::InfoStatement::User user{std::move(name), std::nullopt};
  // ON is optional, and without it the base stays empty and the rest is right behind the name.
  // Once ON has been read, both the space and a valid base are required.
  auto on = spaced(after_name, [](Input i) { return word_no_case(i, "ON"); });
  if (!on.has_value()) return success(after_name, sql::InfoStatement(std::move(user)));
  auto [after_on_space, s2] = PARSE(cut(required_space(on->rest)));
  (void)s2;
  auto [rest, level] = PARSE(cut(base(after_on_space)));
  user.base = std::move(level);
  return success(rest, sql::InfoStatement(std::move(user)));
}

Outcome<sql::InfoStatement> info_target(Input in) {
  // Targets without a name come first and return at once; those that need a name go through alt.
  // ROOT and KV give the same target.
  if (auto r = word_no_case(in, "ROOT"); r.has_value()) return success(r->rest, sql::InfoStatement(sql::InfoStatement::Root{}));
  if (auto r = word_no_case(in, "KV"); r.has_value()) return success(r->rest, sql::InfoStatement(sql::InfoStatement::Root{}));
  if (auto r = word_alt2(in, "NAMESPACE", "NS"); r.has_value()) {
    return success(r->rest, sql::InfoStatement(sql::InfoStatement::Ns{}));
  }
  if (auto r = word_alt2(in, "DATABASE", "DB"); r.has_value()) {
    return success(r->rest, sql::InfoStatement(sql::InfoStatement::Db{}));
  }
  return alt(
      in, [](Input i) { return named_target<sql::InfoStatement::Sc>(i, "SCOPE", "SC"); },
      [](Input i) { return named_target<sql::InfoStatement::Tb>(i, "TABLE", "TB"); }, info_user_target);
}

// --- INSERT -------------------------------------------------------------------------------------

Outcome<sql::Value> insert_target(Input in) {
  auto table = table_name(in);
  if (table.has_value()) {
    // The space behind the target is consumed here, so the data rules start directly at their
    // first character. A table name with no space behind it is not accepted, and the parameter is
    // tried instead.
    if (auto s = required_space(table->rest); s.has_value()) return success(s->rest, sql::Value(std::move(table->value)));
  } else if (table.error().is_failure()) {
    return pass(std::move(table).error());
  }
  auto [after_param, p] = PARSE(param(in));
  auto [rest, s] = PARSE(required_space(after_param));
  (void)s;
  return success(rest, sql::Value(std::move(p)));
}

// One row of VALUES with the input at its "(", so that a row of the wrong length can be named.
struct PlacedRow {
  Input at;
  std::vector<sql::Value> values;
};

Outcome<PlacedRow> placed_row(Input in) {
  auto [rest, values] = PARSE(value_tuple(in));
  return success(rest, PlacedRow{in, std::move(values)});
}

Outcome<sql::Data> insert_values(Input in) {
  // No cut in this rule: a "(" can also open an expression, so a miss before the rows are complete
  // lets insert_statement go on to insert_single.
  auto [after_open, o] = PARSE(tag(in, "("));
  (void)o;
  auto [after_fields, fields] = PARSE(idiom_list(after_open));
  auto [after_close, c] = PARSE(tag(after_fields, ")"));
  (void)c;
  auto [after_space, s] = PARSE(required_space(after_close));
  (void)s;
  auto [after_values, v] = PARSE(word_spaced(after_space, "VALUES"));
  (void)v;
  auto [rest, rows] = PARSE(separated_list1(after_values, placed_row, comma_sep));
  sql::Data::ValuesExpression values;
  values.rows.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<sql::Value>& tuple = rows[r].values;
    // Every value needs its field and every field its value: nothing given is dropped.
    if (tuple.size() != fields.size()) {
      // A failure and not a miss, so that no other reading is tried. For "(a, b) VALUES (1, 2),
      // (3)" it carries the position of the second "(", row 2, 1 value and 2 fields.
      return failure(ParseError::RowLength{rows[r].at, r + 1, tuple.size(), fields.size()});
    }
    std::vector<std::pair<sql::Idiom, sql::Value>> row;
    row.reserve(tuple.size());
    // The path is copied because every row needs it again; the value is used once and moved. The
    // length check above keeps fields[i] in range.
    for (std::size_t i = 0; i < tuple.size(); ++i) row.emplace_back(fields[i], std::move(tuple[i]));
    values.rows.push_back(std::move(row));
  }
  return success(rest, sql::Data(std::move(values)));
}

Outcome<sql::Data> insert_single(Input in) {
  auto [rest, value] = PARSE(binary_expression(in));
  return success(rest, sql::Data(sql::Data::SingleExpression{std::move(value)}));
}

Outcome<sql::Data> insert_update_clause(Input in) {
  auto [after, w] = PARSE(word_spaced(in, "ON DUPLICATE KEY UPDATE"));
  (void)w;
  // Not under cut, unlike the list of SET: when the first assignment misses, opt_spaced reports
  // the clause as absent and returns the input in front of it.
  auto [rest, items] = PARSE(separated_list1(after, assignment, comma_sep));
  return success(rest, sql::Data(sql::Data::UpdateExpression{std::move(items)}));
}

// --- RELATE -------------------------------------------------------------------------------------

Outcome<sql::Value> thing_with_expectation(Input in) {
  auto [rest, thing] = PARSE(expect_as("a thing", record_id(in)));
  return success(rest, sql::Value(std::move(thing)));
}

Outcome<sql::Value> relate_endpoint(Input in) {
  // The record id comes last, so that when nothing matches, the error says that a thing was
  // expected.
  return alt(in, subquery_value, array_value, param_value, thing_with_expectation);
}

Outcome<sql::Value> relate_edge(Input in) {
  // The record id must be tried before the table name: the name alone would match the start of
  // "likes:1" and leave ":1" behind.
  return alt(in, thing_with_expectation, [](Input i) -> Outcome<sql::Value> {
    auto [rest, t] = PARSE(table_name(i));
    return success(rest, sql::Value(std::move(t)));
  });
}

// --- SHOW ---------------------------------------------------------------------------------------

Outcome<sql::ShowSince> show_since(Input in) {
  // A plain number is a versionstamp, so "SINCE 0" gives Versionstamp 0. The error of this attempt
  // is dropped, and when both forms miss the message asks for a datetime.
  if (auto n = unsigned_integer(in); n.has_value()) {
    return success(n->rest, sql::ShowSince(sql::ShowSince::Versionstamp{n->value}));
  }
  auto [rest, d] = PARSE(expect_as("a datetime", datetime_literal(in)));
  return success(rest, sql::ShowSince(sql::ShowSince::Timestamp{std::move(d)}));
}

Outcome<std::optional<sql::Table>> show_target(Input in) {
  // An empty optional in a successful result means the whole database, not a missing target. After
  // TABLE and its space the name is required.
  if (auto t = word_spaced(in, "TABLE"); t.has_value()) {
    auto [rest, table] = PARSE(cut(table_name(t->rest)));
    return success(rest, std::optional<sql::Table>(std::move(table)));
  } else if (t.error().is_failure()) {
    return pass(std::move(t).error());
  }
  auto [rest, d] = PARSE(tag_no_case(in, "DATABASE"));
  (void)d;
  return success(rest, std::optional<sql::Table>{});
}

}  // namespace

Outcome<sql::InfoStatement> info_statement(Input in) {
  auto [after_info, i] = PARSE(word_spaced(in, "INFO"));
  (void)i;
  auto [after_for, f] = PARSE(word(after_info, "FOR"));
  (void)f;
  // From here the text can only be an INFO statement, so a missing space or an unknown target is a
  // failure.
  auto [at, s] = PARSE(cut(required_space(after_for)));
  (void)s;
  return cut(expect_as("ROOT, NAMESPACE, DATABASE, SCOPE, TABLE or USER", info_target(at)));
}

Outcome<sql::InsertStatement> insert_statement(Input in) {
  auto [after_word, w] = PARSE(word_spaced(in, "INSERT"));
  (void)w;
  sql::InsertStatement st;
  // IGNORE is optional, and on a miss INTO is looked for at the same place. Up to and including
  // INTO and its space, a miss is still recoverable.
  auto ignore = word_spaced(after_word, "IGNORE");
  st.ignore = ignore.has_value();
  auto [after_into, i] = PARSE(word_spaced(ignore.has_value() ? ignore->rest : after_word, "INTO"));
  (void)i;
  auto target = expect_as("a parameter or a table name", insert_target(after_into));
  if (!target.has_value()) {
    Fault fault = std::move(target).error();
    // Raised by hand, because the fault is taken out of its result here to be passed on with an
    // explanation.
    fault.severity = Severity::Failure;
    // A value standing where the target belongs gets its own explanation.
    return pass(with_explanation(Outcome<Unit>(std::unexpected(std::move(fault))),
                                 [](Input at) { return binary_expression(at); }, kNoExpressions)
                    .error());
  }
  st.into = std::move(target->value);
  // The list with VALUES goes first because insert_single could take its opening "(a)" as an
  // expression. The cut makes data mandatory once the target is known.
  auto [after_data, data] = PARSE(cut(alt(target->rest, insert_values, insert_single)));
  st.data = std::move(data);
  // From here on each clause is optional but has its place: ON DUPLICATE KEY UPDATE, RETURN,
  // TIMEOUT, PARALLEL. An absent one hands back its input untouched, while a broken one ends the
  // parse.
  auto [after_update, update] = PARSE(opt_spaced(after_data, insert_update_clause));
  st.update = std::move(update);
  auto [after_output, output] = PARSE(opt_spaced(after_update, output_clause));
  st.output = std::move(output);
  auto [after_timeout, timeout] = PARSE(opt_spaced(after_output, timeout_clause));
  st.timeout = std::move(timeout);
  const auto parallel = opt_keyword(after_timeout, "PARALLEL");
  st.parallel = parallel.value;
  return success(parallel.rest, std::move(st));
}

Outcome<sql::RelateStatement> relate_statement(Input in) {
  // An endpoint may be a subquery and so hold further statements, which is why the whole body runs
  // inside with_depth.
  return with_depth(in, [](Input i) -> Outcome<sql::RelateStatement> {
    // The space is not read with the word, because it may belong to ONLY; opt_keyword or the
    // required space below takes it.
    auto [after_word, w] = PARSE(word(i, "RELATE"));
    (void)w;
    sql::RelateStatement st;
    const auto only = opt_keyword(after_word, "ONLY");
    st.only = only.value;
    auto [after_space, s] = PARSE(required_space(only.rest));
    (void)s;
    auto [after_first, first] = PARSE(relate_endpoint(after_space));
    const Input arrow_at = optional_space(after_first);
    auto outgoing = relate_arrow(arrow_at);
    // Past the first endpoint the text is taken as RELATE, so a missing arrow is a failure that
    // names both forms.
    if (!outgoing.has_value()) return failure(ParseError::Expectation{arrow_at, "`->` or `<-`"});
    // The first arrow fixes the second, so "a:1->likes<-b:2" is rejected. Both arrows are two
    // characters long, which is what the substr(2) calls skip.
    const std::string_view arrow = outgoing->value ? "->" : "<-";
    auto [after_edge, edge] = PARSE(cut(relate_edge(optional_space(arrow_at.substr(2)))));
    const Input second_arrow = optional_space(after_edge);
    if (!tag(second_arrow, arrow).has_value()) return failure(ParseError::Plain{second_arrow});
    auto [after_second, second] = PARSE(cut(relate_endpoint(optional_space(second_arrow.substr(2)))));
    st.kind = std::move(edge);
    // `from` and `with` follow the direction, not the order in the text: "a:1->likes->b:2" gives
    // from a:1 and with b:2, while "a:1<-likes<-b:2" gives from b:2 and with a:1.
    if (outgoing->value) {
      st.from = std::move(first);
      st.with = std::move(second);
    } else {
      st.from = std::move(second);
      st.with = std::move(first);
    }
    // The optional parts have a fixed order: UNIQUE, data, RETURN, TIMEOUT, PARALLEL.
    const auto uniq = opt_keyword(after_second, "UNIQUE");
    st.uniq = uniq.value;
    auto [after_data, data] = PARSE(opt_spaced(uniq.rest, data_clause));
    st.data = std::move(data);
    auto [after_output, output] = PARSE(opt_spaced(after_data, output_clause));
    st.output = std::move(output);
    auto [after_timeout, timeout] = PARSE(opt_spaced(after_output, timeout_clause));
    st.timeout = std::move(timeout);
    const auto parallel = opt_keyword(after_timeout, "PARALLEL");
    st.parallel = parallel.value;
    return success(parallel.rest, std::move(st));
  });
}

Outcome<sql::LiveStatement> live_statement(Input in) {
  auto [after_live, l] = PARSE(word_spaced(in, "LIVE"));
  (void)l;
  // LIVE and SELECT both miss recoverably; everything required after them is under cut or returned
  // as a failure.
  auto [after_select, s] = PARSE(word_spaced(after_live, "SELECT"));
  (void)s;
  sql::LiveStatement st;
  auto [after_fields, fields] = PARSE(cut(live_projection(after_select)));
  st.expr = std::move(fields);
  auto [before_from, s2] = PARSE(cut(required_space(after_fields)));
  (void)s2;
  auto from = word(before_from, "FROM");
  // Built by hand so that the message names FROM at the place where it belongs, which a cut alone
  // would not add.
  if (!from.has_value()) return failure(ParseError::Expectation{before_from, "FROM"});
  auto [at_target, s3] = PARSE(cut(required_space(from->rest)));
  (void)s3;
  // The target is a parameter or a table name and nothing else; other expressions fail here.
  auto [after_target, what] = PARSE(cut(alt(at_target, param_value, [](Input i) -> Outcome<sql::Value> {
    auto [rest, t] = PARSE(table_name(i));
    return success(rest, sql::Value(std::move(t)));
  })));
  st.what = std::move(what);
  auto [after_cond, cond] = PARSE(opt_spaced(after_target, where_clause));
  st.cond = std::move(cond);
  auto [rest, fetch] = PARSE(opt_spaced(after_cond, fetch_clause));
  st.fetch = std::move(fetch);
  // Drawn anew on each parse, so two parses of the same text give unequal statements unless these
  // two fields are reset first.
  st.id = sql::uuid_v4();
  st.node = sql::uuid_v4();
  return success(rest, std::move(st));
}

Outcome<sql::ShowStatement> show_statement(Input in) {
  auto [after_show, s] = PARSE(word_spaced(in, "SHOW"));
  (void)s;
  auto [after_changes, c] = PARSE(word_spaced(after_show, "CHANGES"));
  (void)c;
  auto [after_for, f] = PARSE(cut(word_spaced(after_changes, "FOR")));
  (void)f;
  auto target = show_target(after_for);
  // Only a recoverable miss means that neither word was there. A failure comes from behind TABLE
  // and keeps its own, more exact error.
  if (!target.has_value() && target.error().is_recoverable()) {
    target = expect_as("one of TABLE, DATABASE", std::move(target));
  }
  // The cut has to come after the test above, which could no longer tell the two cases apart once
  // both were failures.
  auto [after_target, table] = PARSE(cut(std::move(target)));
  auto [before_since, s2] = PARSE(cut(required_space(after_target)));
  (void)s2;
  auto since_word = word(before_since, "SINCE");
  if (!since_word.has_value()) return failure(ParseError::Expectation{before_since, "SINCE"});
  auto [at_since, s3] = PARSE(cut(required_space(since_word->rest)));
  (void)s3;
  auto [after_since, since] = PARSE(cut(show_since(at_since)));
  sql::ShowStatement st{std::move(table), std::move(since), std::nullopt};
  // A missing limit leaves the rest right behind the SINCE value, with its white space unread; a
  // limit that fails outright is passed on and not taken as absent.
  auto limit = spaced_show_limit(after_since);
  if (limit.has_value()) {
    st.limit = limit->value;
    return success(limit->rest, std::move(st));
  }
  if (limit.error().is_failure()) return pass(std::move(limit).error());
  return success(after_since, std::move(st));
}

}  // namespace tolvane::syn
