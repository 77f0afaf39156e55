// Iterator::ingest: one computed target of CREATE, UPDATE or DELETE into work items.
#include <optional>
#include <utility>

#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/value_into_thing.h"
#include "engine/sql/value_ops/object_utils.h"

namespace tolvane::dbs {
namespace {

std::unexpected<EngineError> refused(const sql::Value& v) {
  return fail(err::InvalidStatementTarget{sql::display(v)});
}

std::unexpected<EngineError> mismatch(const sql::Value& id) { return fail(err::IdMismatch{sql::display(id)}); }

// Whether two ids name one record, as its key tells records apart: a point of a NaN coordinate
// equals no value, yet it names its record.
Result<bool> same_record(const sql::Thing& a, const sql::Thing& b) {
  if (a == b) return true;
  if (a.tb != b.tb) return false;
  return TRY(sql::stored::thing_key_bytes(a)) == TRY(sql::stored::thing_key_bytes(b));
}

// The data id, computed only when the statement has a data clause.
Result<std::optional<sql::Value>> data_id(const Frame& frame, const IterationStatement& stm) {
  const sql::Data* data = stm.data();
  if (data == nullptr) return std::nullopt;
  return eval::data_record_id(*data, frame);
}

// Targets that name records of their own take no id from the data clause.
Result<void> no_data_id(const Frame& frame, const IterationStatement& stm) {
  if (auto id = TRY(data_id(frame, stm))) return mismatch(*id);
  return {};
}

Result<void> push_object(Iterator& it, const sql::Object& o) {
  auto thing = sql::object_id_entry(o);
  if (!thing) return refused(sql::Value(o));
  it.push(Iterable::Thing{std::move(*thing)});
  return {};
}

}  // namespace

Result<void> Iterator::ingest(const Frame& frame, const IterationStatement& stm, sql::Value target) {
  auto& v = target.variant();

  if (auto* table = std::get_if<sql::Table>(&v)) {
    if (!stm.is_create()) {
      push(Iterable::Table{std::move(table->value)});
      return {};
    }
    auto id = TRY(data_id(frame, stm));
    if (!id) {
      // A fresh random id names no record yet: it is made without reading it first, as a named
      // one is (the store still refuses a key that exists).
      push(Iterable::Defer{sql::thing_rand(table->value)});
      return {};
    }
    push(Iterable::Thing{TRY(sql::value_into_thing_for_table(std::move(*id), *table, false))});
    return {};
  }

  if (auto* thing = std::get_if<sql::Thing>(&v)) {
    if (auto id = TRY(data_id(frame, stm))) {
      const auto* named = std::get_if<sql::Thing>(&id->variant());
      if (named == nullptr || !TRY(same_record(*named, *thing))) return mismatch(*id);
    }
    if (stm.is_create()) {
      push(Iterable::Defer{std::move(*thing)});
    } else {
      push(Iterable::Thing{std::move(*thing)});
    }
    return {};
  }

  if (auto* mock = std::get_if<sql::Mock>(&v)) {
    TRY(no_data_id(frame, stm));
    push(Iterable::Mock{std::move(*mock)});
    return {};
  }

  if (auto* range = std::get_if<Box<sql::Range>>(&v)) {
    if (stm.is_create()) return refused(target);
    TRY(no_data_id(frame, stm));
    push(Iterable::Range{std::move(**range)});
    return {};
  }

  if (auto* edges = std::get_if<Box<sql::Edges>>(&v)) {
    if (stm.is_create()) return refused(target);
    TRY(no_data_id(frame, stm));
    push(Iterable::Edges{std::move(**edges)});
    return {};
  }

  if (auto* object = std::get_if<sql::Object>(&v)) {
    TRY(no_data_id(frame, stm));
    return push_object(*this, *object);
  }

  if (auto* array = std::get_if<sql::Array>(&v)) {
    TRY(no_data_id(frame, stm));
    for (sql::Value& element : array->values) {
      auto& e = element.variant();
      if (auto* t = std::get_if<sql::Thing>(&e)) {
        push(Iterable::Thing{std::move(*t)});
      } else if (auto* ed = std::get_if<Box<sql::Edges>>(&e)) {
        push(Iterable::Edges{std::move(**ed)});
      } else if (const auto* o = std::get_if<sql::Object>(&e)) {
        TRY(push_object(*this, *o));
      } else {
        return refused(element);
      }
    }
    return {};
  }

  return refused(target);
}

}  // namespace tolvane::dbs
