// INSERT: every row evaluated and given its record id in the target table before the first one
// reaches the iterator, so a failing row inserts nothing.
#include <utility>
#include <variant>
#include <vector>

#include "engine/dbs/document_pipeline.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/options.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/paths/path.h"
#include "engine/eval/statements/data_statement_frame.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value_into_thing.h"

namespace tolvane::eval {
namespace {

// The id a row names: its "id" field; NONE for a row without one or a row that is no object.
sql::Value insert_row_id(const sql::Value& row) {
  const auto* o = std::get_if<sql::Object>(&row.variant());
  if (o == nullptr) return sql::Value();
  const auto it = o->entries.find("id");
  return it == o->entries.end() ? sql::Value() : it->second;
}

Result<void> push_row(dbs::Iterator& it, const sql::Table& table, sql::Value row) {
  sql::Thing thing = TRY(sql::value_into_thing_for_table(insert_row_id(row), table, true));
  it.push(dbs::Iterable::Mergeable{std::move(thing), std::move(row)});
  return {};
}

}  // namespace

Result<sql::Value> insert_compute(const sql::InsertStatement& s, const dbs::Frame& caller, dbs::DocumentPipeline& pipeline) {
  TRY(check_selection(caller.opt()));
  dbs::Iterator it(pipeline);
  // Futures stay unevaluated and fields are not projected while the rows are made.
  const dbs::Options derived = caller.opt().with_futures(false).with_projections(false);
  const dbs::Frame frame = caller.with(derived);

  const sql::Value into = TRY(compute(s.into, frame));
  const auto* table = std::get_if<sql::Table>(&into.variant());
  if (table == nullptr) return fail(err::InsertStatement{sql::display(into)});

  if (const auto* single = std::get_if<sql::Data::SingleExpression>(&s.data)) {
    sql::Value v = TRY(compute(single->value, frame));
    if (auto* rows = std::get_if<sql::Array>(&v.variant())) {
      for (sql::Value& row : rows->values) TRY(push_row(it, *table, std::move(row)));
    } else if (std::holds_alternative<sql::Object>(v.variant())) {
      TRY(push_row(it, *table, std::move(v)));
    } else {
      return fail(err::InsertStatement{sql::display(v)});
    }
  } else if (const auto* values = std::get_if<sql::Data::ValuesExpression>(&s.data)) {
    // VALUES see no current document.
    const dbs::Frame no_doc = frame.with_doc(nullptr);
    for (const auto& pairs : values->rows) {
      sql::Value row{sql::Object{}};
      for (const auto& [path, expr] : pairs) {
        sql::Value v = TRY(compute(expr, no_doc));
        TRY(value_set(row, no_doc, path.parts, std::move(v)));
      }
      TRY(push_row(it, *table, std::move(row)));
    }
  } else {
    // The parser and the client make only these two forms.
    return fail(err::Unreachable{"internal error: INSERT data is neither a single value nor VALUES rows"});
  }
  return it.output(frame, dbs::IterationStatement(s));
}

Result<sql::Value> statement_compute(const sql::InsertStatement& s, const dbs::Frame& frame) {
  return insert_compute(s, frame, dbs::default_document_pipeline());
}

}  // namespace tolvane::eval
