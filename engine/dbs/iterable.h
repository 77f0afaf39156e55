// Iterable: one work item of a statement's iteration, ten kinds in this fixed order: Value (a
// plain value), Table (every record of a table), Thing (one record), Range (the records between two
// bounds), Edges (the records over a record's graph edges), Defer (a record that CREATE makes, not
// read), Mergeable (a record and the data INSERT merges into it), Relatable (the edge record RELATE
// writes between two records), Index (the records an index iterator of the statement's query
// executor finds, by table and iterator number) and Mock (the records a mock names, each taken as
// a Thing in turn: the ids are walked, never all made at once).
//
// ProcessedRecord: what the processor hands on for one record: the value the document pipeline
// works on (the current value alone, with the data to merge, or between the two related records),
// the record id unless it is a plain value, and for index hits the iterator number and the
// full-text document id.
//
// Both own their payloads and are moved from one step to the next. Threads: owned by one task.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <boost/container/small_vector.hpp>

#include "engine/key/kv.h"
#include "engine/sql/arm.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/mock.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/thing.h"

namespace tolvane::dbs {

namespace arms::iterable {
struct Value {
  sql::Value value;
  bool operator==(const Value&) const = default;
};
struct Table {
  std::string table;
  bool operator==(const Table&) const = default;
};
struct Thing {
  sql::Thing thing;
  bool operator==(const Thing&) const = default;
};
struct Range {
  sql::Range range;
  bool operator==(const Range&) const = default;
};
struct Edges {
  sql::Edges edges;
  bool operator==(const Edges&) const = default;
};
struct Defer {
  sql::Thing thing;
  bool operator==(const Defer&) const = default;
};
struct Mergeable {
  sql::Thing thing;
  sql::Value data;
  bool operator==(const Mergeable&) const = default;
};
struct Relatable {
  sql::Thing from;
  sql::Thing thing;
  sql::Thing with;
  bool operator==(const Relatable&) const = default;
};
struct Index {
  std::string table;
  std::uint16_t iterator = 0;
  bool operator==(const Index&) const = default;
};
struct Mock {
  sql::Mock mock;
  bool operator==(const Mock&) const = default;
};
}  // namespace arms::iterable

struct Iterable : std::variant<arms::iterable::Value, arms::iterable::Table, arms::iterable::Thing,
                               arms::iterable::Range, arms::iterable::Edges, arms::iterable::Defer,
                               arms::iterable::Mergeable, arms::iterable::Relatable, arms::iterable::Index,
                               arms::iterable::Mock> {
  using Value = arms::iterable::Value;
  using Table = arms::iterable::Table;
  using Thing = arms::iterable::Thing;
  using Range = arms::iterable::Range;
  using Edges = arms::iterable::Edges;
  using Defer = arms::iterable::Defer;
  using Mergeable = arms::iterable::Mergeable;
  using Relatable = arms::iterable::Relatable;
  using Index = arms::iterable::Index;
  using Mock = arms::iterable::Mock;
  using variant::variant;
  bool operator==(const Iterable&) const = default;
};

// The work items of one statement, the first held in place.
using Iterables = boost::container::small_vector<Iterable, 1>;

namespace arms::record {
struct Merge {
  sql::Value current;
  sql::Value data;
  bool operator==(const Merge&) const = default;
};
struct Relate {
  sql::Thing from;
  sql::Value current;
  sql::Thing with;
  bool operator==(const Relate&) const = default;
};
}  // namespace arms::record

// Tag 0 the current value (NONE when absent or not read) or a plain value; 1 with merge data;
// 2 between two related records.
struct RecordValue : std::variant<sql::Value, arms::record::Merge, arms::record::Relate> {
  using Merge = arms::record::Merge;
  using Relate = arms::record::Relate;
  using variant::variant;
  bool operator==(const RecordValue&) const = default;
  // The record's current value, whichever the tag.
  const sql::Value& current() const;
};

struct ProcessedRecord {
  // A record read or given outside any index.
  static ProcessedRecord of(RecordValue value, std::optional<sql::Thing> thing = std::nullopt) {
    ProcessedRecord r;
    r.value = std::move(value);
    r.thing = std::move(thing);
    return r;
  }

  std::optional<std::uint64_t> doc_id;
  RecordValue value;
  std::optional<sql::Thing> thing;
  std::optional<std::uint16_t> iterator_ref;
  // The record key the scan read the record under, where it read one: the key of `thing`, which
  // the steps that write or delete the record use instead of building it again.
  std::optional<kvs::Key> key;
  bool operator==(const ProcessedRecord&) const = default;
};

}  // namespace tolvane::dbs
