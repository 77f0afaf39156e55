// Text forms of blocks, statements, subqueries and queries: the keyword skeleton and clause order
// of every statement kind. Definitions are in definition_display.cpp, the clauses in
// idiom_display.cpp and clause_display.cpp.
#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::display_detail {
namespace {

// " " and the clause when it is there.
template <class T, class W>
FmtResult write_opt(const std::optional<T>& x, W&& writer, Formatter& f) {
  // An absent clause writes nothing, not even the space in front of it, so callers can chain
  // optional clauses without tracking which earlier ones were written. The writer passed in must
  // therefore begin with its own keyword and no leading space.
  if (!x) return {};
  TEXT_TRY(f.write(" "));
  return writer(*x, f);
}

// Here the word brings its own leading space, the reverse of write_opt. With the flag off nothing
// is written and the result is success.
FmtResult write_flag(bool on, std::string_view word, Formatter& f) { return on ? f.write(word) : FmtResult{}; }

// The tail shared by the writing statements: RETURN, TIMEOUT, PARALLEL.
template <class S>
FmtResult write_output_tail(const S& s, Formatter& f) {
  TEXT_TRY(write_opt(s.output, write_output, f));
  TEXT_TRY(write_opt(s.timeout, write_timeout, f));
  return write_flag(s.parallel, " PARALLEL", f);
}

FmtResult write_record(const CreateStatement& s, Formatter& f) {
  TEXT_TRY(f.write("CREATE"));
  TEXT_TRY(write_flag(s.only, " ONLY", f));
  TEXT_TRY(f.write(" "));
  TEXT_TRY(write_values(s.what.values, f));
  TEXT_TRY(write_opt(s.data, write_data, f));
  return write_output_tail(s, f);
}

FmtResult write_record(const UpdateStatement& s, Formatter& f) {
  TEXT_TRY(f.write("UPDATE"));
  TEXT_TRY(write_flag(s.only, " ONLY", f));
  TEXT_TRY(f.write(" "));
  TEXT_TRY(write_values(s.what.values, f));
  TEXT_TRY(write_opt(s.data, write_data, f));
  TEXT_TRY(write_opt(s.cond, write_cond, f));
  return write_output_tail(s, f);
}

FmtResult write_record(const DeleteStatement& s, Formatter& f) {
  TEXT_TRY(f.write("DELETE"));
  TEXT_TRY(write_flag(s.only, " ONLY", f));
  TEXT_TRY(f.write(" "));
  TEXT_TRY(write_values(s.what.values, f));
  TEXT_TRY(write_opt(s.cond, write_cond, f));
  return write_output_tail(s, f);
}

FmtResult write_record(const InsertStatement& s, Formatter& f) {
  TEXT_TRY(f.write("INSERT"));
  TEXT_TRY(write_flag(s.ignore, " IGNORE", f));
  TEXT_TRY(f.write(" INTO "));
  TEXT_TRY(write_value(s.into, f));
  TEXT_TRY(f.write(" "));
  // The data of an INSERT is not optional, so the clause and the space before it are written
  // without write_opt. The update is a second Data, and its ON DUPLICATE KEY UPDATE keywords come
  // from write_data, as none are written here.
  TEXT_TRY(write_data(s.data, f));
  TEXT_TRY(write_opt(s.update, write_data, f));
  return write_output_tail(s, f);
}

// The record holds the edge table first; the text has it between the two ends.
FmtResult write_record(const RelateStatement& s, Formatter& f) {
  TEXT_TRY(f.write("RELATE"));
  TEXT_TRY(write_flag(s.only, " ONLY", f));
  TEXT_TRY(f.write(" "));
  TEXT_TRY(write_value(s.from, f));
  TEXT_TRY(f.write(" -> "));
  TEXT_TRY(write_value(s.kind, f));
  TEXT_TRY(f.write(" -> "));
  TEXT_TRY(write_value(s.with, f));
  TEXT_TRY(write_flag(s.uniq, " UNIQUE", f));
  TEXT_TRY(write_opt(s.data, write_data, f));
  return write_output_tail(s, f);
}

FmtResult write_record(const SelectStatement& s, Formatter& f) {
  TEXT_TRY(f.write("SELECT "));
  TEXT_TRY(write_fields(s.expr, f));
  // write_idioms gives just the list, so the keyword and the spaces around it come from here.
  if (s.omit) {
    TEXT_TRY(f.write(" OMIT "));
    TEXT_TRY(write_idioms(s.omit->idioms, f));
  }
  // No space follows FROM yet, because the ONLY flag brings its own. With the flag off the pieces
  // join to " FROM person", with it on to " FROM ONLY person:one".
  TEXT_TRY(f.write(" FROM"));
  TEXT_TRY(write_flag(s.only, " ONLY", f));
  TEXT_TRY(f.write(" "));
  TEXT_TRY(write_values(s.what.values, f));
  TEXT_TRY(write_opt(s.with, write_with, f));
  TEXT_TRY(write_opt(s.cond, write_cond, f));
  TEXT_TRY(write_opt(s.split, write_splits, f));
  TEXT_TRY(write_opt(s.group, write_groups, f));
  TEXT_TRY(write_opt(s.order, write_orders, f));
  TEXT_TRY(write_opt(s.limit, write_limit, f));
  TEXT_TRY(write_opt(s.start, write_start, f));
  TEXT_TRY(write_opt(s.fetch, write_fetchs, f));
  TEXT_TRY(write_opt(s.version, write_version, f));
  TEXT_TRY(write_opt(s.timeout, write_timeout, f));
  // PARALLEL is written directly rather than through write_output_tail, because a SELECT writes no
  // RETURN clause and EXPLAIN has to come after this word.
  TEXT_TRY(write_flag(s.parallel, " PARALLEL", f));
  return write_opt(s.explain, write_explain, f);
}

// The live query's id, node, session and authentication are its registration, not its text.
FmtResult write_record(const LiveStatement& s, Formatter& f) {
  TEXT_TRY(f.write("LIVE SELECT "));
  TEXT_TRY(write_fields(s.expr, f));
  TEXT_TRY(f.write(" FROM "));
  TEXT_TRY(write_value(s.what, f));
  TEXT_TRY(write_opt(s.cond, write_cond, f));
  return write_opt(s.fetch, write_fetchs, f);
}

FmtResult write_record(const ShowStatement& s, Formatter& f) {
  TEXT_TRY(f.write("SHOW CHANGES FOR"));
  // An absent table stands for the whole database, so the word DATABASE is written and no name
  // follows it.
  if (s.table) {
    TEXT_TRY(f.write(" TABLE "));
    TEXT_TRY(write_ident(s.table->value, f));
  } else {
    TEXT_TRY(f.write(" DATABASE"));
  }
  TEXT_TRY(f.write(" SINCE "));
  // A timestamp is written as a datetime and a versionstamp as a bare number, as in SINCE 10.
  // std::get throws if s.since holds some other alternative, so a further kind needs its own
  // branch.
  if (const auto* t = std::get_if<ShowSince::Timestamp>(&s.since)) {
    TEXT_TRY(write_datetime(t->value, f));
  } else {
    TEXT_TRY(f.write(fmt::format("{}", std::get<ShowSince::Versionstamp>(s.since).value)));
  }
  if (s.limit) TEXT_TRY(f.write(fmt::format(" LIMIT {}", *s.limit)));
  return {};
}

FmtResult write_record(const ForeachStatement& s, Formatter& f) {
  TEXT_TRY(f.write("FOR $"));
  // The loop variable is escaped when its name needs it, unlike the LET name, which goes out as
  // stored.
  TEXT_TRY(write_ident(s.param.value.value, f));
  TEXT_TRY(f.write(" IN "));
  TEXT_TRY(write_value(s.range, f));
  TEXT_TRY(f.write(" "));
  return write_block(s.block, f);
}

FmtResult write_record(const OutputStatement& s, Formatter& f) {
  TEXT_TRY(f.write("RETURN "));
  TEXT_TRY(write_value(s.what, f));
  return write_opt(s.fetch, write_fetchs, f);
}

// The name follows "$" as stored: the reader takes any parameter name there.
FmtResult write_record(const SetStatement& s, Formatter& f) {
  TEXT_TRY(f.write("LET $"));
  TEXT_TRY(f.write(s.name));
  TEXT_TRY(f.write(" = "));
  return write_value(s.what, f);
}

FmtResult write_record(const OptionStatement& s, Formatter& f) {
  TEXT_TRY(f.write("OPTION "));
  TEXT_TRY(write_ident(s.name.value, f));
  // Only FALSE is spelled out, since the bare option already means true: OPTION IMPORT = TRUE is
  // written as OPTION IMPORT.
  return write_flag(!s.what, " = FALSE", f);
}

FmtResult write_record(const UseStatement& s, Formatter& f) {
  TEXT_TRY(f.write("USE"));
  if (s.ns) {
    TEXT_TRY(f.write(" NS "));
    TEXT_TRY(write_ident(*s.ns, f));
  }
  if (s.db) {
    TEXT_TRY(f.write(" DB "));
    TEXT_TRY(write_ident(*s.db, f));
  }
  return {};
}

FmtResult write_record(const AnalyzeStatement& s, Formatter& f) {
  // std::get throws when s holds an alternative other than Idx, so a further form of ANALYZE needs
  // a branch before this line.
  const auto& idx = std::get<AnalyzeStatement::Idx>(s);
  TEXT_TRY(f.write("ANALYZE INDEX "));
  TEXT_TRY(write_ident(idx.index.value, f));
  TEXT_TRY(f.write(" ON "));
  return write_ident(idx.table.value, f);
}

// Chooses the writer at compile time from the static type that std::visit hands over, and is
// shared by entries, statements and subqueries. Kinds with fixed or very short text are written in
// place, some go to writers declared elsewhere, and the rest fall through to the write_record
// overloads above. A new kind with neither a branch nor a matching overload stops the build
// instead of being written wrongly.
template <class S>
FmtResult write_statement_record(const S& s, Formatter& f) {
  if constexpr (std::is_same_v<S, Value>) {
    return write_value(s, f);
  } else if constexpr (std::is_same_v<S, IfelseStatement>) {
    return write_ifelse(s, f);
  } else if constexpr (std::is_same_v<S, BeginStatement>) {
    return f.write("BEGIN TRANSACTION");
  } else if constexpr (std::is_same_v<S, CancelStatement>) {
    return f.write("CANCEL TRANSACTION");
  } else if constexpr (std::is_same_v<S, CommitStatement>) {
    return f.write("COMMIT TRANSACTION");
  } else if constexpr (std::is_same_v<S, BreakStatement>) {
    return f.write("BREAK");
  } else if constexpr (std::is_same_v<S, ContinueStatement>) {
    return f.write("CONTINUE");
  } else if constexpr (std::is_same_v<S, DefineStatement>) {
    return write_define(s, f);
  } else if constexpr (std::is_same_v<S, RemoveStatement>) {
    return write_remove(s, f);
  } else if constexpr (std::is_same_v<S, InfoStatement>) {
    return write_info(s, f);
  } else if constexpr (std::is_same_v<S, KillStatement>) {
    TEXT_TRY(f.write("KILL "));
    return write_value(s.id, f);
  } else if constexpr (std::is_same_v<S, ThrowStatement>) {
    TEXT_TRY(f.write("THROW "));
    return write_value(s.error, f);
  } else if constexpr (std::is_same_v<S, SleepStatement>) {
    TEXT_TRY(f.write("SLEEP "));
    return write_duration(s.duration, f);
  } else {
    return write_record(s, f);
  }
}

// Looks at the value's own alternative only: a block wrapped in another value does not count, and
// then write_ifelse uses the THEN form.
bool is_block(const Value& v) { return std::holds_alternative<Box<Block>>(v); }

}  // namespace

// The cast gives std::visit the variant that Entry derives from; write_statement and
// write_subquery do the same with theirs.
FmtResult write_entry(const Entry& e, Formatter& f) {
  return std::visit([&](const auto& s) { return write_statement_record(s, f); },
                    static_cast<const EntryVariant&>(e));
}

FmtResult write_statement(const Statement& s, Formatter& f) {
  return std::visit([&](const auto& x) { return write_statement_record(x, f); },
                    static_cast<const StatementVariant&>(s));
}

// A block has four shapes in the compact form: {} when empty, { 1 } for a lone value with no
// semicolon, { CREATE person; } for one other statement, and one statement per line between the
// braces for several.
FmtResult write_block(const Block& block, Formatter& f) {
  const auto& entries = block.entries;
  if (entries.empty()) return f.write("{}");
  // This return comes before any PrettyIndent is made, so a lone value stays on the line of its
  // braces in the pretty form as well.
  if (entries.size() == 1 && std::holds_alternative<Value>(entries.front())) {
    TEXT_TRY(f.write("{ "));
    TEXT_TRY(write_value(std::get<Value>(entries.front()), f));
    return f.write(" }");
  }
  const bool many = entries.size() > 1;
  TEXT_TRY(f.write("{"));
  // Several statements get real newlines in both forms. A single one gets padding spaces in the
  // compact form only, as PrettyIndent puts it on a line of its own in the pretty form.
  if (many) {
    TEXT_TRY(f.write("\n"));
  } else if (!f.pretty) {
    TEXT_TRY(f.write(" "));
  }
  {
    // The inner braces end this indent before the closing brace is written, so that brace belongs
    // to the outer level. An early return from TEXT_TRY ends the indent too.
    PrettyIndent indent(f);
    bool first = true;
    for (const Entry& e : entries) {
      if (!first) {
        TEXT_TRY(f.write("\n"));
        pretty_break(f);
      }
      first = false;
      TEXT_TRY(write_entry(e, f));
      TEXT_TRY(f.write(";"));
    }
  }
  if (many) {
    TEXT_TRY(f.write("\n"));
  } else if (!f.pretty) {
    TEXT_TRY(f.write(" "));
  }
  return f.write("}");
}

// Block form when every body is a block (the else body too, when there is one): no THEN, no END.
// Pretty: every ELSE starts a new line; a body stands on its own line one level deeper.
FmtResult write_ifelse(const IfelseStatement& s, Formatter& f) {
  bool block_form = !s.close || is_block(*s.close);
  // One body that is not a block turns the whole chain to the THEN form: IF a THEN { 1 } ELSE 2
  // END keeps THEN and END although its first body is a block.
  for (const auto& [cond, body] : s.exprs) block_form = block_form && is_block(body);
  auto indented = [&](const Value& body) -> FmtResult {
    PrettyIndent indent(f);
    return write_value(body, f);
  };
  // The compact word carries both of its spaces. The pretty one has none after it, because an else
  // body moves to its own line; when another IF follows, the loop adds the space itself.
  auto else_word = [&]() -> FmtResult {
    if (!f.pretty) return f.write(" ELSE ");
    pretty_break(f);
    return f.write("ELSE");
  };
  bool first = true;
  for (const auto& [cond, body] : s.exprs) {
    if (!first) {
      TEXT_TRY(else_word());
      if (f.pretty) TEXT_TRY(f.write(" "));
    }
    first = false;
    TEXT_TRY(f.write("IF "));
    TEXT_TRY(write_value(cond, f));
    if (f.pretty) {
      // No space follows THEN, nor the condition in block form, since the indented body starts a
      // new line.
      if (!block_form) TEXT_TRY(f.write(" THEN"));
      TEXT_TRY(indented(body));
    } else {
      TEXT_TRY(f.write(block_form ? " " : " THEN "));
      TEXT_TRY(write_value(body, f));
    }
  }
  if (s.close) {
    TEXT_TRY(else_word());
    if (f.pretty) {
      TEXT_TRY(indented(*s.close));
    } else {
      TEXT_TRY(write_value(*s.close, f));
    }
  }
  // END closes the THEN form only; in block form the last closing brace already ends the
  // statement.
  if (!block_form) {
    if (!f.pretty) return f.write(" END");
    pretty_break(f);
    return f.write("END");
  }
  return {};
}

FmtResult write_subquery(const Subquery& s, Formatter& f) {
  // An IF is written bare here, with no parentheses added. Every other kind of subquery is wrapped
  // in them.
  if (const auto* i = std::get_if<IfelseStatement>(&s)) return write_ifelse(*i, f);
  TEXT_TRY(f.write("("));
  TEXT_TRY(std::visit([&](const auto& x) { return write_statement_record(x, f); },
                     static_cast<const SubqueryVariant&>(s)));
  return f.write(")");
}

// The semicolon belongs to each statement, the last included, while the line break stands only
// between statements. An empty query therefore gives an empty text, and there is no newline at the
// end.
FmtResult write_query(const Query& q, Formatter& f) {
  bool first = true;
  for (const Statement& s : q.value.statements) {
    if (!first) {
      if (f.pretty) {
        pretty_break(f);
      } else {
        TEXT_TRY(f.write("\n"));
      }
    }
    first = false;
    TEXT_TRY(write_statement(s, f));
    TEXT_TRY(f.write(";"));
  }
  return {};
}

}  // namespace tolvane::sql::display_detail

namespace tolvane::sql {

using namespace display_detail;

// top_level passes its own formatter to the callback, and the writer has to use that g rather than
// the outer f.
FmtResult block_display(const Block& b, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_block(b, g); });
}
// Entries and subqueries write straight to the caller's formatter, without the top_level step that
// blocks, queries and statements take.
FmtResult entry_display(const Entry& e, Formatter& f) { return write_entry(e, f); }
FmtResult subquery_display(const Subquery& s, Formatter& f) { return write_subquery(s, f); }
FmtResult query_display(const Query& q, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_query(q, g); });
}
FmtResult statement_display(const Statement& s, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_statement(s, g); });
}

}  // namespace tolvane::sql
