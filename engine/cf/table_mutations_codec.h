// The stored form of TableMutations: the value of one change-feed entry (the changes one
// transaction made to one table).
//
//   mutations := revision:1 table:text count mutation*
//   mutation  := revision:2 variant:0..3 fields
//     0 RecordSet             id:Thing value:Value
//     1 RecordDelete          id:Thing
//     2 TableDefine           table:DefineTableStatement
//     3 RecordSetWithPrevious id:Thing previous:Value current:Value
//
// Numbers are stored-record varints, the fields the stored forms of their types. A mutation of
// revision 1 knows only the variants 0 to 2. Bytes after the last mutation are ignored.
// Failures are err::RevisionError values: "Unknown 'TableMutations' variant <n>." for another
// outer revision, "Unknown 'TableMutation' variant <n>." for another inner revision or variant.
// Plain functions; thread-compatible.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/cf/table_mutation.h"
#include "engine/sql/stored/revision_error.h"

namespace tolvane::cf {

// Only a value nested past the codec's depth limit fails.
sql::stored::RevisionResult<std::vector<std::uint8_t>> table_mutations_encode(const TableMutations& mutations);
// One mutation alone, and a table's stored mutations joined into the value of its entry: how the
// transaction's change-feed buffer keeps them and how commit writes them.
sql::stored::RevisionResult<std::vector<std::uint8_t>> table_mutation_encode(const TableMutation& mutation);
std::vector<std::uint8_t> table_mutations_join(std::string_view table, std::span<const std::vector<std::uint8_t>> mutations);
sql::stored::RevisionResult<TableMutations> table_mutations_decode(std::span<const std::uint8_t> bytes);
// The stored form of a RecordSet (no `previous`) or a RecordSetWithPrevious of `id`, written from
// the values where they are: the bytes table_mutation_encode writes for the mutation holding
// copies of them, without the copies.
sql::stored::RevisionResult<std::vector<std::uint8_t>> record_set_encode(const sql::Thing& id, const sql::Value* previous,
                                                                         const sql::Value& current);

}  // namespace tolvane::cf
