// Text forms of blocks, statements, subqueries and queries. Of the statements only plain values,
// IF ELSE, BREAK, CONTINUE and ANALYZE have text forms yet; the others report theirs missing.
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

constexpr std::string_view kStatements = "statements";

// The statement kinds whose text forms exist; the rest report themselves missing.
template <class S>
FmtResult write_statement_record(const S& s, Formatter& f) {
  if constexpr (std::is_same_v<S, Value>) {
    return write_value(s, f);
  } else if constexpr (std::is_same_v<S, IfelseStatement>) {
    return write_ifelse(s, f);
  } else if constexpr (std::is_same_v<S, BreakStatement>) {
    return f.write("BREAK");
  } else if constexpr (std::is_same_v<S, ContinueStatement>) {
    return f.write("CONTINUE");
  } else if constexpr (std::is_same_v<S, AnalyzeStatement>) {
    const auto& idx = std::get<AnalyzeStatement::Idx>(s);
    TEXT_TRY(f.write("ANALYZE INDEX "));
    TEXT_TRY(write_ident(idx.index.value, f));
    TEXT_TRY(f.write(" ON "));
    return write_ident(idx.table.value, f);
  } else {
    return fmt_missing(kStatements);
  }
}

bool is_block(const Value& v) { return std::holds_alternative<Box<Block>>(v); }

}  // namespace

FmtResult write_entry(const Entry& e, Formatter& f) {
  return std::visit([&](const auto& s) { return write_statement_record(s, f); },
                    static_cast<const EntryVariant&>(e));
}

FmtResult write_statement(const Statement& s, Formatter& f) {
  return std::visit([&](const auto& x) { return write_statement_record(x, f); },
                    static_cast<const StatementVariant&>(s));
}

FmtResult write_block(const Block& block, Formatter& f) {
  const auto& entries = block.entries;
  if (entries.empty()) return f.write("{}");
  if (entries.size() == 1 && std::holds_alternative<Value>(entries.front())) {
    TEXT_TRY(f.write("{ "));
    TEXT_TRY(write_value(std::get<Value>(entries.front()), f));
    return f.write(" }");
  }
  const bool many = entries.size() > 1;
  TEXT_TRY(f.write("{"));
  if (many) {
    TEXT_TRY(f.write("\n"));
  } else if (!f.pretty) {
    TEXT_TRY(f.write(" "));
  }
  {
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
  for (const auto& [cond, body] : s.exprs) block_form = block_form && is_block(body);
  auto indented = [&](const Value& body) -> FmtResult {
    PrettyIndent indent(f);
    return write_value(body, f);
  };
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
  if (!block_form) {
    if (!f.pretty) return f.write(" END");
    pretty_break(f);
    return f.write("END");
  }
  return {};
}

FmtResult write_subquery(const Subquery& s, Formatter& f) {
  if (const auto* i = std::get_if<IfelseStatement>(&s)) return write_ifelse(*i, f);
  TEXT_TRY(f.write("("));
  TEXT_TRY(std::visit([&](const auto& x) { return write_statement_record(x, f); },
                     static_cast<const SubqueryVariant&>(s)));
  return f.write(")");
}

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

FmtResult block_display(const Block& b, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_block(b, g); });
}
FmtResult entry_display(const Entry& e, Formatter& f) { return write_entry(e, f); }
FmtResult subquery_display(const Subquery& s, Formatter& f) { return write_subquery(s, f); }
FmtResult query_display(const Query& q, Formatter& f) {
  return top_level(f, [&](Formatter& g) { return write_query(q, g); });
}
FmtResult statement_display(const Statement& s, Formatter& f) { return write_statement(s, f); }

}  // namespace tolvane::sql
