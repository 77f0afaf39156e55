// The values SHOW CHANGES answers with, one object per change set:
//   {"changes": [mutation, ...], "versionstamp": integer}
// where each mutation is an object with one entry: {"update": new value}, {"create": new value}
// (a set whose previous value was NONE), {"delete": {"id": record id}} or
// {"define_table": {"name": text, "id": number (only when the definition has one)}}. The changes
// of all tables of the set form one flat array, in order; the table names are not shown.
// None of these fails; each consumes its input.
#pragma once

#include <cstdint>

#include "engine/cf/table_mutation.h"
#include "engine/sql/value/value.h"

namespace tolvane::cf {

// "versionstamp" is the last eight of the ten bytes read as a big-endian 64-bit number and held as
// a signed integer (the counter times 65536 for the datastore's versionstamps).
std::uint64_t versionstamp_shown(const kvs::Versionstamp& vs);
sql::Value changes_to_value(VersionedChanges changes);
sql::Value database_changes_to_value(DatabaseChanges changes);
sql::Value table_mutation_to_value(TableMutation mutation);

}  // namespace tolvane::cf
