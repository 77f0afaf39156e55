// Syntax-tree records in the order-preserving key encoding, by type and under their own names: the
// statements, clauses, boxed value parts, definitions and removals that a value in a key can hold.
//
//   KeyBytes out;
//   TRY(ordered_write(statement, out));                  // appends; no revisions, no names
//   auto s = TRY(create_statement_ordered_read(in));     // after the enclosing variant index
//
// The layout is that of value_codec.h: a record is its fields in declared order with nothing
// between them, a union its u32 BE variant index and its payload, a list its elements and 0x01.
// Record readers take the number of fields their caller expects (the record's own by default); a
// smaller count fails at the first missing field with "invalid length i, expected struct R with N
// elements" ("tuple struct" for Cast and Resource). The templates are instantiated for the types
// of engine/sql/describe/record_types.def. Plain functions; any thread.
#pragma once

#include <cstddef>

#include "engine/key/ordered/reader.h"
#include "engine/key/ordered/writer.h"
#include "engine/iam/types/auth.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/filter.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/value.h"

namespace tolvane::key::ordered {

template <class T>
EncodeResult<void> ordered_write(const T& x, KeyBytes& out);
template <class T>
DecodeResult<T> ordered_read(Reader& in);
template <class T>
DecodeResult<T> ordered_read_fields(Reader& in, std::size_t field_count);

#define TOLVANE_KEY_WRITER(name, T) \
  inline EncodeResult<void> name(const T& x, KeyBytes& out) { return ordered_write<T>(x, out); }
#define TOLVANE_KEY_READER(name, T) \
  inline DecodeResult<T> name(Reader& in) { return ordered_read<T>(in); }
#define TOLVANE_KEY_RECORD_READER(name, T, N)                           \
  inline DecodeResult<T> name(Reader& in, std::size_t field_count = N) { \
    return ordered_read_fields<T>(in, field_count);                      \
  }

// --- data statements, SELECT and LIVE ---
TOLVANE_KEY_WRITER(create_statement_key_write, sql::CreateStatement)
TOLVANE_KEY_WRITER(update_statement_key_write, sql::UpdateStatement)
TOLVANE_KEY_WRITER(relate_statement_key_write, sql::RelateStatement)
TOLVANE_KEY_WRITER(insert_statement_key_write, sql::InsertStatement)
TOLVANE_KEY_WRITER(select_statement_key_write, sql::SelectStatement)
TOLVANE_KEY_WRITER(live_statement_key_write, sql::LiveStatement)
TOLVANE_KEY_RECORD_READER(create_statement_ordered_read, sql::CreateStatement, 6)
TOLVANE_KEY_RECORD_READER(update_statement_ordered_read, sql::UpdateStatement, 7)
TOLVANE_KEY_RECORD_READER(insert_statement_ordered_read, sql::InsertStatement, 7)
TOLVANE_KEY_RECORD_READER(relate_statement_ordered_read, sql::RelateStatement, 9)
TOLVANE_KEY_RECORD_READER(select_statement_ordered_read, sql::SelectStatement, 16)
TOLVANE_KEY_RECORD_READER(output_statement_ordered_read, sql::OutputStatement, 2)
TOLVANE_KEY_RECORD_READER(set_statement_ordered_read, sql::SetStatement, 2)
TOLVANE_KEY_RECORD_READER(foreach_statement_ordered_read, sql::ForeachStatement, 3)
TOLVANE_KEY_RECORD_READER(option_statement_ordered_read, sql::OptionStatement, 2)
TOLVANE_KEY_RECORD_READER(show_statement_ordered_read, sql::ShowStatement, 3)
TOLVANE_KEY_RECORD_READER(live_statement_ordered_read, sql::LiveStatement, 9)
TOLVANE_KEY_RECORD_READER(delete_statement_ordered_read, sql::DeleteStatement, 6)
TOLVANE_KEY_RECORD_READER(ifelse_statement_ordered_read, sql::IfelseStatement, 2)
TOLVANE_KEY_RECORD_READER(sleep_statement_ordered_read, sql::SleepStatement, 1)
TOLVANE_KEY_RECORD_READER(use_statement_ordered_read, sql::UseStatement, 2)

// --- clauses ---
TOLVANE_KEY_WRITER(fields_key_write, sql::Fields)
TOLVANE_KEY_WRITER(field_key_write, sql::Field)
TOLVANE_KEY_WRITER(graph_key_write, sql::Graph)
TOLVANE_KEY_WRITER(order_key_write, sql::Order)
TOLVANE_KEY_WRITER(data_ordered_write, sql::Data)
TOLVANE_KEY_WRITER(part_serialize_key, sql::Part)
TOLVANE_KEY_READER(field_key_read, sql::Field)
TOLVANE_KEY_READER(data_ordered_read, sql::Data)
TOLVANE_KEY_READER(part_deserialize_key, sql::Part)
TOLVANE_KEY_RECORD_READER(order_ordered_read, sql::Order, 5)
TOLVANE_KEY_RECORD_READER(view_ordered_read, sql::View, 4)

// --- value parts ---
TOLVANE_KEY_RECORD_READER(cast_ordered_read, sql::Cast, 2)
TOLVANE_KEY_RECORD_READER(range_ordered_read, sql::Range, 3)
TOLVANE_KEY_RECORD_READER(edges_ordered_read, sql::Edges, 3)
TOLVANE_KEY_RECORD_READER(model_ordered_read, sql::Model, 3)
TOLVANE_KEY_READER(function_ordered_read, sql::Function)
TOLVANE_KEY_READER(expression_ordered_read, sql::Expression)
TOLVANE_KEY_READER(operator_ordered_read, sql::Operator)
TOLVANE_KEY_READER(subquery_ordered_read, sql::Subquery)
TOLVANE_KEY_READER(entry_ordered_read, sql::Entry)
TOLVANE_KEY_READER(block_ordered_read, sql::Block)
TOLVANE_KEY_READER(base_ordered_read, sql::Base)
TOLVANE_KEY_WRITER(language_ordered_write, sql::Language)
TOLVANE_KEY_READER(language_ordered_read, sql::Language)

// --- definitions and removals ---
TOLVANE_KEY_RECORD_READER(define_namespace_ordered_read, sql::DefineNamespaceStatement, 3)
TOLVANE_KEY_RECORD_READER(define_database_ordered_read, sql::DefineDatabaseStatement, 4)
TOLVANE_KEY_RECORD_READER(define_function_ordered_read, sql::DefineFunctionStatement, 5)
TOLVANE_KEY_RECORD_READER(define_table_ordered_read, sql::DefineTableStatement, 8)
TOLVANE_KEY_RECORD_READER(define_model_ordered_read, sql::DefineModelStatement, 5)
TOLVANE_KEY_RECORD_READER(define_token_ordered_read, sql::DefineTokenStatement, 5)
TOLVANE_KEY_RECORD_READER(define_scope_ordered_read, sql::DefineScopeStatement, 6)
TOLVANE_KEY_RECORD_READER(define_field_ordered_read, sql::DefineFieldStatement, 9)
TOLVANE_KEY_RECORD_READER(define_user_ordered_read, sql::DefineUserStatement, 6)
TOLVANE_KEY_READER(remove_statement_ordered_read, sql::RemoveStatement)
TOLVANE_KEY_RECORD_READER(remove_event_ordered_read, sql::RemoveEventStatement, 2)
TOLVANE_KEY_RECORD_READER(remove_token_ordered_read, sql::RemoveTokenStatement, 2)
TOLVANE_KEY_RECORD_READER(remove_index_ordered_read, sql::RemoveIndexStatement, 2)
TOLVANE_KEY_RECORD_READER(remove_field_ordered_read, sql::RemoveFieldStatement, 2)
TOLVANE_KEY_RECORD_READER(remove_user_ordered_read, sql::RemoveUserStatement, 2)
TOLVANE_KEY_RECORD_READER(remove_model_ordered_read, sql::RemoveModelStatement, 2)

#undef TOLVANE_KEY_RECORD_READER
#undef TOLVANE_KEY_READER
#undef TOLVANE_KEY_WRITER

}  // namespace tolvane::key::ordered
